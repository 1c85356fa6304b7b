#pragma once
// Base of every behaviour. The world calls, for each component of an object:
//   Awake()  once, when the object is created (or its scene loads) while active in the
//            hierarchy, or else when it is first activated;
//   Start()  once, in the start step of the first frame in which the object is active,
//            before its first Update();
//   Update() every frame while the object is active in the hierarchy;
//   OnPointerOver() in a frame in which the pointer is over the object's hit area.
#include <string>
#include <string_view>

#include "Sequence.hpp"

namespace gq {

class GameObject;
class FieldReader;

class Component {
public:
    virtual ~Component() = default;

    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnPointerOver() {}
    // Reads the component's public fields from a scene file.
    virtual void Load(FieldReader&) {}

    GameObject* gameObject = nullptr;  // the owner; set before Load and Awake
    // The registered type name ("HiddenItem"), used by buttons and scene files.
    std::string_view TypeName() const { return typeName_; }

    // Shorthands for the owner's sequences.
    void StartSequence(std::string name, Sequence seq);
    void StopSequence(std::string_view name);

private:
    friend class World;
    friend class GameObject;
    std::string_view typeName_;
    bool awoken_ = false;
    bool started_ = false;
};

}  // namespace gq
