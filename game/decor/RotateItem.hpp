#pragma once
// Spins a decoration about z by a fixed angle every frame (so faster at higher frame rates), at
// a fifth of the scene's speed on every platform but iOS. The angle starts at 0, so the spin
// replaces whatever rotation the object had in the scene from the first frame on.
#include <cstdint>

#include "engine/Component.hpp"
#include "engine/Math.hpp"

namespace gq {

class RotateItem : public Component {
public:
    float rotationSpeed = 0.4f;  // degrees per frame (divided by 5 at start except on iOS)
    std::int32_t dirction = 1;   // multiplier of the speed: its sign is the direction, 0 holds the object at 0 degrees

    void Start() override;
    void Update() override;
    void Load(FieldReader& f) override;

private:
    Vec3 currentEulerAngles;  // degrees; z is kept within one turn either way, so the spin never loses precision
};

}  // namespace gq
