#include "World.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Camera.hpp"
#include "ComponentRegistry.hpp"
#include "FrameLog.hpp"
#include "Log.hpp"
#include "Resources.hpp"
#include "SpriteRenderer.hpp"
#include "Ui.hpp"

namespace gq {
namespace {
World* gCurrent = nullptr;
constexpr int kMaxIncludeDepth = 16;

// The folder a scene file's includes are named from.
std::string SceneDirOf(const std::string& file) {
    std::size_t slash = file.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? "." : file.substr(0, slash);
}

// The deepest objects may nest in a scene file or template (the game's scenes nest 4 deep);
// building is recursive, so a deeper file would otherwise run the stack out.
constexpr int kMaxObjectDepth = 64;

// An object's position, rotation or scale: [x, y] or [x, y, z] of finite numbers; anything else
// keeps `def` and says so.
Vec3 ReadVec3(const nlohmann::json& j, Vec3 def, const std::string& object, const char* what) {
    bool ok = j.is_array() && j.size() >= 2;
    for (std::size_t i = 0; ok && i < j.size(); ++i) ok = IsFiniteFloat(j[i]);
    if (!ok) {
        Log::Error("object \"" + object + "\": " + what + " should be [x, y] or [x, y, z] of finite numbers");
        return def;
    }
    return {j[0].get<float>(), j[1].get<float>(), j.size() > 2 ? j[2].get<float>() : def.z};
}

const std::string kNoType;

// The object list of a scene or an included file, without copying it.
const nlohmann::json& ObjectList(const nlohmann::json& doc) {
    static const nlohmann::json kNone = nlohmann::json::array();
    auto it = doc.find("objects");
    return it == doc.end() ? kNone : *it;
}
}  // namespace

namespace {
template <class List> void DropDestroyed(List& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [](const GameObject* o) { return o->IsDestroyed(); }), list.end());
}

// Takes `gone` (destroyed objects of `list`, in the list's order) out of `list`, keeping its
// order. Past the first of them (found by `earlier`, the list's order), only the list's own
// entries are compared, so the objects themselves are not visited.
template <class Earlier>
void RemoveInOrder(std::vector<GameObject*>& list, const std::vector<GameObject*>& gone, Earlier earlier) {
    if (gone.empty()) return;
    auto out = std::lower_bound(list.begin(), list.end(), gone.front(), earlier);
    std::size_t j = 0;
    for (auto it = out; it != list.end(); ++it) {
        if (j < gone.size() && *it == gone[j]) {
            ++j;
            continue;
        }
        *out++ = *it;
    }
    list.erase(out, list.end());
    if (j < gone.size()) DropDestroyed(list);  // not where they were expected: the long way
}
}  // namespace

// The world's lists keep enumeration order: creation order, which is the order of serials.
void World::ListAdd(std::vector<GameObject*>& list, GameObject* o) {
    if (list.empty() || list.back()->serial_ < o->serial_) {
        list.push_back(o);
        return;
    }
    auto it = std::lower_bound(list.begin(), list.end(), o,
                               [](const GameObject* a, const GameObject* b) { return a->serial_ < b->serial_; });
    if (it != list.end() && *it == o) return;
    list.insert(it, o);
}

void World::ListAdd(std::vector<GameObject*>& list, GameObject* o, ListBit bit) {
    o->listed_ |= bit;
    ListAdd(list, o);
}

void World::Tag(GameObject* o) {
    if (o->tag_.empty()) return;
    auto it = tagged_.find(o->tag_);
    if (it == tagged_.end()) it = tagged_.emplace(o->tag_, std::vector<GameObject*>{}).first;
    ListAdd(it->second, o);
}

void World::Untag(GameObject* o) {
    if (o->tag_.empty()) return;
    auto it = tagged_.find(o->tag_);
    if (it == tagged_.end()) return;
    std::vector<GameObject*>& list = it->second;
    auto at = std::lower_bound(list.begin(), list.end(), o,
                               [](const GameObject* a, const GameObject* b) { return a->serial_ < b->serial_; });
    if (at != list.end() && *at == o) list.erase(at);
}

GameObject* ObjectRef::Get() const {
    if (generation == 0 || !gCurrent) return nullptr;
    return gCurrent->Resolve(*this);
}

World::World(Resources* resources) : resources_(resources), previous_(gCurrent) { gCurrent = this; }

World::~World() {
    ClearAll();
    gCurrent = previous_;
}

World* World::Current() { return gCurrent; }

GameObject* World::Resolve(ObjectRef ref) const {
    if (ref.generation == 0 || ref.index >= slots_.size()) return nullptr;
    const Slot& s = slots_[ref.index];
    if (s.generation != ref.generation || !s.obj) return nullptr;
    return s.obj.get();
}

