#include "game/play/NamePanel.hpp"

#include "engine/FieldReader.hpp"
#include "engine/GameObject.hpp"
#include "engine/SpriteRenderer.hpp"
#include "engine/World.hpp"
#include "game/play/Fade.hpp"

namespace gq {

namespace {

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
    StopSequence("FadeInFadeOut");
    StartSequence("FadeOut", FadeOutAndDestroy(gameObject));
}

void NamePanel::FitNumberToName() {
    SpriteRenderer* name = gameObject->GetComponent<SpriteRenderer>();
    GameObject* number = textObj.Get();
    if (!name || !name->sprite || !number) return;
    // Its centre just inside the pill's rounded end: half the number overlaps the name's edge.
    constexpr float kInset = 0.08f;  // label units
    number->localPosition.x = name->sprite.WorldSize().x * 0.5f - kInset;
}

void NamePanel::Load(FieldReader& f) {
    f.Get("text", text);
    f.Get("textObj", textObj);
}

}  // namespace gq
