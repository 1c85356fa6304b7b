#pragma once
// Moving around a play scene's picture: one finger (or the mouse) drags the camera, two
// fingers pinch the zoom, the mouse wheel zooms too, and after every move the view is pushed
// back inside the picture's searchable rectangle. The magnifier jumps the camera with
// SearchPosition.
#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/ObjectRef.hpp"

namespace gq {

class Camera;

class PanZoom final : public Component {
public:
    Camera* cam = nullptr;   // the scene's main camera, taken at start
    Vec3 dragOrigin;         // world point under the pointer when the current press began
    float zoomOutMin = 6;    // smallest orthographic size (closest zoom), world units
    float zoomOutMax = 10;   // largest orthographic size (widest view), world units
    float mapMinX = 0;       // searchable rectangle, world units, fixed at wake
    float mapMaxX = 0;
    float mapMinY = 0;
    float mapMaxY = 0;
    bool isMoving = false;   // the current press began high enough to pan and zoom
    bool isFirst = true;     // no two-finger frame has been seen yet
    ObjectRef searchArea;    // marks the searchable rectangle: centre = its position, extent = its layout size
    float wheelStep = 0.5f;  // orthographic size per mouse-wheel notch, world units

    // Presses that begin below this height (screen pixels from the bottom) land on the item bar.
    static constexpr float kItemBarTop = 600.0f;

    void Awake() override;
    void Start() override;
    void Update() override;
    void Load(FieldReader& f) override;

    void PanCamera();
    // Orthographic size minus `increment`, kept within zoomOutMin..zoomOutMax, then re-clamped.
    void Zoom(float increment);
    // `targetPosition` moved into the range the camera may take at its current zoom; z unchanged.
    Vec3 ClampCamera(Vec3 targetPosition) const;
    // Zooms fully in and puts the camera on `pos` (clamped) in this frame.
    void SearchPosition(Vec3 pos);

private:
    void WheelZoom();
};

}  // namespace gq