GameObject* World::NewObject(std::string name, GameObject* parent) {
    std::uint32_t index;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        index = std::uint32_t(slots_.size());
        slots_.emplace_back();
    }
    Slot& s = slots_[index];
    s.generation += 1;
    if (s.generation == 0) s.generation = 1;  // wrapped: 0 is reserved for "empty"
    s.obj = std::make_unique<GameObject>(std::move(name));
    GameObject* o = s.obj.get();
    o->world_ = this;
    o->ref_ = {index, s.generation};
    o->serial_ = nextSerial_++;
    if (!named_.empty())
        if (auto it = named_.find(o->name); it != named_.end()) it->second.push_back(o);  // the latest in order
    if (parent) {
        o->parent_ = parent;
        parent->children_.push_back(o);
    }
    order_.push_back(o);
    return o;
}

GameObject* World::CreateObject(std::string name, GameObject* parent) {
    GameObject* o = NewObject(std::move(name), parent);
    o->awake_ = true;
    return o;
}

void World::Wake(GameObject* obj) {
    obj->awake_ = true;
    if (obj->pendingDestroy_ || !obj->ActiveInHierarchy()) return;
    // Index loop: Awake may add components to its own object.
    for (std::size_t i = 0; i < obj->components_.size(); ++i) {
        Component* c = obj->components_[i].get();
        if (!c->awoken_) {
            c->awoken_ = true;
            c->Awake();
        }
    }
    QueueStartIfDue(obj);
}

void World::QueueStartIfDue(GameObject* o) {
    if (o->startQueued_ || o->pendingDestroy_) return;
    bool due = false;
    for (auto& c : o->components_) due = due || (c->awoken_ && !c->started_);
    if (!due) return;
    o->startQueued_ = true;
    // In the start step, an object further on in enumeration order than the one starting now
    // still starts in this step, as it would have in a walk over every object; anything else
    // (this object again, one before it, one made in this step) waits for the next frame's.
    if (inStartStep_ && o->serial_ > startCursor_ && o->serial_ < startBound_) {
        startHeap_.push_back(o);
        std::push_heap(startHeap_.begin(), startHeap_.end(), LaterSerial);
    } else {
        startQueueSorted_ = startQueue_.empty() || (startQueueSorted_ && startQueue_.back()->serial_ < o->serial_);
        startQueue_.push_back(o);
    }
}

void World::QueueStartsInTree(GameObject* o) {
    if (!o->awake_ || o->pendingDestroy_ || !o->ActiveInHierarchy()) return;
    QueueStartIfDue(o);
    for (GameObject* c : o->children_)
        if (c->activeSelf_) QueueStartsInTree(c);
}

bool World::LaterSerial(const GameObject* a, const GameObject* b) { return a->serial_ > b->serial_; }

void World::Track(GameObject* o, Component* c) {
    if (c->steps_ & Component::kUpdateStep) {
        if (!o->updating_) ListAdd(updaters_, o);
        o->updating_ = true;
    }
    if (c->steps_ & Component::kPointerOverStep) ++((c->steps_ & Component::kPointerOverOnPress) ? pointerOnPress_ : pointerEveryFrame_);
    if (IsA<Camera>(*c)) ListAdd(cameras_, o, kCameras);
    if (IsA<BoxHitArea>(*c)) ListAdd(hitAreas_, o, kHitAreas);
    if (IsA<SpriteRenderer>(*c)) ListAdd(sprites_, o, kSprites);
    if (IsA<Button>(*c)) ListAdd(buttons_, o, kButtons);
    // The interface elements a press may land on: a rectangle that draws an image or is a button.
    if ((IsA<RectTransform>(*c) || IsA<Image>(*c) || IsA<Button>(*c)) && o->GetComponent<RectTransform>() &&
        (o->GetComponent<Image>() || o->GetComponent<Button>()))
        ListAdd(pressables_, o, kPressables);
    if (IsA<Canvas>(*c)) ListAdd(canvases_, o, kCanvases);
}

void World::Untrack(GameObject* o) {
    for (auto& c : o->components_)
        if (c->steps_ & Component::kPointerOverStep) --((c->steps_ & Component::kPointerOverOnPress) ? pointerOnPress_ : pointerEveryFrame_);
}

void World::TrackSequences(GameObject* o) {
    if (o->sequencing_) return;
    o->sequencing_ = true;
    ListAdd(sequencers_, o);
}

void World::WakeTree(GameObject* obj) {
    if (!obj->awake_) return;  // still being built: woken when its batch is complete
    Wake(obj);
    std::vector<GameObject*> kids = obj->children_;
    for (GameObject* c : kids)
        if (c->activeSelf_) WakeTree(c);
}

