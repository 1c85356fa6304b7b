#include "game/camera/PanZoom.hpp"

#include <string>

#include "engine/Camera.hpp"
#include "engine/FieldReader.hpp"
#include "engine/GameObject.hpp"
#include "engine/Log.hpp"
#include "engine/PrefStore.hpp"
#include "engine/Ui.hpp"
#include "engine/World.hpp"
#include "game/state/StaticClass.hpp"

namespace gq {

void PanZoom::Awake() {
    GameObject* area = searchArea.Get();
    RectTransform* rect = area ? area->GetComponent<RectTransform>() : nullptr;
    if (!rect) {
        // Without it the rectangle stays empty and every clamp lands on its edge; say why.
        Log::Error("PanZoom on \"" + gameObject->name + "\" has no search area with a RectTransform");
    }
    Vec2 size = rect ? rect->size : Vec2{};

    // The stored level of the theme decides the rectangle; the store is only read here, level
    // setup creates the key. Anything but 0, 1 or 2 there is a level the theme does not have:
    // level setup restarts such a theme at level 0, so the camera keeps level 0's rectangle.
    std::string key = std::to_string(StaticClass::currentScene) + "levels";
    int stored = Prefs().HasKey(key) ? Prefs().GetInt(key) : 0;
    StaticClass::currentLevel = stored >= 0 && stored <= 2 ? stored : 0;

    if (rect && StaticClass::currentLevel >= 1) {
        // Later levels of a theme spread over a picture twice as wide, extending to the right.
        Vec3 p = area->Position();
        area->SetPosition({size.x * 0.5f - 2, p.y, p.z});
        rect->size = {size.x * 2, size.y};
    }

    Vec3 centre = area ? area->Position() : Vec3{};
    Vec2 extent = rect ? rect->size : Vec2{};
    mapMinX = centre.x + extent.x * -0.5f;
    mapMaxX = centre.x + extent.x * 0.5f;
    mapMinY = centre.y + extent.y * -0.5f;
    mapMaxY = centre.y + extent.y * 0.5f;
}

void PanZoom::Start() {
    cam = gameObject->GetWorld().MainCamera();
    if (!cam) {
        Log::Error("PanZoom on \"" + gameObject->name + "\" found no main camera");
        return;
    }
    char line[48];
    std::snprintf(line, sizeof line, "%g", double(cam->orthographicSize));
    Log::Info(line);
}

void PanZoom::Update() {
    if (!cam) return;
    PanCamera();
    WheelZoom();
}

void PanZoom::PanCamera() {
    const InputState& in = gameObject->GetWorld().Input();
    if (in.primaryDown) {
        dragOrigin = cam->ScreenToWorldPoint({in.pointer.x, in.pointer.y, 0});
        // A press on the interface (a button, a shown panel) is not a drag of the picture.
        isMoving = in.pointer.y >= kItemBarTop && !gameObject->GetWorld().PointerOverUi(in.pointer);
        if (!isMoving) return;
    } else if (!isMoving) {
        return;
    }

    if (in.touches.size() == 2) {
        const Touch& t0 = in.touches[0];
        const Touch& t1 = in.touches[1];
        if (isFirst) {
            // Skipped once per scene load, not once per pinch.
            isFirst = false;
            return;
        }
        float now = (t0.position - t1.position).Length();
        float before = ((t0.position - t0.delta) - (t1.position - t1.delta)).Length();
        Zoom((now - before) * 0.01f);
        return;
    }

    if (in.primaryHeld) {
        Vec3 p = cam->ScreenToWorldPoint({in.pointer.x, in.pointer.y, 0});
        cam->SetPosition(ClampCamera(dragOrigin - p + cam->Position()));
    }
}

void PanZoom::WheelZoom() {
    // The desktop's wheel, over the picture only: the item bar keeps the pointer's other meaning.
    const InputState& in = gameObject->GetWorld().Input();
    if (in.wheel != 0 && in.pointer.y >= kItemBarTop && !gameObject->GetWorld().PointerOverUi(in.pointer))
        Zoom(in.wheel * wheelStep);
}

void PanZoom::Zoom(float increment) {
    if (!cam) return;
    float s = cam->orthographicSize - increment;
    if (s < zoomOutMin) s = zoomOutMin;
    else if (s > zoomOutMax) s = zoomOutMax;
    cam->orthographicSize = s;
    cam->SetPosition(ClampCamera(cam->Position()));
}

Vec3 PanZoom::ClampCamera(Vec3 target) const {
    if (!cam) return target;
    float h = cam->orthographicSize;
    float w = h * cam->Aspect();
    auto limit = [](float v, float lo, float hi) {
        // Lower limit first: a view wider than the rectangle settles on one of the two edges.
        if (v < lo) return lo;
        if (v > hi) return hi;
        return v;
    };
    return {limit(target.x, mapMinX + w, mapMaxX - w), limit(target.y, mapMinY + h, mapMaxY - h), target.z};
}

void PanZoom::SearchPosition(Vec3 pos) {
    if (!cam) return;
    Zoom(zoomOutMin);
    cam->SetPosition(ClampCamera(pos));
}

void PanZoom::Load(FieldReader& f) {
    f.Get("zoomOutMin", zoomOutMin);
    f.Get("zoomOutMax", zoomOutMax);
    f.Get("searchArea", searchArea);
    f.Get("wheelStep", wheelStep);
}

}  // namespace gq
