#pragma once
// A weak reference to a scene object: a slot index plus the generation of the object that
// was in the slot. Once the object is destroyed the slot's generation moves on and the
// reference reads as empty, so a late callback or a slot table never touches a dead object.
#include <cstdint>

namespace gq {

class GameObject;

struct ObjectRef {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;  // 0 never names an object: a default ObjectRef is empty

    // The object, or nullptr when it has been destroyed (or was never set).
    GameObject* Get() const;
    explicit operator bool() const { return Get() != nullptr; }
    GameObject* operator->() const { return Get(); }
    friend bool operator==(ObjectRef, ObjectRef) = default;
};

}  // namespace gq