void World::Destroy(GameObject* obj) {
    if (!obj || obj->pendingDestroy_) return;
    obj->pendingDestroy_ = true;
    anyPendingDestroy_ = true;
    doomed_.push_back(obj);
    for (GameObject* c : obj->children_) Destroy(c);
}

void World::Free(GameObject* obj) {
    Untrack(obj);
    Untag(obj);
    if (!named_.empty())
        if (auto it = named_.find(obj->name); it != named_.end()) {
            auto& list = it->second;
            list.erase(std::remove(list.begin(), list.end(), obj), list.end());
        }
    // Sequences go first: their frames may point at the components.
    obj->sequences_.clear();
    obj->components_.clear();
    Slot& s = slots_[obj->ref_.index];
    freeSlots_.push_back(obj->ref_.index);
    s.obj.reset();
}

void World::ClearAll() {
    for (GameObject* o : order_) o->sequences_.clear();
    for (GameObject* o : order_) o->components_.clear();
    for (GameObject* o : order_) {
        freeSlots_.push_back(o->ref_.index);
        slots_[o->ref_.index].obj.reset();
    }
    order_.clear();
    anyPendingDestroy_ = false;
    doomed_.clear();
    tagged_.clear();
    named_.clear();
    pressedButton_ = {};
    for (auto* list : {&startQueue_, &updaters_, &sequencers_, &cameras_, &hitAreas_, &sprites_, &buttons_, &pressables_, &canvases_})
        list->clear();
    startQueueSorted_ = true;
    startBatch_.clear();
    startHeap_.clear();
    pointerEveryFrame_ = pointerOnPress_ = 0;
}

std::vector<GameObject*> World::FindObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    auto keep = [&](GameObject* o) {
        if (!o->pendingDestroy_ && o->ActiveInHierarchy()) out.push_back(o);
    };
    if (tag.empty()) {
        for (GameObject* o : order_)
            if (o->tag_.empty()) keep(o);
        return out;
    }
    auto it = tagged_.find(tag);
    if (it != tagged_.end())
        for (GameObject* o : it->second) keep(o);
    return out;
}

GameObject* World::FindByPath(std::string_view path) const {
    std::size_t slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    for (GameObject* o : order_) {
        if (o->parent_ || o->pendingDestroy_ || o->name != head) continue;
        if (slash == std::string_view::npos) return o;
        if (GameObject* c = o->FindChild(path.substr(slash + 1))) return c;
    }
    return nullptr;
}

GameObject* World::Find(std::string_view nameOrPath) const {
    if (nameOrPath.find('/') != std::string_view::npos) {
        GameObject* o = FindByPath(nameOrPath);
        return o && o->ActiveInHierarchy() ? o : nullptr;
    }
    // The objects of a name asked for before are kept (names never change), so a name looked up
    // every find walks the scene once.
    auto it = named_.find(nameOrPath);
    if (it == named_.end()) {
        std::vector<GameObject*> all;
        for (GameObject* o : order_)
            if (o->name == nameOrPath) all.push_back(o);
        it = named_.emplace(std::string(nameOrPath), std::move(all)).first;
    }
    for (GameObject* o : it->second)
        if (!o->pendingDestroy_ && o->ActiveInHierarchy()) return o;
    return nullptr;
}

Camera* World::MainCamera() const {
    Camera* any = nullptr;
    for (GameObject* o : cameras_) {
        if (o->pendingDestroy_ || !o->ActiveInHierarchy()) continue;
        if (Camera* c = o->GetComponent<Camera>()) {
            if (o->tag_ == "MainCamera") return c;
            if (!any) any = c;
        }
    }
    return any;
}

Template World::FindTemplate(std::string_view name) const {
    for (const Template& t : templates_)
        if (t.name == name) return t;
    return {};
}

// ---------------------------------------------------------------- building from files

void World::BuildList(const nlohmann::json& list, GameObject* parent, const std::string& sceneDir,
                      std::vector<FieldReader::PendingRef>& pending, std::vector<GameObject*>& created, int depth,
                      int level) {
    if (!list.is_array()) return;
    for (const auto& def : list) {
        if (def.is_object() && def.contains("include")) {
            const auto& inc = def["include"];
            if (!inc.is_string() || depth >= kMaxIncludeDepth) {
                Log::Error("scene include skipped: not a file name, or included too deeply");
                continue;
            }
            std::string rel = inc.get<std::string>();
            if (rel.empty() || rel.front() == '/' || rel.find("..") != std::string::npos) {
                Log::Error("scene include skipped: \"" + rel + "\" is outside the scene folder");
                continue;
            }
            std::shared_ptr<const nlohmann::json> sub = parsed_.Get(sceneDir + "/" + rel);
            if (!sub) {
                Log::Error("scene include \"" + rel + "\" could not be read");
                continue;
            }
            BuildList(ObjectList(*sub), parent, sceneDir, pending, created, depth + 1, level);
            continue;
        }
        Build(def, parent, sceneDir, pending, created, depth, level);
    }
}

