/*
 * Holds an object's place in the tree, its components and its running sequences. Transforms are
 * stored relative to the parent, and world values are worked out by walking up the parents at each
 * call; only the sine and cosine of the object's own turn are cached. Changes of activity, parent,
 * tag and components are passed on to the world, which keeps its own lists. Sequences stopped
 * while one of the object's sequences is running are only marked, and are erased once the
 * outermost resume is over.
 */
#include "GameObject.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Log.hpp"
#include "World.hpp"

namespace gq {
namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
// Positive angles turn counter-clockwise: (1, 0) at 90 degrees (c = 0, s = 1) becomes (0, 1).
Vec2 Rotate(Vec2 p, float c, float s) { return {p.x * c - p.y * s, p.x * s + p.y * c}; }
}  // namespace

void GameObject::Turn(float degrees, float& c, float& s, bool inverse) const {
    std::uint32_t bits;
    std::memcpy(&bits, &degrees, sizeof bits);
    // Compares bit patterns, not values, so 0 and -0 are kept apart and a NaN still matches
    // itself. No pattern is left over to mean "empty", hence the separate flag.
    if (!turnKnown_ || bits != turnBits_) {
        // The very expressions a turn by `degrees` and by `-degrees` take, so the values match
        // those worked out afresh bit for bit.
        float r = degrees * kDegToRad, ri = -degrees * kDegToRad;
        turnCos_ = std::cos(r);
        turnSin_ = std::sin(r);
        turnCosInv_ = std::cos(ri);
        turnSinInv_ = std::sin(ri);
        turnBits_ = bits;
        turnKnown_ = true;
    }
    c = inverse ? turnCosInv_ : turnCos_;
    s = inverse ? turnSinInv_ : turnSin_;
}

// Numbers follow the order in which types are first made, so they hold for one run and must not be
// saved.
int NextComponentTypeIndex() {
    static int next = 0;
    return next++;
}

void Component::StartSequence(std::string name, Sequence seq) { gameObject->StartSequence(std::move(name), std::move(seq)); }
void Component::StopSequence(std::string_view name) { gameObject->StopSequence(name); }

bool GameObject::ActiveInHierarchy() const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (!o->activeSelf_) return false;
    return true;
}

void GameObject::SetActive(bool active) {
    if (active == activeSelf_) return;
    // Compares activity in the hierarchy before and after the flag changes. Under an inactive
    // parent both are false, so only the flag changes: nothing is stopped or woken.
    bool wasActive = ActiveInHierarchy();
    activeSelf_ = active;
    bool nowActive = ActiveInHierarchy();
    if (wasActive && !nowActive) StopSequencesInHierarchy();
    if (!wasActive && nowActive) world_->WakeTree(this);
}

void GameObject::StopSequencesInHierarchy() {
    StopAllSequences();
    for (GameObject* c : children_) c->StopSequencesInHierarchy();
}

void GameObject::SetParent(GameObject* parent, bool keepWorld) {
    // Walks from the new parent to the root. Meeting this object there would close a loop, and the
    // walks up the parents would never end.
    for (GameObject* p = parent; p; p = p->parent_)
        if (p == this) {
            Log::Error("SetParent: an object cannot be moved under itself or its own child");
            return;
        }
    // Read before relinking, because world values depend on the old parent.
    Vec3 pos = Position();
    Vec3 rot = EulerAngles();
    Vec3 scale = LossyScale();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    // Moved into an active part of the scene: a start left waiting while it was inactive is due.
    world_->QueueStartsInTree(this);
    if (keepWorld) {
        SetPosition(pos);
        SetEulerAngles(rot);
        // World scale 2 under a parent of scale 4 gives a local scale of 0.5. Where the parent's
        // scale is 0 the world value is stored as it is.
        Vec3 ps = parent_ ? parent_->LossyScale() : Vec3{1, 1, 1};
        auto div = [](float a, float b) { return b != 0 ? a / b : a; };
        localScale = {div(scale.x, ps.x), div(scale.y, ps.y), div(scale.z, ps.z)};
    }
}

