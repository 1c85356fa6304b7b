/*
 * Runs the level-complete panel's two fades. Start takes the laid-out colours as working copies
 * and gives the button its way back to this panel. Update moves the working alphas, and
 * ApplyColors writes them to the background, button and message.
 */
#include "game/menu/LevelPanel.hpp"

#include "engine/FieldReader.hpp"
#include "engine/GameObject.hpp"
#include "engine/Time.hpp"
#include "engine/Ui.hpp"
#include "game/menu/LevelBtn.hpp"
#include "game/menu/PanelFade.hpp"

namespace gq {

void LevelPanel::Start() {
    if (Image* bg = gameObject->GetComponent<Image>()) panelColor = bg->color;
    GameObject* textObj = text.Get();
    if (Text* t = textObj ? textObj->GetComponent<Text>() : nullptr) textColor = t->color;
    GameObject* btnObj = btn.Get();
    // LevelBtn's own Load does not read this reference; until it is set, a press cannot start the
    // fade-out.
    if (LevelBtn* b = btnObj ? btnObj->GetComponent<LevelBtn>() : nullptr) b->levelPanel = gameObject->Ref();
    opacity = 1.5f;
}

float LevelPanel::BackgroundAlpha() const {
    Image* bg = gameObject->GetComponent<Image>();
    // Without a background image the working alpha stands in, so the fades can still reach their
    // end.
    return bg ? bg->color.a : panelColor.a;
}

void LevelPanel::Update() {
    // Fade in first, then out: continue pressed during the fade-in makes the two cancel.
    if (isShowPanel) {
        isShowPanel = PanelFadeInStep(BackgroundAlpha(), panelColor, textColor, opacity);
        ApplyColors();
    }
    if (isHidePanel) {
        if (BackgroundAlpha() > 0.05f) {
            // At opacity 1.5 a 0.02 s frame takes off 0.03, so fading from 1 to the 0.05 limit
            // needs about 32 frames.
            float x = panelColor.a - opacity * Time::deltaTime;
            panelColor.a = x;
            textColor.a = x;
            ApplyColors();
        } else {
            panelColor.a = 0;
            textColor.a = 0;
            ApplyColors();
            // Cleared before switching off, so a later activation does not carry on fading out.
            isHidePanel = false;
            gameObject->SetActive(false);
        }
    }
}

void LevelPanel::ApplyColors() {
    if (Image* bg = gameObject->GetComponent<Image>()) bg->color = panelColor;
    GameObject* btnObj = btn.Get();
    if (Image* b = btnObj ? btnObj->GetComponent<Image>() : nullptr) b->color = panelColor;
    GameObject* textObj = text.Get();
    if (Text* t = textObj ? textObj->GetComponent<Text>() : nullptr) t->color = textColor;
}

void LevelPanel::Load(FieldReader& f) {
    f.Get("text", text);
    f.Get("btn", btn);
    f.Get("isShowPanel", isShowPanel);
}

}  // namespace gq