GameObject* World::Build(const nlohmann::json& def, GameObject* parent, const std::string& sceneDir,
                         std::vector<FieldReader::PendingRef>& pending, std::vector<GameObject*>& created, int depth,
                         int level) {
    if (!def.is_object()) return nullptr;
    // Each member looked up once: objects are made from templates in the frames of play.
    auto member = [&](const char* k) -> const nlohmann::json* {
        auto it = def.find(k);
        return it == def.end() ? nullptr : &*it;
    };
    auto str = [&](const char* k) {
        const nlohmann::json* m = member(k);
        return m && m->is_string() ? m->get<std::string>() : std::string();
    };
    GameObject* o = NewObject(str("name"), parent);
    created.push_back(o);
    o->tag_ = str("tag");
    Tag(o);
    if (const nlohmann::json* m = member("active"); m && m->is_boolean()) o->activeSelf_ = m->get<bool>();
    if (const nlohmann::json* m = member("position")) o->localPosition = ReadVec3(*m, {}, o->name, "position");
    if (const nlohmann::json* m = member("rotation")) o->localEulerAngles = ReadVec3(*m, {}, o->name, "rotation");
    if (const nlohmann::json* m = member("scale")) o->localScale = ReadVec3(*m, {1, 1, 1}, o->name, "scale");
    if (const nlohmann::json* list = member("components"); list && list->is_array()) {
        for (const auto& cdef : *list) {
            const nlohmann::json* typeMember = nullptr;
            if (cdef.is_object())
                if (auto t = cdef.find("type"); t != cdef.end() && t->is_string()) typeMember = &*t;
            const std::string& type = typeMember ? typeMember->get_ref<const std::string&>() : kNoType;
            std::unique_ptr<Component> c = ComponentRegistry::Create(type);
            if (!c) {
                Log::Error("object \"" + o->name + "\": unknown component type \"" + type + "\"");
                continue;
            }
            Component* raw = c.get();
            c->gameObject = o;
            c->typeName_ = ComponentRegistry::NameOf(std::type_index(typeid(*raw)));
            if (c->typeName_.empty()) c->typeName_ = type;
            FieldReader reader(cdef, *o, pending, templates_);
            raw->Load(reader);
            o->components_.push_back(std::move(c));
            Track(o, raw);
        }
    }
    if (const nlohmann::json* children = member("children")) {
        if (level + 1 < kMaxObjectDepth) {
            BuildList(*children, o, sceneDir, pending, created, depth, level + 1);
        } else {
            Log::Error("object \"" + o->name + "\": its children are nested more than " +
                       std::to_string(kMaxObjectDepth) + " objects deep; left out");
        }
    }
    return o;
}

void World::ResolvePending(std::vector<FieldReader::PendingRef>& pending) {
    for (auto& p : pending) {
        GameObject* target = nullptr;
        if (p.path.rfind("./", 0) == 0) {
            target = p.root ? p.root->FindChild(p.path.substr(2)) : nullptr;
            if (!target && p.path == "./") target = p.root;
        } else {
            target = FindByPath(p.path);
        }
        if (target) *p.target = target->Ref();
        else Log::Error("reference not found: " + p.where + " -> \"" + p.path + "\"");
    }
    pending.clear();
}

bool World::LoadSceneJson(const nlohmann::json& scene, const std::string& sceneDir) {
    return LoadDocument(scene, sceneDir, nullptr);
}

bool World::LoadSceneJson(nlohmann::json&& scene, const std::string& sceneDir) {
    auto doc = std::make_shared<const nlohmann::json>(std::move(scene));
    return LoadDocument(*doc, sceneDir, doc);
}