void GameObject::SetTag(std::string tag) {
    if (tag == tag_) return;
    // Untag is called while tag_ still holds the old tag, and Tag once it holds the new one.
    world_->Untag(this);
    tag_ = std::move(tag);
    world_->Tag(this);
}

// Follows names separated by '/' and takes the first match at each level without going back: if
// two children are called "a" and only the second has a "b", "a/b" is not found. Children about to
// be destroyed are passed over. An empty path gives nullptr, not this object.
GameObject* GameObject::FindChild(std::string_view path) const {
    const GameObject* cur = this;
    while (!path.empty() && cur) {
        std::size_t slash = path.find('/');
        std::string_view head = path.substr(0, slash);
        const GameObject* next = nullptr;
        for (GameObject* c : cur->children_)
            if (c->name == head && !c->pendingDestroy_) { next = c; break; }
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<GameObject*>(cur == this ? nullptr : cur);
}

// Scales, turns, then moves, and hands the result to the parent. With scale 2, a turn of 90 and
// position (10, 0), the point (1, 0) becomes (2, 0), (0, 2) and then (10, 2). Only the z angle has
// an effect.
Vec3 GameObject::TransformPoint(Vec3 p) const {
    float c, s;
    Turn(localEulerAngles.z, c, s, false);
    Vec2 xy = Rotate({p.x * localScale.x, p.y * localScale.y}, c, s);
    Vec3 local{localPosition.x + xy.x, localPosition.y + xy.y, localPosition.z + p.z * localScale.z};
    return parent_ ? parent_->TransformPoint(local) : local;
}

// The outermost parent is undone first and this object last, the reverse of TransformPoint.
Vec3 GameObject::InverseTransformPoint(Vec3 w) const { return FromParentSpace(parent_ ? parent_->InverseTransformPoint(w) : w); }

// Undoes one level in reverse order: move, turn, scale. An axis with scale 0 cannot be undone and
// gives 0 instead of a division by zero.
Vec3 GameObject::FromParentSpace(Vec3 p) const {
    float c, s;
    Turn(localEulerAngles.z, c, s, true);
    Vec2 xy = Rotate({p.x - localPosition.x, p.y - localPosition.y}, c, s);
    auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
    return {div(xy.x, localScale.x), div(xy.y, localScale.y), div(p.z - localPosition.z, localScale.z)};
}

Vec3 GameObject::Position() const { return parent_ ? parent_->TransformPoint(localPosition) : localPosition; }

float GameObject::WorldZ() const {
    // TransformPoint's z, level by level up to the root: the same operations in the same order.
    float z = localPosition.z;
    // A z of 3 under a parent at z 1 with z scale 2 gives 1 + 3 * 2 = 7. Must be kept in step with
    // TransformPoint.
    for (const GameObject* a = parent_; a; a = a->parent_) z = a->localPosition.z + z * a->localScale.z;
    return z;
}

void GameObject::SetPosition(Vec3 world) { localPosition = parent_ ? parent_->InverseTransformPoint(world) : world; }

// Angles are summed without wrapping: 200 under a parent turned by 200 reads 400.
Vec3 GameObject::EulerAngles() const {
    Vec3 r = localEulerAngles;
    for (const GameObject* p = parent_; p; p = p->parent_) r = r + p->localEulerAngles;
    return r;
}

void GameObject::SetEulerAngles(Vec3 world) {
    Vec3 pr = parent_ ? parent_->EulerAngles() : Vec3{};
    localEulerAngles = world - pr;
}

// Multiplies axis by axis and ignores turns: a child turned by 90 under a parent scaled (2, 1)
// reports an x scale of 2, though its own x axis is not stretched.
Vec3 GameObject::LossyScale() const {
    Vec3 s = localScale;
    for (const GameObject* p = parent_; p; p = p->parent_) s = {s.x * p->localScale.x, s.y * p->localScale.y, s.z * p->localScale.z};
    return s;
}

// Matches the exact name, so a base type's name does not find a derived component; of several, the
// one attached first is returned.
Component* GameObject::GetComponentByName(std::string_view typeName) const {
    for (auto& c : components_)
        if (c->typeName_ == typeName) return c.get();
    return nullptr;
}

void GameObject::AttachComponent(std::unique_ptr<Component> c, std::string_view typeName) {
    c->gameObject = this;
    // Only a view is kept: the name's storage must outlive the component, as the registry's keys
    // do.
    c->typeName_ = typeName;
    Component* raw = c.get();
    components_.push_back(std::move(c));
    world_->Track(this, raw);
    // A component added to a live, active object wakes at once, as if it had been there.
    if (ActiveInHierarchy() && awake_) {
        raw->awoken_ = true;
        raw->Awake();
        world_->QueueStartIfDue(this);
    }
}

// Names need not be unique: starting a second sequence under the same name leaves the first
// running, and StopSequence stops both.
void GameObject::StartSequence(std::string name, Sequence seq) {
    if (pendingDestroy_ || !ActiveInHierarchy()) {
        Log::Error("StartSequence(\"" + name + "\") refused: object \"" + this->name + "\" is inactive or destroyed");
        return;
    }
    sequences_.push_back({std::move(name), std::move(seq), false});
    world_->TrackSequences(this);
    // Like every start, it runs at once up to its first wait.
    std::size_t i = sequences_.size() - 1;
    // A count rather than a flag, since a running sequence can start another on this object; only
    // when the outermost resume ends does it reach 0 and allow erasing.
    ++resuming_;
    sequences_[i].seq.Resume();
    sequences_[i].seq.Settle();
    --resuming_;
    PruneSequences();
}

// A sequence may stop itself this way: it is marked here and erased after its resume has returned.
void GameObject::StopSequence(std::string_view name) {
    for (auto& r : sequences_)
        if (r.name == name) r.stopped = true;
    PruneSequences();
}

void GameObject::PruneSequences() {
    // While sequences of this object are running, their entries stay (only marked), so the
    // frame being resumed is never destroyed under its own feet.
    if (resuming_ > 0) return;
    sequences_.erase(std::remove_if(sequences_.begin(), sequences_.end(),
                                    [](const Running& r) { return r.stopped || r.seq.Done(); }),
                     sequences_.end());
}

void GameObject::StopAllSequences() {
    for (auto& r : sequences_) r.stopped = true;
    if (resuming_ == 0) sequences_.clear();
}

bool GameObject::IsSequenceRunning(std::string_view name) const {
    // Finished or stopped entries can linger until the next prune, so being in the list does not
    // mean running.
    return std::any_of(sequences_.begin(), sequences_.end(),
                       [&](const Running& r) { return r.name == name && !r.stopped && !r.seq.Done(); });
}

std::size_t GameObject::RunningSequences() const {
    return std::size_t(std::count_if(sequences_.begin(), sequences_.end(),
                                     [](const Running& r) { return !r.stopped && !r.seq.Done(); }));
}

void GameObject::ResumeDueSequences() {
    if (sequences_.empty()) return;
    ++resuming_;
    // Index loop: a resumed sequence may start others on this object (appended, and not
    // resumed again in this step since they just suspended) or stop some (marked only).
    for (std::size_t i = 0; i < sequences_.size(); ++i) {
        if (sequences_[i].stopped || !sequences_[i].seq.Ready()) continue;
        // Asked again before each resume, because the sequence just run may have deactivated or
        // destroyed this object.
        if (pendingDestroy_ || !ActiveInHierarchy()) break;
        sequences_[i].seq.Resume();
        sequences_[i].seq.Settle();
    }
    --resuming_;
    PruneSequences();
}

}  // namespace gq
