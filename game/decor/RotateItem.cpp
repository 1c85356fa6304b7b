#include "game/decor/RotateItem.hpp"

#include <cmath>

#include "engine/FieldReader.hpp"
#include "engine/GameObject.hpp"
#include "engine/Time.hpp"

namespace gq {

void RotateItem::Start() {
    if (Application::platform != RuntimePlatform::IPhonePlayer) rotationSpeed = rotationSpeed / 5;
}

void RotateItem::Update() {
    float step = float(dirction) * rotationSpeed;
    // Whole turns are dropped: a float angle that grew without end would, after some days of
    // spinning, swallow the step and stop the spin.
    double z = std::fmod(double(currentEulerAngles.z) + double(step), 360.0);
    if (std::isfinite(z)) currentEulerAngles.z = float(z);
    gameObject->SetEulerAngles(currentEulerAngles);
}

void RotateItem::Load(FieldReader& f) {
    f.Get("rotationSpeed", rotationSpeed);
    f.Get("dirction", dirction);
}

}  // namespace gq