bool World::LoadDocument(const nlohmann::json& scene, const std::string& sceneDir,
                         const std::shared_ptr<const nlohmann::json>& owner) {
    ClearAll();
    templates_.clear();
    if (!scene.is_object()) return false;
    // The old scene's pictures may go now; the new scene's are decoded side by side as the
    // objects asking for them are built, and the load waits for the last of them at its end.
    if (resources_) resources_->BeginScene();
    if (auto t = scene.find("templates"); t != scene.end() && t->is_object()) {
        for (auto it = t->begin(); it != t->end(); ++it) {
            // Kept inside the document that owns them where there is one: copying a JSON tree
            // recurses once per level of it.
            if (owner) templates_.push_back({it.key(), std::shared_ptr<const nlohmann::json>(owner, &it.value())});
            else templates_.push_back({it.key(), std::make_shared<const nlohmann::json>(it.value())});
        }
    }
    std::vector<FieldReader::PendingRef> pending;
    std::vector<GameObject*> created;
    BuildList(ObjectList(scene), nullptr, sceneDir, pending, created, 0, 0);
    ResolvePending(pending);
    // Every object of the scene exists and its references are set before anything wakes.
    for (GameObject* o : created) o->awake_ = true;
    for (GameObject* o : created) Wake(o);
    // The device may render the glyphs of the scene's text sizes ahead, which the first frame
    // showing a text (a panel's title) would otherwise render.
    if (resources_ && resources_->Renderer()) PrepareTextSizes(created, *resources_->Renderer());
    if (resources_) resources_->EndSceneLoad();
    return true;
}

void World::PrepareTextSizes(const std::vector<GameObject*>& objects, RenderDevice& device) {
    std::vector<float> sizes;
    for (const GameObject* o : objects) {
        // Only texts with a place on a canvas are drawn; at its scale as it stands now (the menu
        // may set it as it starts).
        const Text* t = o->GetComponent<Text>();
        const RectTransform* rt = o->GetComponent<RectTransform>();
        if (!t || !rt) continue;
        const float size = t->fontSize * rt->CanvasScale();
        if (std::find(sizes.begin(), sizes.end(), size) != sizes.end()) continue;
        sizes.push_back(size);
        device.PrepareTextSize(size);
    }
}

GameObject* World::Instantiate(const Template& t, GameObject* parent) {
    if (!t) return nullptr;
    std::vector<FieldReader::PendingRef> pending;
    std::vector<GameObject*> created;
    GameObject* root =
        Build(*t.definition, parent, resources_ ? resources_->AssetDir() + "/scenes" : ".", pending, created, 0, 0);
    for (auto& p : pending) p.root = root;
    ResolvePending(pending);
    for (GameObject* o : created) o->awake_ = true;
    for (GameObject* o : created) Wake(o);
    return root;
}

void World::SetSceneList(std::vector<std::string> files) { sceneFiles_ = std::move(files); }

void World::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= SceneCount()) {
        Log::Error("LoadScene: no scene with build index " + std::to_string(buildIndex));
        return;
    }
    pendingScene_ = buildIndex;
}

void World::PrefetchSoon(const std::vector<std::string>& paths) {
    if (resources_) spritesAsked_.insert(spritesAsked_.end(), paths.begin(), paths.end());
}

void World::PrefetchScene(int buildIndex) {
    if (!resources_ || buildIndex < 0 || buildIndex >= SceneCount()) return;
    PrefetchSoon(Resources::SpritePathsOfScene(sceneFiles_[std::size_t(buildIndex)]));
}

void World::PrefetchSceneSoon(int buildIndex) {
    if (!resources_ || buildIndex < 0 || buildIndex >= SceneCount()) return;
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return;  // reading a theme's picture here would hold up the frame by some 10 ms
#endif
    // One scene's names at a time: those of one asked for before join the queue first.
    if (spritesComing_.valid()) {
        std::vector<std::string> paths = spritesComing_.get();
        spritesAsked_.insert(spritesAsked_.end(), paths.begin(), paths.end());
    }
    try {
        spritesComing_ = std::async(std::launch::async, [file = sceneFiles_[std::size_t(buildIndex)]] {
            return Resources::SpritePathsOfScene(file);
        });
    } catch (const std::system_error&) {
        // No thread to spare: nothing is asked for ahead.
    }
}

namespace {
template <class T>
bool Ready(const std::future<T>& f) {
    return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}
}  // namespace

bool World::LookAhead() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return false;  // a page without threads: the headers are read here
#endif
    if (looking_.valid()) return true;
    if (spritesAsked_.empty()) return true;
    // Pictures held from before are asked for again in their turn (that keeps them for this
    // scene) without a look at their files; those released since are looked at like new ones.
    std::vector<Resources::Looked> batch(spritesAsked_.size());
    std::vector<std::size_t> unknown;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        batch[i].path = spritesAsked_[i];
        if (!resources_->Holds(batch[i].path)) unknown.push_back(i);
    }
    looking_ = looker_.Run([res = resources_, batch = std::move(batch), unknown = std::move(unknown)]() mutable {
        for (std::size_t i : unknown) batch[i] = res->Look(batch[i].path);
        return std::move(batch);
    });
    if (!looking_.valid()) return false;
    spritesAsked_.clear();
    return true;
}

