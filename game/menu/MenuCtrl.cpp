#include "game/menu/MenuCtrl.hpp"

#include <string>

#include "engine/GameObject.hpp"
#include "engine/Log.hpp"
#include "engine/Math.hpp"
#include "engine/PrefStore.hpp"
#include "engine/Ui.hpp"
#include "engine/World.hpp"
#include "game/ads/AdSupport.hpp"
#include "game/menu/LevelFlow.hpp"
#include "game/menu/MenuBtn.hpp"
#include "game/state/Constants.hpp"
#include "game/remote/RemoteConfig.hpp"
#include "game/state/StaticClass.hpp"

namespace gq {
namespace {

constexpr const char* kComingSoon = "Textures/menu/coming_soon_btn";
std::string TitlePicture(int theme) { return "Textures/menu/menu_title_" + std::to_string(theme); }
std::string CardPicture(int theme) {
    return (LevelFlow::IsUnlocked(theme) ? "Textures/menu/menu_item_" : "Textures/menu/menu_item_lock_") +
           std::to_string(theme);
}

}  // namespace

void MenuCtrl::Start() {
    StartAdsSdk();
    checkShowAds();
    if (!isShowAds) StartConfigurationFetch();
    else if (!StaticClass::isShowBanner) RequestBanner();

    InitScreenScale();
    // The first run's keys land together: a kill cannot leave a store with only some of them.
    Prefs().WriteTogether([this] {
        InitSceneLock();
        // A new player starts with three magnifiers.
        if (!Prefs().HasKey("hunts")) Prefs().SetInt("hunts", 3);
    });
    if (!StaticClass::isNotLaunchApp) {
        Log::Info(std::to_string(Prefs().GetInt("hunts")));
        StaticClass::isNotLaunchApp = true;
    }
}

void MenuCtrl::StartAdsSdk() { gq::StartAdsSdk(gameObject->Ref()); }

void MenuCtrl::checkShowAds() {
    CopyPlatformAdSwitch(isShowAds, EditorReads::IOS);
    Log::Info("####### @@@@1  " + FlagText(isShowAds));
}

void MenuCtrl::StartConfigurationFetch() {
    StartSequence("MakeRequests", RemoteConfig::MakeRequests([this](const AdsValue& ads) { OnAdsConfig(ads); }));
}

void MenuCtrl::OnAdsConfig(const AdsValue& ads) {
    RemoteConfig::InitAdsCount(ads);
    checkShowAds();
    if (!StaticClass::isShowBanner) RequestBanner();
}

void MenuCtrl::RequestBanner() {
    if (!isShowAds) return;
    bannerAd = CreateProcessBanner();
    Log::Info("%%%%% ");
}

float MenuCtrl::ScreenScaleFor(float titleHeight, float screenHeight, float initRate) {
    float share = titleHeight / screenHeight;
    return share > 0.2f ? initRate / share : 1.0f;
}

void MenuCtrl::InitScreenScale() {
    GameObject* t = title.Get();
    RectTransform* rect = t ? t->GetComponent<RectTransform>() : nullptr;
    float h = rect ? rect->size.y : 0.0f;
    float r = ScreenScaleFor(h, float(kScreenHeight), initRate);
    // A tall title always sets the canvas, even when its factor happens to come out at 1.
    if (h / float(kScreenHeight) > 0.2f) {
        GameObject* canvasObj = gameObject->GetWorld().Find("Canvas");
        if (Canvas* canvas = canvasObj ? canvasObj->GetComponent<Canvas>() : nullptr) canvas->scaleFactor = r;
    }
    StaticClass::rate = r;
}

void MenuCtrl::InitSceneLock() {
    PrefStore& store = Prefs();
    // Seven keys whatever the catalogue holds. Each is created on its own when it is missing, so
    // a store that lost one of them (a damaged file) gets that key back and keeps every theme the
    // player had unlocked: a stored lock is never lowered.
    for (int t = 0; t <= 6; ++t) {
        std::string key = LevelFlow::LockKey(t);
        int firstRun = t == 0 ? 1 : 0;
        if (!store.HasKey(key)) {
            store.SetInt(key, firstRun);
        } else if (store.GetInt(key, -1) < 0) {
            // Text, a negative number or one beyond 32 bits (all read as -1 here) is no lock the
            // game writes: left alone it would keep the first theme locked for ever.
            Log::Error("theme lock under \"" + key + "\" is not 0 or a positive whole number; set to " +
                       std::to_string(firstRun) + " as on a first run");
            store.SetInt(key, firstRun);
        }
    }
}

void MenuCtrl::InitMenuBtn() {
    World& world = gameObject->GetWorld();
    int themes = int(Constants::menuTitle.size());
    for (int i = 0;; ++i) {
        GameObject* copy = world.Instantiate(menuMapPrefab, gameObject);
        MenuBtn* btn = copy ? copy->GetComponent<MenuBtn>() : nullptr;
        if (!btn) {
            Log::Error("MenuCtrl: the theme button template has no MenuBtn");
            return;
        }
        GameObject* titleChild = copy->Children().empty() ? nullptr : copy->Children().front();
        Image* image = copy->GetComponent<Image>();
        if (i >= themes) {
            // The extra last button: inert, no title; index and mask stay as the template had them.
            btn->isEnable = false;
            if (image) image->SetSprite(kComingSoon);
            if (titleChild) titleChild->SetActive(false);
            return;
        }
        btn->index = i;
        btn->mask = mask;
        if (Image* titleImage = titleChild ? titleChild->GetComponent<Image>() : nullptr) {
            titleImage->SetSprite(TitlePicture(i));
            if (RectTransform* r = titleChild->GetComponent<RectTransform>(); r && titleImage->sprite)
                r->size = {float(titleImage->sprite.texture.width), float(titleImage->sprite.texture.height)};
        }
        if (image) image->SetSprite(CardPicture(i));
    }
}

std::vector<std::string> MenuCtrl::ButtonPictures() {
    std::vector<std::string> paths;
    for (int i = 0; i < int(Constants::menuTitle.size()); ++i) {
        paths.push_back(CardPicture(i));
        paths.push_back(TitlePicture(i));
    }
    paths.push_back(kComingSoon);
    return paths;
}

void MenuCtrl::Load(FieldReader& f) {
    f.Get("menuMapPrefab", menuMapPrefab);
    f.Get("mask", mask);
    f.Get("title", title);
    f.Get("initRate", initRate);
}

}  // namespace gq
