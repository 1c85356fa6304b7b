#include "game/menu/Shake.hpp"

#include "engine/GameObject.hpp"

namespace gq {

namespace {
void Turn(ObjectRef target, float degrees) {
    if (GameObject* t = target.Get()) t->SetEulerAngles({0, 0, degrees});
}
}  // namespace

// Swings between -3 and 3 degrees for 0.4 seconds, then rests at 1. Angles are absolute, so
// repeated shakes do not add up.
Sequence Shake(ObjectRef target) {
    Turn(target, -3);
    co_await Wait{0.1f};
    Turn(target, 3);
    co_await Wait{0.1f};
    Turn(target, -3);
    co_await Wait{0.1f};
    Turn(target, 3);
    co_await Wait{0.1f};
    Turn(target, 1);
}

}  // namespace gq