void World::TakeSpritesComing(bool wait, bool all) {
    if (spritesComing_.valid() && (wait || Ready(spritesComing_))) {
        std::vector<std::string> paths = spritesComing_.get();
        spritesAsked_.insert(spritesAsked_.end(), paths.begin(), paths.end());
    }
    if (looking_.valid() && (all || Ready(looking_))) {
        std::vector<Resources::Looked> batch = looking_.get();
        looked_.insert(looked_.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    }
    if (!resources_) {
        spritesAsked_.clear();
        looked_.clear();
        return;
    }
    if (all) {
        for (const Resources::Looked& l : looked_) resources_->PrefetchLooked(l);
        looked_.clear();
        std::vector<std::string> now = std::move(spritesAsked_);
        spritesAsked_.clear();
        resources_->Prefetch(now);
        return;
    }
    if (!LookAhead()) {
        // No thread for the headers: they are read here, a few at a time, so that no frame
        // takes them all, and fewer on a busy machine, where a header can take half a
        // millisecond.
        const auto t0 = std::chrono::steady_clock::now();
        std::size_t n = 0;
        while (n < spritesAsked_.size() && n < kSpritesAskedPerFrame &&
               (n == 0 || std::chrono::steady_clock::now() - t0 < kAskingPerFrame)) {
            resources_->Prefetch({spritesAsked_[n]});
            ++n;
        }
        spritesAsked_.erase(spritesAsked_.begin(), spritesAsked_.begin() + std::ptrdiff_t(n));
    }
    // Those looked at only go to the decoder, still a few a frame: each decode started between
    // loads competes with the frames for the cores.
    for (std::size_t n = 0; n < kSpritesAskedPerFrame && !looked_.empty(); ++n) {
        resources_->PrefetchLooked(looked_.front());
        looked_.pop_front();
    }
}

void World::PrepareScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= SceneCount()) return;
    const std::string& file = sceneFiles_[std::size_t(buildIndex)];
    parsed_.Prepare(file, SceneDirOf(file), kMaxIncludeDepth);
}

bool World::LoadSceneNow(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= SceneCount()) {
        Log::Error("LoadScene: no scene with build index " + std::to_string(buildIndex));
        return false;
    }
    // What was asked for ahead is asked for before the load. Names still being read are not
    // waited for: the load asks for its pictures itself as it builds the scene, and the
    // decodes do not wait for the names (a frame run as fast as it can, headless, can press
    // Start before the names are read).
    TakeSpritesComing(false, true);
    const std::string& file = sceneFiles_[std::size_t(buildIndex)];
    std::shared_ptr<const nlohmann::json> scene = parsed_.Get(file);
    if (!scene) {
        Log::Error("scene file \"" + file + "\" could not be read");
        ClearAll();
        activeScene_ = buildIndex;
        return false;
    }
    std::string dir = SceneDirOf(file);
    activeScene_ = buildIndex;
    auto t0 = std::chrono::steady_clock::now();
    int decodesBefore = resources_ ? resources_->Decodes() : 0;
    // The templates stay inside the kept file, which outlives the scene.
    bool ok = LoadDocument(*scene, dir, scene);
    ++sceneLoads_;
    if (FrameLog::On()) {
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        int decoded = resources_ ? resources_->Decodes() - decodesBefore : 0;
        FrameLog::Event("load", "scene " + std::to_string(buildIndex) + ", " + std::to_string(decoded) + " pictures decoded", ms);
    }
    return ok;
}

// ---------------------------------------------------------------- the frame

void World::Post(ObjectRef target, std::function<void()> fn) { callbacks_.push_back({target, false, std::move(fn)}); }
void World::PostGlobal(std::function<void()> fn) { callbacks_.push_back({{}, true, std::move(fn)}); }

void World::RunCallbacks() {
    // Only what was queued before this step runs now; callbacks queued by callbacks wait a frame.
    std::size_t n = callbacks_.size();
    for (std::size_t i = 0; i < n && !callbacks_.empty(); ++i) {
        Callback cb = std::move(callbacks_.front());
        callbacks_.pop_front();
        if (!cb.global) {
            GameObject* o = Resolve(cb.target);
            if (!o || o->pendingDestroy_) continue;  // its target is gone: dropped
        }
        cb.fn();
    }
}

