#pragma once
// A scene object: name, tag, activation, a place in the hierarchy, a transform, its
// components and its running sequences. Objects are made and destroyed only through the
// World; destruction happens at the end of the frame.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Component.hpp"
#include "Math.hpp"
#include "ObjectRef.hpp"
#include "Sequence.hpp"

namespace gq {

class World;

class GameObject {
public:
    // Made by the World only (CreateObject, Instantiate, scene loads).
    explicit GameObject(std::string objectName) : name(std::move(objectName)) {}

    const std::string name;  // given when it is made; the world finds objects by it
    // Set by the scene file; the world keeps its objects by tag, so a change goes through SetTag.
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag);

    ObjectRef Ref() const { return ref_; }
    World& GetWorld() const { return *world_; }

    // Activation: the object's own flag, and whether it and all its parents are active.
    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const;
    // Deactivating stops the running sequences of the object and of its children;
    // activating wakes components that were never woken.
    void SetActive(bool active);
    bool IsDestroyed() const { return pendingDestroy_; }

    // Hierarchy.
    GameObject* Parent() const { return parent_; }
    const std::vector<GameObject*>& Children() const { return children_; }
    // Moves the object under `parent` (nullptr: to the root), keeping its world position
    // when `keepWorld` is true.
    void SetParent(GameObject* parent, bool keepWorld = true);
    GameObject* FindChild(std::string_view path) const;  // "a/b/c" below this object

    // Transform. Rotation is Euler degrees; only z turns the 2D picture.
    Vec3 localPosition;
    Vec3 localEulerAngles;
    Vec3 localScale{1, 1, 1};
    Vec3 Position() const;  // world position
    void SetPosition(Vec3 world);
    Vec3 EulerAngles() const;  // world rotation
    void SetEulerAngles(Vec3 world);
    Vec3 LossyScale() const;  // world scale
    // Maps a point of this object's local space to world space, and back.
    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;

    // Components.
    // The first component that is a T, or nullptr (a key compare per component, no cast scan).
    template <class T> T* GetComponent() const {
        for (auto& c : components_)
            if (T* t = ComponentAs<T>(c.get())) return t;
        return nullptr;
    }
    template <class T> T* GetComponentInChildren() const;  // this object first, then its subtree
    Component* GetComponentByName(std::string_view typeName) const;
    template <class T, class... Args> T* AddComponent(Args&&... args);
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    // Sequences, by name. Starting one on an inactive object is refused (an error line).
    void StartSequence(std::string name, Sequence seq);
    void StopSequence(std::string_view name);  // every running sequence of that name
    void StopAllSequences();
    bool IsSequenceRunning(std::string_view name) const;
    std::size_t RunningSequences() const;

private:
    friend class World;
    struct Running {
        std::string name;
        Sequence seq;
        bool stopped = false;
    };
    void AttachComponent(std::unique_ptr<Component> c, std::string_view typeName);
    void ResumeDueSequences();
    void PruneSequences();
    void StopSequencesInHierarchy();
    // InverseTransformPoint's own step: a point of the parent's space into this object's.
    Vec3 FromParentSpace(Vec3 p) const;
    // Position().z, without the turns.
    float WorldZ() const;
    // Cosine and sine of the local z turn (and of the opposite turn), worked out again only
    // when the angle changes: transforms are asked for many times a frame.
    void Turn(float degrees, float& c, float& s, bool inverse) const;

    World* world_ = nullptr;
    std::string tag_;
    ObjectRef ref_;
    bool activeSelf_ = true;
    bool pendingDestroy_ = false;
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    std::vector<Running> sequences_;
    int resuming_ = 0;  // >0 while this object's sequences are being resumed
    bool awake_ = false;  // the object has been woken (its scene finished loading)
    std::uint64_t serial_ = 0;  // creation order in the world: enumeration order sorts by it
    // Membership of the world's lists (start steps due, per-frame steps, running sequences).
    bool startQueued_ = false;
    bool updating_ = false;
    bool sequencing_ = false;
    std::uint8_t listed_ = 0;  // the world's lists of component kinds it is in (World::ListBit)
    mutable bool turnKnown_ = false;
    mutable std::uint32_t turnBits_ = 0;  // the angle the cached values are for, bit for bit
    mutable float turnCos_ = 1, turnSin_ = 0, turnCosInv_ = 1, turnSinInv_ = 0;
};

template <class T> T* GameObject::GetComponentInChildren() const {
    if (T* t = GetComponent<T>()) return t;
    for (GameObject* c : children_)
        if (T* t = c->GetComponentInChildren<T>()) return t;
    return nullptr;
}

}  // namespace gq

#include "ComponentRegistry.hpp"

namespace gq {
template <class T, class... Args> T* GameObject::AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    StampComponent<T>(*raw);
    AttachComponent(std::move(c), ComponentTypeName<T>());
    return raw;
}
}  // namespace gq
