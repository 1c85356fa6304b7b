/*
 * Slides a panel between the middle of the screen and a point above it, a little each frame. The
 * button handlers only set the two flags as an exclusive pair; Update then runs one step of the
 * matching motion. Thresholds are compared in screen pixels while moves are given in world units,
 * so ScreenY and MoveUp do the converting, through the canvas or else the camera.
 */
#include "game/ui/DropDownPanel.hpp"

#include "engine/Camera.hpp"
#include "engine/FieldReader.hpp"
#include "engine/GameObject.hpp"
#include "engine/Time.hpp"
#include "engine/Ui.hpp"
#include "engine/World.hpp"

namespace gq {

void DropDownPanel::Update() {
    if (isDrop) ShowSettingPanel();
    if (isRise) HideSettingPanel();
}

void DropDownPanel::StartDropPanel() {
    isDrop = true;
    isRise = false;
}

void DropDownPanel::ClickCloseBtn() {
    isRise = true;
    isDrop = false;
}

void DropDownPanel::ShowSettingPanel() {
    isShow = true;
    const float y = ScreenY();
    const float step = dropSpeed * Time::deltaTime;
    ShowMask(true);
    // Thresholds are integer fractions of the screen height, compared as floats.
    const int h = kScreenHeight;
    // For a height of 1920 the drop falls below 720, bounces above 1120 and settles at 960. The
    // phase stays at 2 afterwards, which is why later drops skip the bounce.
    switch (dropDnowStep) {
        case 0:
            MoveUp(-step);
            if (y < float(h / 2 - h / 8)) {
                dropSpeed = 30;
                dropDnowStep = 1;
            }
            break;
        case 1:
            MoveUp(step);
            if (y > float(h / 12 + h / 2)) dropDnowStep = 2;
            break;
        case 2:
            MoveUp(-step);
            if (y < float(h / 2)) {
                // A step can carry the pivot past the middle by an amount that depends on the
                // frame time, so the exact position is set here.
                PutAtRest();
                isDrop = false;
                dropSpeed = 50;
            }
            break;
        default:
            break;
    }
}

void DropDownPanel::HideSettingPanel() {
    const float y = ScreenY();
    MoveUp(dropSpeed * Time::deltaTime);
    ShowMask(false);
    // y was read before this frame's move. At a height of 1920 the rise ends once it exceeds 2880.
    if (double(kScreenHeight) * 1.5 < double(y)) {
        isShow = false;
        isRise = false;
    }
}

float DropDownPanel::PixelsPerWorldUnit() const {
    const Camera* cam = gameObject->GetWorld().MainCamera();
    return cam ? cam->PixelsPerUnit() : float(kScreenHeight) / 20.0f;
}

float DropDownPanel::ScreenY() const {
    if (const RectTransform* rt = gameObject->GetComponent<RectTransform>()) {
        Rect r = rt->ScreenRect();
        return r.y + rt->pivot.y * r.h;
    }
    const Camera* cam = gameObject->GetWorld().MainCamera();
    return cam ? cam->WorldToScreenPoint(gameObject->Position()).y : 0;
}

void DropDownPanel::MoveUp(float worldUnits) {
    if (const RectTransform* rt = gameObject->GetComponent<RectTransform>()) {
        // World units become screen pixels, then canvas units: 2 units at 96 pixels each and a
        // canvas scale of 2 add 96.
        gameObject->localPosition.y += worldUnits * PixelsPerWorldUnit() / rt->CanvasScale();
        return;
    }
    Vec3 p = gameObject->Position();
    gameObject->SetPosition({p.x, p.y + worldUnits, p.z});
}

void DropDownPanel::PutAtRest() {
    const Vec2 centre{kScreenWidth * 0.5f, kScreenHeight * 0.5f};
    if (const RectTransform* rt = gameObject->GetComponent<RectTransform>()) {
        Rect r = rt->ScreenRect();
        float s = rt->CanvasScale();
        // Shifts by the pivot's remaining distance to the centre, turned from pixels into canvas
        // units.
        gameObject->localPosition.x += (centre.x - (r.x + rt->pivot.x * r.w)) / s;
        gameObject->localPosition.y += (centre.y - (r.y + rt->pivot.y * r.h)) / s;
        return;
    }
    if (const Camera* cam = gameObject->GetWorld().MainCamera()) {
        Vec3 p = cam->ScreenToWorldPoint({centre.x, centre.y, gameObject->Position().z - cam->Position().z});
        gameObject->SetPosition(p);
    }
}

void DropDownPanel::ShowMask(bool on) {
    if (GameObject* mask = settingMask.Get()) mask->SetActive(on);
}

void DropDownPanel::LoadMotion(FieldReader& f) {
    f.Get("dropSpeed", dropSpeed);
    f.Get("settingMask", settingMask);
}

}  // namespace gq
