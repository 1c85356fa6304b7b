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
    // The panel's shield comes up with it; closing the panel takes it down again.
    if (GameObject* b = blocker.Get()) b->SetActive(true);
    if (Image* start = Part<Image>(startBtn)) laidOutStartSprite_ = start->sprite.path;
    FillTexts(StaticClass::currentScene);
    if (Image* bg = gameObject->GetComponent<Image>()) panelColor = bg->color;
    if (Text* titleText = Part<Text>(title)) textColor = titleText->color;
    laidOutPanelAlpha_ = panelColor.a;
    laidOutTextAlpha_ = textColor.a;
    opacity = 1.5f;
}

void MaskCtrl::FillTexts(int theme) {
    shownTheme_ = theme;
    Text* titleText = Part<Text>(title);
    Text* descText = Part<Text>(desc);
    // Only a theme button opens the panel, so the index names a theme; an index outside the
    // catalogue leaves the laid-out texts rather than reading past its lists.
    if (theme >= 0 && theme < int(Constants::menuTitle.size()) && theme < int(Constants::menuDesc.size())) {
        if (titleText) titleText->text = Constants::menuTitle[std::size_t(theme)];
        if (descText) descText->text = Constants::menuDesc[std::size_t(theme)];
    }
    if (Image* start = Part<Image>(startBtn)) {
        if (theme == 0) start->SetSprite("Textures/button/start_btn");
        else if (start->sprite.path != laidOutStartSprite_ && !laidOutStartSprite_.empty()) start->SetSprite(laidOutStartSprite_);
    }
}

void MaskCtrl::ClickCloseBtn() {
    // Back to the menu as it was before the theme was chosen: panel and shield away, the
    // colours at their laid-out alpha (so the next opening fades in again), the start button upright.
    isShowPanel = false;
    panelColor.a = laidOutPanelAlpha_;
    textColor.a = laidOutTextAlpha_;
    ApplyColors();
    StopSequence("Shake");
    if (GameObject* b = startBtn.Get()) b->SetEulerAngles({0, 0, 0});
    count = 1;
    if (GameObject* b = blocker.Get()) b->SetActive(false);
    gameObject->SetActive(false);
}

void MaskCtrl::Update() {
    // Opened again after a close: the shield comes back, and the texts follow the theme chosen.
    if (GameObject* b = blocker.Get(); b && !b->ActiveSelf()) b->SetActive(true);
    if (shownTheme_ != StaticClass::currentScene) FillTexts(StaticClass::currentScene);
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
    if (Image* close = Part<Image>(closeBtn)) close->color = panelColor;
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
    f.Get("closeBtn", closeBtn);
    f.Get("count", count);
    f.Get("interval", interval);
}

}  // namespace gq
