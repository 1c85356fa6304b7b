#include "game/menu/MaskCtrl.hpp"

#include "engine/FieldReader.hpp"
#include "engine/GameObject.hpp"
#include "engine/Time.hpp"
#include "engine/Ui.hpp"
#include "game/menu/AdHandOver.hpp"
#include "game/menu/LevelFlow.hpp"
#include "game/menu/PanelFade.hpp"
#include "game/menu/Shake.hpp"
#include "game/state/Constants.hpp"
#include "game/state/StaticClass.hpp"

namespace gq {

namespace {
template <class T> T* Part(ObjectRef ref) {
    GameObject* o = ref.Get();
    return o ? o->GetComponent<T>() : nullptr;
}
}  // namespace

void MaskCtrl::Start() {
    // The panel is never hidden again (the scene change takes it away), so neither is its shield.
    if (GameObject* b = blocker.Get()) b->SetActive(true);
    int theme = StaticClass::currentScene;
    Text* titleText = Part<Text>(title);
    Text* descText = Part<Text>(desc);
    // Only a theme button opens the panel, so the index names a theme; an index outside the
    // catalogue leaves the laid-out texts rather than reading past its lists.
    if (theme >= 0 && theme < int(Constants::menuTitle.size()) && theme < int(Constants::menuDesc.size())) {
        if (titleText) titleText->text = Constants::menuTitle[std::size_t(theme)];
        if (descText) descText->text = Constants::menuDesc[std::size_t(theme)];
    }
    if (Image* bg = gameObject->GetComponent<Image>()) panelColor = bg->color;
    if (titleText) textColor = titleText->color;
    opacity = 1.5f;
    if (theme == 0)
        if (Image* start = Part<Image>(startBtn)) start->SetSprite("Textures/button/start_btn");
}

void MaskCtrl::Update() {
    count += Time::deltaTime;
    if (count >= interval) {
        count = 0;
        StartSequence("Shake", Shake(startBtn));
    }
    if (!isShowPanel) return;
    Image* bg = gameObject->GetComponent<Image>();
    float a = bg ? bg->color.a : panelColor.a;
    isShowPanel = PanelFadeInStep(a, panelColor, textColor, opacity);
    ApplyColors();
}

void MaskCtrl::ApplyColors() {
    if (Image* bg = gameObject->GetComponent<Image>()) bg->color = panelColor;
    if (Image* start = Part<Image>(startBtn)) start->color = panelColor;
    if (Text* t = Part<Text>(title)) t->color = textColor;
    if (Text* d = Part<Text>(desc)) d->color = textColor;
}

void MaskCtrl::ShowAds() {
    if (!HandToAdController(StartBtnAds, "StartBtnAds")) LevelFlow::ClickStartBtn();
}

void MaskCtrl::Load(FieldReader& f) {
    f.Get("title", title);
    f.Get("desc", desc);
    f.Get("startBtn", startBtn);
    f.Get("StartBtnAds", StartBtnAds);
    f.Get("blocker", blocker);
    f.Get("count", count);
    f.Get("interval", interval);
}

}  // namespace gq
