/*
 * Runs the label's fades and places the label and its number. Show starts a sequence that ends by
 * destroying the label, and HidePanel stops it in favour of the shared fade-out. FitNumberToName
 * belongs before KeepOnScreen, because the number's position can widen the box being kept on
 * screen, and both do nothing until the name sprite is set.
 */
#include "game/play/NamePanel.hpp"

#include <algorithm>
#include <cmath>

#include "engine/Camera.hpp"
#include "engine/FieldReader.hpp"
#include "engine/GameObject.hpp"
#include "engine/SpriteRenderer.hpp"
#include "engine/World.hpp"
#include "game/play/Fade.hpp"

namespace gq {

namespace {

// The waits add up to about 2.1 s: 21 x 0.01 fading in, 1.5 held, 19 x 0.02 fading out.
Sequence FadeInFadeOut(NamePanel* self) {
    // Single-precision steps: 21 values, 0 to 1.0, stopping when a reaches 1.05.
    for (float a = 0; a <= 1.05f; a += NamePanel::kFadeStep) {
        SetSpriteAlpha(self->gameObject, a);
        co_await Wait{NamePanel::kFadeInWait};
    }
    co_await Wait{NamePanel::kHold};
    for (float a = 1.0f; a >= -0.05f; a -= NamePanel::kFadeStep) {
        if (FadeStepDestroys(self->gameObject, a)) co_return;
        co_await Wait{NamePanel::kFadeOutWait};
    }
}

}  // namespace

void NamePanel::Show() { StartSequence("FadeInFadeOut", FadeInFadeOut(this)); }

void NamePanel::HidePanel() {
    if (gameObject->IsDestroyed()) return;
    // Left running, the show sequence would keep writing alpha against the fade-out. That fade
    // starts from 1.0, so a label still at 0.3 jumps to full first.
    StopSequence("FadeInFadeOut");
    StartSequence("FadeOut", FadeOutAndDestroy(gameObject));
}

void NamePanel::FitNumberToName() {
    SpriteRenderer* name = gameObject->GetComponent<SpriteRenderer>();
    GameObject* number = textObj.Get();
    if (!name || !name->sprite || !number) return;
    // Its centre just inside the pill's rounded end: half the number overlaps the name's edge.
    constexpr float kInset = 0.08f;  // label units
    // The unscaled sprite width fits here because localPosition is in label units: a name 3 wide
    // puts the number at 1.5 - 0.08 = 1.42.
    number->localPosition.x = name->sprite.WorldSize().x * 0.5f - kInset;
}

void NamePanel::KeepOnScreen() {
    const Camera* cam = gameObject->GetWorld().MainCamera();
    SpriteRenderer* name = gameObject->GetComponent<SpriteRenderer>();
    if (!cam || !name || !name->sprite) return;
    Vec3 pos = gameObject->Position();
    Vec3 scale = gameObject->LossyScale();
    // Absolute values keep left below right and bottom below top under a mirrored (negative)
    // scale.
    float sx = std::fabs(scale.x), sy = std::fabs(scale.y);
    Vec2 size = name->sprite.WorldSize();
    float left = pos.x - size.x * 0.5f * sx, right = pos.x + size.x * 0.5f * sx;
    float bottom = pos.y - size.y * 0.5f * sy, top = pos.y + size.y * 0.5f * sy;
    if (GameObject* number = textObj.Get())
        if (SpriteRenderer* sr = number->GetComponent<SpriteRenderer>(); sr && sr->sprite) {
            Vec3 n = number->Position();
            Vec2 ns = sr->sprite.WorldSize();
            Vec3 nsc = number->LossyScale();
            right = std::max(right, n.x + ns.x * 0.5f * std::fabs(nsc.x));
            top = std::max(top, n.y + ns.y * 0.5f * std::fabs(nsc.y));
        }
    // A small margin, so the label does not touch the edge.
    const float margin = 8 / cam->PixelsPerUnit();
    Vec3 c = cam->Position();
    float halfH = cam->orthographicSize, halfW = halfH * cam->Aspect();
    // Gives the shift that brings lo..hi inside the edges, 0 if it fits. With edges -5 and 5 and
    // margin 0.1, a span from 4 to 5.5 moves by 4.9 - 5.5 = -0.6.
    auto nudge = [margin](float lo, float hi, float minEdge, float maxEdge) {
        if (hi - lo > maxEdge - minEdge - 2 * margin) return (minEdge + maxEdge - lo - hi) * 0.5f;  // wider than the screen: centred
        if (lo < minEdge + margin) return minEdge + margin - lo;
        if (hi > maxEdge - margin) return maxEdge - margin - hi;
        return 0.0f;
    };
    float dx = nudge(left, right, c.x - halfW, c.x + halfW);
    float dy = nudge(bottom, top, c.y - halfH, c.y + halfH);
    if (dx != 0 || dy != 0) gameObject->SetPosition({pos.x + dx, pos.y + dy, pos.z});
}

void NamePanel::Load(FieldReader& f) {
    f.Get("text", text);
    f.Get("textObj", textObj);
}

}  // namespace gq
