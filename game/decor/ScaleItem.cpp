#include "game/decor/ScaleItem.hpp"

#include <cmath>

#include "engine/FieldReader.hpp"
#include "engine/GameObject.hpp"
#include "engine/Time.hpp"

namespace gq {

void ScaleItem::Start() {
    initScale = gameObject->localScale;
    if (Application::platform != RuntimePlatform::IPhonePlayer) speed = speed / 5;
}

void ScaleItem::ChangeScale() {
    // Each test reads the factor and the flag as the step before left them: in the frame that
    // reaches the top the factor rises, turns and falls again.
    if (speed < 1 + scaleChange && !isSmall) speed += kStep;
    if (speed >= 1 + scaleChange && !isSmall) isSmall = true;
    else if (speed <= 1 - scaleChange && isSmall) isSmall = false;
    if (speed > 1 - scaleChange && isSmall) speed -= kStep;

    Vec3 s{speed * initScale.x, speed * initScale.y, initScale.z};
    if (std::isfinite(s.x) && std::isfinite(s.y)) gameObject->localScale = s;
}

void ScaleItem::Load(FieldReader& f) {
    f.Get("speed", speed);
    f.Get("scaleChange", scaleChange);
}

}  // namespace gq