void World::RunStartSteps() {
    // Only objects with a component woken and not yet started are looked at, in enumeration
    // order. Objects created by a Start step wait for the next frame's start step.
    if (startQueue_.empty()) return;
    // The objects queued before the step, in order (they mostly were queued in order: a scene's
    // objects wake in it), merged with those that become due during the step, kept in a heap.
    startBatch_.swap(startQueue_);
    if (!startQueueSorted_) std::sort(startBatch_.begin(), startBatch_.end(), [](const GameObject* a, const GameObject* b) { return a->serial_ < b->serial_; });
    startQueueSorted_ = true;
    inStartStep_ = true;
    startBound_ = nextSerial_;
    std::size_t next = 0;
    while (next < startBatch_.size() || !startHeap_.empty()) {
        GameObject* o;
        if (!startHeap_.empty() && (next == startBatch_.size() || startHeap_.front()->serial_ < startBatch_[next]->serial_)) {
            std::pop_heap(startHeap_.begin(), startHeap_.end(), LaterSerial);
            o = startHeap_.back();
            startHeap_.pop_back();
        } else {
            o = startBatch_[next++];
        }
        o->startQueued_ = false;
        startCursor_ = o->serial_;
        // An inactive one is queued again when it wakes.
        if (o->pendingDestroy_ || !o->awake_ || !o->ActiveInHierarchy()) continue;
        for (std::size_t k = 0; k < o->components_.size(); ++k) {
            Component* c = o->components_[k].get();
            if (c->awoken_ && !c->started_) {
                c->started_ = true;
                c->Start();
            }
            if (o->pendingDestroy_ || !o->ActiveInHierarchy()) break;  // switched off by its own start
        }
    }
    startBatch_.clear();
    inStartStep_ = false;
}

void World::HandleButtons() {
    auto topButtonAt = [&](Vec2 p) -> Button* {
        Button* top = nullptr;
        UiPlacements placed;
        for (GameObject* o : buttons_) {
            if (o->pendingDestroy_ || !o->ActiveInHierarchy()) continue;
            Button* b = o->GetComponent<Button>();
            RectTransform* rt = o->GetComponent<RectTransform>();
            if (b && rt && b->interactable && rt->ScreenRect(placed).Contains(p)) top = b;  // later objects draw on top
        }
        return top;
    };
    if (input_.primaryDown) {
        Button* b = topButtonAt(input_.pointer);
        pressedButton_ = b ? b->gameObject->Ref() : ObjectRef{};
    }
    if (input_.primaryUp) {
        GameObject* pressed = Resolve(pressedButton_);
        pressedButton_ = {};
        if (pressed && !pressed->pendingDestroy_) {
            Button* b = topButtonAt(input_.pointer);
            if (b && b->gameObject == pressed) b->Click();
        }
    }
}

void World::RunPointerAndUpdates() {
    HandleButtons();
    // The pointer is looked under only when a component can take the notification in this
    // frame: one that wants it every frame, or one that acts on a press when a press began.
    bool asked = pointerEveryFrame_ > 0 || (pointerOnPress_ > 0 && input_.primaryDown);
    // The interface lies over the picture: what it covers is not under the pointer.
    GameObject* over = asked ? Raycast(input_.pointer, 1e9f) : nullptr;
    if (over && PointerOverUi(input_.pointer)) over = nullptr;
    if (over) {
        ObjectRef ref = over->Ref();
        for (std::size_t k = 0; Resolve(ref) && k < over->components_.size(); ++k) {
            Component* c = over->components_[k].get();
            if (c->started_) c->OnPointerOver();
        }
    }
    // The objects with a per-frame step as they stand now: one made by a step waits a frame.
    scratch_.assign(updaters_.begin(), updaters_.end());
    for (GameObject* o : scratch_) {
        if (o->pendingDestroy_ || !o->ActiveInHierarchy()) continue;
        for (std::size_t k = 0; k < o->components_.size(); ++k) {
            Component* c = o->components_[k].get();
            if (c->started_ && (c->steps_ & Component::kUpdateStep)) c->Update();
            if (!o->ActiveInHierarchy()) break;  // deactivated by its own step
        }
    }
}

void World::RunSequences() {
    if (sequencers_.empty()) return;
    // A sequence started in this step has just suspended and would not resume in it anyway.
    scratch_.assign(sequencers_.begin(), sequencers_.end());
    for (GameObject* o : scratch_) {
        if (o->pendingDestroy_ || !o->ActiveInHierarchy()) continue;
        o->ResumeDueSequences();
    }
    sequencers_.erase(std::remove_if(sequencers_.begin(), sequencers_.end(),
                                     [](GameObject* o) {
                                         bool keep = !o->pendingDestroy_ && !o->sequences_.empty();
                                         if (!keep) o->sequencing_ = false;
                                         return !keep;
                                     }),
                      sequencers_.end());
}

