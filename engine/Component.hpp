#pragma once
// Base of every behaviour. The world calls, for each component of an object:
//   Awake()  once, when the object is created (or its scene loads) while active in the
//            hierarchy, or else when it is first activated;
//   Start()  once, in the start step of the first frame in which the object is active,
//            before its first Update();
//   Update() every frame while the object is active in the hierarchy;
//   OnPointerOver() in a frame in which the pointer is over the object's hit area.
// A type whose OnPointerOver does nothing unless the primary button went down in that frame
// says so with `static constexpr bool kPointerOverOnPressOnly = true;`: the world then looks
// under the pointer only in such frames (unless another type wants every frame).
//
// The world keeps lists of the objects whose components have a per-frame step or a pointer
// notification, so a frame costs what those do, not what the whole scene holds. Which steps a
// type overrides is read from the type itself when it is made (see ComponentSteps).
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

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

    // The concrete type's key (ComponentKey<T>()), null when it was made without one.
    const void* TypeKey() const { return typeKey_; }
    // Steps a type overrides (bits), as ComponentSteps<T>() works them out.
    enum : std::uint8_t { kUpdateStep = 1, kPointerOverStep = 2, kPointerOverOnPress = 4, kAllSteps = 3 };

private:
    friend class World;
    friend class GameObject;
    friend class ComponentRegistry;
    template <class T> friend void StampComponent(Component& c);
    template <class T> friend bool IsA(const Component& c);
    std::string_view typeName_;
    bool awoken_ = false;
    bool started_ = false;
    // Set where the concrete type is known (the registry's factory, AddComponent); a component
    // made any other way keeps the defaults and is treated as having every step.
    const void* typeKey_ = nullptr;
    int typeIndex_ = -1;  // a small number per concrete type, for the caches of IsA
    std::uint8_t steps_ = kAllSteps;
};

// A key per component type, compared in place of a dynamic_cast: its address is unique.
template <class T> struct ComponentKeyOf {
    static constexpr char key = 0;
};
template <class T> constexpr const void* ComponentKey() { return &ComponentKeyOf<T>::key; }

// Small numbers for the concrete types, handed out as types are first made.
int NextComponentTypeIndex();
template <class T> int ComponentTypeIndex() {
    static const int index = NextComponentTypeIndex();
    return index;
}

// Which of the optional steps T overrides: a member function pointer still typed as
// Component's means neither T nor a base between them declares one. A step that cannot be
// looked at (declared private) counts as overridden.
template <class T> constexpr std::uint8_t ComponentSteps() {
    std::uint8_t steps = 0;
    if constexpr (requires { &T::Update; }) {
        if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) steps |= Component::kUpdateStep;
    } else {
        steps |= Component::kUpdateStep;
    }
    if constexpr (requires { &T::OnPointerOver; }) {
        if constexpr (!std::is_same_v<decltype(&T::OnPointerOver), void (Component::*)()>)
            steps |= Component::kPointerOverStep;
    } else {
        steps |= Component::kPointerOverStep;
    }
    if constexpr (requires { T::kPointerOverOnPressOnly; })
        if constexpr (T::kPointerOverOnPressOnly) steps |= Component::kPointerOverOnPress;
    return steps;
}

template <class T> void StampComponent(Component& c) {
    c.typeKey_ = ComponentKey<T>();
    c.typeIndex_ = ComponentTypeIndex<T>();
    c.steps_ = ComponentSteps<T>();
}

namespace detail {
// Whether components of one concrete type (by its index) are a T, found out once per type by a
// cast and then read from a table.
template <class T> bool DerivesFrom(const Component& c, int typeIndex) {
    static std::vector<signed char> known;  // -1 not yet known; main thread only, like every component
    if (std::size_t(typeIndex) < known.size() && known[std::size_t(typeIndex)] >= 0) return known[std::size_t(typeIndex)] == 1;
    bool isA = dynamic_cast<const T*>(&c) != nullptr;
    if (std::size_t(typeIndex) >= known.size()) known.resize(std::size_t(typeIndex) + 1, -1);
    known[std::size_t(typeIndex)] = isA ? 1 : 0;
    return isA;
}
}  // namespace detail

// Whether `c` is a T (its own type or one derived from it), without a cast for the common cases.
template <class T> bool IsA(const Component& c) {
    if constexpr (std::is_same_v<T, Component>) {
        return true;
    } else {
        if (c.typeKey_ == ComponentKey<T>()) return true;
        if (!c.typeKey_ || c.typeIndex_ < 0) return dynamic_cast<const T*>(&c) != nullptr;
        if constexpr (std::is_final_v<T>) return false;
        else return detail::DerivesFrom<T>(c, c.typeIndex_);
    }
}

// `c` as a T, or nullptr.
template <class T> T* ComponentAs(Component* c) {
    if (!c || !IsA<T>(*c)) return nullptr;
    if constexpr (std::is_same_v<T, Component>) return c;
    else return c->TypeKey() == ComponentKey<T>() ? static_cast<T*>(c) : dynamic_cast<T*>(c);
}

}  // namespace gq
