/*
 * Converts between world units and screen pixels for a camera centred on its GameObject, and loads
 * its settings.
 */
#include "Camera.hpp"

#include "FieldReader.hpp"
#include "GameObject.hpp"

namespace gq {

Vec3 Camera::Position() const { return gameObject->Position(); }
void Camera::SetPosition(Vec3 p) { gameObject->SetPosition(p); }

Vec3 Camera::WorldToScreenPoint(Vec3 w) const {
    Vec3 c = Position();
    float ppu = PixelsPerUnit();
    return {kScreenWidth * 0.5f + (w.x - c.x) * ppu, kScreenHeight * 0.5f + (w.y - c.y) * ppu, w.z - c.z};
}

// Inverse of WorldToScreenPoint: at 100 pixels per unit, a point 50 pixels right of centre lies
// 0.5 units right of the camera.
Vec3 Camera::ScreenToWorldPoint(Vec3 s) const {
    Vec3 c = Position();
    float ppu = PixelsPerUnit();
    return {c.x + (s.x - kScreenWidth * 0.5f) / ppu, c.y + (s.y - kScreenHeight * 0.5f) / ppu, c.z + s.z};
}

void Camera::Load(FieldReader& f) {
    f.Get("orthographicSize", orthographicSize);
    f.Get("background", background);
}

}  // namespace gq
