#include "Ui.hpp"

#include "Camera.hpp"
#include "SpriteRenderer.hpp"

#include "ComponentRegistry.hpp"
#include "FieldReader.hpp"
#include "GameObject.hpp"
#include "Log.hpp"
#include "World.hpp"

namespace gq {
namespace {
// The canvas an object belongs to (the nearest Canvas above it), and its scale.
const Canvas* CanvasOf(const GameObject* o) {
    for (; o; o = o->Parent())
        if (const Canvas* c = o->GetComponent<Canvas>()) return c;
    return nullptr;
}

// Screen pixels per canvas unit of a canvas (1 outside any, or for a scale that is not positive).
float ScaleOf(const Canvas* canvas) {
    float s = canvas ? canvas->scaleFactor : 1;
    return s > 0 ? s : 1;
}
}  // namespace

void Canvas::Load(FieldReader& f) { f.Get("scaleFactor", scaleFactor); }

float RectTransform::CanvasScale() const { return ScaleOf(CanvasOf(gameObject)); }

bool RectTransform::BlocksPointer(Vec2 screen) const {
    UiPlacements placed;
    return BlocksPointer(screen, placed);
}

bool RectTransform::BlocksPointer(Vec2 screen, UiPlacements& placed) const {
    // The cheap questions first: most rectangles neither draw nor take presses.
    const Image* img = gameObject->GetComponent<Image>();
    bool drawn = img && (img->sprite.texture || img->color.a > 0);
    if (!drawn && !gameObject->GetComponent<Button>()) return false;
    // The canvas itself is no element (the nearest canvas of an object is its own, if it has one).
    const Canvas* canvas = nullptr;
    Rect r = Locate(canvas, &placed);
    if (!canvas || canvas->gameObject == gameObject) return false;
    return r.Contains(screen);
}

namespace {
// A rectangle in screen pixels, placed in its parent's rectangle (canvas units) at scale s.
Rect Place(const RectTransform& rt, const Rect& parent, float s) {
    Vec3 scale = rt.gameObject->localScale;
    float w = rt.size.x * scale.x, h = rt.size.y * scale.y;
    float ax = parent.x + rt.anchor.x * parent.w + rt.gameObject->localPosition.x;
    float ay = parent.y + rt.anchor.y * parent.h + rt.gameObject->localPosition.y;
    return {(ax - rt.pivot.x * w) * s, (ay - rt.pivot.y * h) * s, w * s, h * s};
}
}  // namespace

Rect RectTransform::ScreenRect() const {
    const Canvas* canvas = nullptr;
    return Locate(canvas, nullptr);
}

Rect RectTransform::ScreenRect(UiPlacements& placed) const {
    const Canvas* canvas = nullptr;
    return Locate(canvas, &placed);
}

Rect RectTransform::Locate(const Canvas*& canvas, UiPlacements* placed) const {
    canvas = gameObject->GetComponent<Canvas>();
    if (canvas) return {0, 0, float(kScreenWidth), float(kScreenHeight)};
    // One walk up: the rectangles to place (as in RectAtScale) and, further up, the canvas;
    // or up to a rectangle placed before in this look, which knows both.
    constexpr int kDeepest = 32;
    const RectTransform* chain[kDeepest];
    int n = 0;
    chain[n++] = this;
    bool chainEnded = false, tooDeep = false;
    const UiPlacements::Placed* known = nullptr;
    for (const GameObject* p = gameObject->Parent(); p; p = p->Parent()) {
        if (const Canvas* c = p->GetComponent<Canvas>()) {
            canvas = c;
            break;
        }
        if (chainEnded) continue;
        const RectTransform* prt = p->GetComponent<RectTransform>();
        if (prt && placed)
            for (int i = 0; i < placed->count_ && !known; ++i)
                if (placed->placed_[i].rect == prt) known = &placed->placed_[i];
        if (known) {
            canvas = known->canvas;
            break;
        }
        if (!prt) chainEnded = true;
        else if (n == kDeepest) chainEnded = tooDeep = true;
        else chain[n++] = prt;
    }
    float s = ScaleOf(canvas);
    if (tooDeep) return RectAtScale(s);  // deeper than any interface: the long way
    Rect parent = known ? known->inner : Rect{0, 0, kScreenWidth / s, kScreenHeight / s};
    Rect r;
    for (int k = n - 1; k >= 0; --k) {
        r = Place(*chain[k], parent, s);
        parent = {r.x / s, r.y / s, r.w / s, r.h / s};
        if (placed && placed->count_ < UiPlacements::kKept) placed->placed_[placed->count_++] = {chain[k], canvas, parent};
    }
    return r;
}

Rect RectTransform::RectAtScale(float s) const {
    if (gameObject->GetComponent<Canvas>()) return {0, 0, float(kScreenWidth), float(kScreenHeight)};
    // The rectangles from this one up to the one whose parent is the canvas (or no rectangle),
    // then placed from the top down, each in its parent's (all under the same canvas scale).
    constexpr int kDeepest = 32;
    const RectTransform* chain[kDeepest];
    int n = 0;
    // The canvas units of the top rectangle's parent; the canvas itself covers the whole screen.
    Rect parent{0, 0, kScreenWidth / s, kScreenHeight / s};
    for (const RectTransform* cur = this;;) {
        chain[n++] = cur;
        GameObject* p = cur->gameObject->Parent();
        const RectTransform* prt = p && !p->GetComponent<Canvas>() ? p->GetComponent<RectTransform>() : nullptr;
        if (!prt) break;
        if (n == kDeepest) {  // deeper than any interface: the rest the long way
            Rect pr = prt->ScreenRect();
            parent = {pr.x / s, pr.y / s, pr.w / s, pr.h / s};
            break;
        }
        cur = prt;
    }
    Rect r;
    for (int k = n - 1; k >= 0; --k) {
        r = Place(*chain[k], parent, s);
        if (k > 0) parent = {r.x / s, r.y / s, r.w / s, r.h / s};
    }
    return r;
}

void RectTransform::Load(FieldReader& f) {
    f.Get("size", size);
    f.Get("anchor", anchor);
    f.Get("pivot", pivot);
}

void Image::SetSprite(const std::string& path, bool shownAtOnce) {
    Resources* res = World::Current() ? World::Current()->Res() : nullptr;
    sprite = res ? res->LoadSprite(path, shownAtOnce) : Sprite{{}, path};
}

void Image::Load(FieldReader& f) {
    std::string path;
    f.Get("sprite", path);
    // A hidden panel's picture need not hold up the scene's load.
    if (!path.empty()) SetSprite(path, !gameObject || gameObject->ActiveInHierarchy());
    f.Get("color", color);
}

void Text::Load(FieldReader& f) {
    f.Get("text", text);
    f.Get("fontSize", fontSize);
    f.Get("color", color);
    f.Get("wrap", wrap);
    std::string a;
    f.Get("align", a);
    if (a == "left") align = TextAlign::Left;
    else if (a == "right") align = TextAlign::Right;
    else if (!a.empty()) align = TextAlign::Center;
}

bool Button::Click() {
    if (component.empty() && method.empty()) return false;  // a shield
    GameObject* t = target.Get();
    Component* c = t ? t->GetComponentByName(component) : nullptr;
    const ComponentRegistry::Operation* op = c ? ComponentRegistry::FindOperation(component, method) : nullptr;
    if (!op) {
        Log::Error("button \"" + gameObject->name + "\" is not bound (" + component + "." + method + ")");
        return false;
    }
    (*op)(*c);
    return true;
}

void Button::Load(FieldReader& f) {
    f.Get("target", target);
    f.Get("component", component);
    f.Get("method", method);
    f.Get("interactable", interactable);
}

namespace {
AudioDevice* Device() {
    World* w = World::Current();
    return w && w->Res() ? w->Res()->Audio() : nullptr;
}
}  // namespace

void AudioSource::Awake() {
    if (World* w = World::Current(); w && w->Res() && !clipPath.empty()) clip_ = w->Res()->LoadClip(clipPath);
    if (playOnAwake) Play();
}

AudioSource::~AudioSource() {
    if (AudioDevice* d = Device(); d && voice_) d->Stop(voice_);
}

void AudioSource::Play() {
    AudioDevice* d = Device();
    if (!clip_ && !clipPath.empty())  // a clip set in code after the source woke
        if (World* w = World::Current(); w && w->Res()) clip_ = w->Res()->LoadClip(clipPath);
    if (!d || !clip_) return;
    if (voice_) d->Stop(voice_);
    voice_ = d->Play(clip_, volume, loop);
}
void AudioSource::Pause() { if (AudioDevice* d = Device(); d && voice_) d->Pause(voice_); }
void AudioSource::UnPause() { if (AudioDevice* d = Device(); d && voice_) d->Resume(voice_); }
void AudioSource::Stop() {
    if (AudioDevice* d = Device(); d && voice_) d->Stop(voice_);
    voice_ = 0;
}
void AudioSource::SetVolume(float v) {
    volume = v;
    if (AudioDevice* d = Device(); d && voice_) d->SetVolume(voice_, v);
}
bool AudioSource::IsPlaying() const {
    AudioDevice* d = Device();
    return d && voice_ && d->IsPlaying(voice_);
}

void AudioSource::Load(FieldReader& f) {
    f.Get("clip", clipPath);
    f.Get("volume", volume);
    f.Get("loop", loop);
    f.Get("playOnAwake", playOnAwake);
}

void RegisterEngineComponents() {
    ComponentRegistry::Register<Camera>("Camera");
    ComponentRegistry::Register<SpriteRenderer>("SpriteRenderer");
    ComponentRegistry::Register<BoxHitArea>("BoxHitArea");
    ComponentRegistry::Register<Canvas>("Canvas");
    ComponentRegistry::Register<RectTransform>("RectTransform");
    ComponentRegistry::Register<Image>("Image");
    ComponentRegistry::Register<Text>("Text");
    ComponentRegistry::Register<Button>("Button");
    ComponentRegistry::Register<AudioSource>("AudioSource");
}

}  // namespace gq
