#pragma once
// An orthographic camera looking along +z from its object's position. It always fills the
// virtual 1080 x 1920 screen, so its aspect ratio is 0.5625.
#include "Component.hpp"
#include "Math.hpp"

namespace gq {

class Camera final : public Component {
public:
    float orthographicSize = 10;  // half the view height, world units
    Color background{0.1f, 0.1f, 0.12f, 1};  // clear colour

    float Aspect() const { return float(kScreenWidth) / float(kScreenHeight); }
    float PixelsPerUnit() const { return float(kScreenHeight) / (2 * orthographicSize); }
    // Screen pixels (from the bottom-left) with z = distance in front of the camera.
    Vec3 WorldToScreenPoint(Vec3 world) const;
    // The inverse: screen.z is the distance in front of the camera.
    Vec3 ScreenToWorldPoint(Vec3 screen) const;
    Vec3 Position() const;
    void SetPosition(Vec3 p);

    void Load(FieldReader& f) override;
};

}  // namespace gq