void World::EndOfFrame() {
    if (anyPendingDestroy_) {
        anyPendingDestroy_ = false;
        // An object moved under a doomed parent after the parent was destroyed goes with it,
        // so no survivor is left pointing at a freed parent. (Destroy adds to the list.)
        for (std::size_t i = 0; i < doomed_.size(); ++i)
            for (GameObject* c : doomed_[i]->children_)
                if (!c->pendingDestroy_) Destroy(c);
        // In enumeration order, as they are freed. Objects destroyed while these are freed
        // (by a component's destructor) wait for the next frame's end, as before.
        std::vector<GameObject*> dead;
        dead.swap(doomed_);
        auto earlier = [](const GameObject* a, const GameObject* b) { return a->serial_ < b->serial_; };
        std::sort(dead.begin(), dead.end(), earlier);
        RemoveInOrder(order_, dead, earlier);
        for (GameObject* o : dead) {
            if (o->parent_ && !o->parent_->pendingDestroy_) {
                auto& sib = o->parent_->children_;
                sib.erase(std::remove(sib.begin(), sib.end(), o), sib.end());
            }
        }
        // Each list loses the dead objects it holds; the others are not walked.
        auto dropFrom = [&](std::vector<GameObject*>& list, auto holds) {
            gone_.clear();
            for (GameObject* o : dead)
                if (holds(o)) gone_.push_back(o);
            RemoveInOrder(list, gone_, earlier);
        };
        dropFrom(updaters_, [](const GameObject* o) { return o->updating_; });
        dropFrom(sequencers_, [](const GameObject* o) { return o->sequencing_; });
        const std::pair<std::vector<GameObject*>*, ListBit> kinds[] = {
            {&cameras_, kCameras}, {&buttons_, kButtons}, {&hitAreas_, kHitAreas},
            {&sprites_, kSprites}, {&pressables_, kPressables}, {&canvases_, kCanvases}};
        for (auto [list, bit] : kinds) dropFrom(*list, [bit = bit](const GameObject* o) { return (o->listed_ & bit) != 0; });
        if (std::any_of(dead.begin(), dead.end(), [](const GameObject* o) { return o->startQueued_; }))
            DropDestroyed(startQueue_);
        for (GameObject* o : dead) o->sequences_.clear();
        for (GameObject* o : dead) Free(o);
    }
    TakeSpritesComing(false, false);
    loadedThisFrame_ = pendingScene_ >= 0;
    if (pendingScene_ >= 0) {
        int next = pendingScene_;
        pendingScene_ = -1;
        LoadSceneNow(next);
    }
}

void World::AfterDraw() {
    // Not beside a load, which has enough to do.
    if (resources_ && !loadedThisFrame_) resources_->EndOfFrame();
    loadedThisFrame_ = false;
}

bool World::PointerOverUi(Vec2 screen) const {
    UiPlacements placed;
    for (GameObject* o : pressables_) {
        if (o->pendingDestroy_ || !o->ActiveInHierarchy()) continue;
        if (const RectTransform* rt = o->GetComponent<RectTransform>(); rt && rt->BlocksPointer(screen, placed)) return true;
    }
    return false;
}

GameObject* World::Raycast(Vec2 screen, float maxDistance) const {
    Camera* cam = MainCamera();
    if (!cam) return nullptr;
    Vec3 camPos = cam->Position();
    Vec3 p = cam->ScreenToWorldPoint({screen.x, screen.y, 0});
    GameObject* best = nullptr;
    float bestDist = 0;
    int bestOrder = 0;
    // Hit areas mostly share their parent (a group of the picture): whether the parent is
    // active and where the ray's point lies in its space are worked out once for a run of
    // its children. (Turns are about z alone, so that point's x and y do not depend on z.)
    const GameObject* parent = nullptr;
    bool parentKnown = false, parentActive = false;
    Vec3 inParent;
    for (GameObject* o : hitAreas_) {
        if (o->pendingDestroy_ || !o->activeSelf_) continue;
        if (!parentKnown || o->parent_ != parent) {
            parent = o->parent_;
            parentKnown = true;
            parentActive = !parent || parent->ActiveInHierarchy();
            if (parentActive) inParent = parent ? parent->InverseTransformPoint({p.x, p.y, 0}) : Vec3{p.x, p.y, 0};
        }
        if (!parentActive) continue;
        BoxHitArea* hit = o->GetComponent<BoxHitArea>();
        if (!hit) continue;
        float z = o->WorldZ();
        float dist = z - camPos.z;
        if (dist < 0 || dist > maxDistance) continue;
        if (!hit->ContainsLocal(o->FromParentSpace({inParent.x, inParent.y, 0}))) continue;
        SpriteRenderer* sr = o->GetComponent<SpriteRenderer>();
        int order = sr ? sr->order : 0;
        // Nearest first; at the same distance the one drawn on top.
        if (!best || dist < bestDist || (dist == bestDist && order >= bestOrder)) {
            best = o;
            bestDist = dist;
            bestOrder = order;
        }
    }
    return best;
}

}  // namespace gq
