#pragma once
// Rocks a decoration from side to side about z, by a fixed angle every frame (so faster at
// higher frame rates) between +magnitude and -magnitude degrees, at a fifth of the scene's speed
// on every platform but iOS. It swings up first, and rests one frame at each end.
#include "engine/Component.hpp"
#include "engine/Math.hpp"

namespace gq {

class ShakeItem : public Component {
public:
    float speed = 0.01f;     // degrees per frame (divided by 5 at start except on iOS)
    float magnitude = 10;    // the swing limit, degrees either side of 0

    void Start() override;
    void Update() override;
    void Load(FieldReader& f) override;

private:
    Vec3 currentEulerAngles;  // degrees
    bool direction = true;    // swinging towards +magnitude
};

}  // namespace gq
