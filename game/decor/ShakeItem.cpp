/*
 * Each Update either turns the object one step towards the current limit or, once there, only
 * flips the direction.
 */
#include "game/decor/ShakeItem.hpp"

#include <cmath>

#include "engine/FieldReader.hpp"
#include "engine/GameObject.hpp"
#include "engine/Time.hpp"

namespace gq {

void ShakeItem::Start() {
    if (Application::platform != RuntimePlatform::IPhonePlayer) speed = speed / 5;
}

void ShakeItem::Update() {
    float& z = currentEulerAngles.z;
    if (direction) {
        // Tested before the step, so the angle can pass the limit by less than one step: magnitude
        // 10 and speed 3 give 9, 12, then the turn.
        if (magnitude > z) {
            // An angle that would run past the float range holds instead.
            if (std::isfinite(z + speed)) z += speed;
            gameObject->SetEulerAngles(currentEulerAngles);
        } else {
            direction = false;
        }
    } else {
        if (z > -magnitude) {
            if (std::isfinite(z - speed)) z -= speed;
            gameObject->SetEulerAngles(currentEulerAngles);
        } else {
            direction = true;
        }
    }
}

void ShakeItem::Load(FieldReader& f) {
    f.Get("speed", speed);
    f.Get("magnitude", magnitude);
}

}  // namespace gq
