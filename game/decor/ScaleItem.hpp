#pragma once
// Makes a decoration pulse: its x and y scale follow a factor that ramps by 0.005 every frame
// (so faster at higher frame rates) between 1 - scaleChange and 1 + scaleChange of its scene
// size. The factor starts at `speed`, a fifth of it on every platform but iOS; from below the
// band it first grows up into it.
#include "engine/Component.hpp"
#include "engine/Math.hpp"

namespace gq {

class ScaleItem : public Component {
public:
    float speed = 0.5f;        // the current scale factor (not a rate); divided by 5 at start except on iOS
    float scaleChange = 0.5f;  // how far the factor swings either side of 1

    static constexpr float kStep = 0.005f;  // change of the factor per frame

    void Start() override;
    void Update() override { ChangeScale(); }
    void Load(FieldReader& f) override;

    // One frame of the pulse.
    void ChangeScale();

private:
    Vec3 initScale;        // the local scale at start
    bool isSmall = false;  // shrinking
};

}  // namespace gq
