#include "game/ads/LevelUpAds.hpp"

#include "engine/Ads.hpp"
#include "engine/FieldReader.hpp"
#include "engine/GameObject.hpp"
#include "engine/Log.hpp"
#include "game/ads/AdSupport.hpp"
#include "game/menu/LevelFlow.hpp"
#include "game/state/StaticClass.hpp"

namespace gq {

// ---------------------------------------------------------------- LevelUpAds

void LevelUpAds::ShowAds() {
    checkShowAds();
    if (!isShowAds) {
        GoOn();
        return;
    }
    PauseMusic();
    SetAdMask(adMask, true);
    ShowRewardedInterstitialAd();
}

void LevelUpAds::checkShowAds() {
    CopyPlatformAdSwitch(isShowAds, EditorReads::IOS);
    Log::Info("####### @@@@2  " + FlagText(isShowAds));
}

void LevelUpAds::PauseMusic() { PauseMusicOf(soundObj); }
void LevelUpAds::ResumeMusic() { ResumeMusicOf(soundObj); }

// The ad's reward is the scene change, which runs while the ad may still be on screen: its later
// events are addressed to this controller's object and are dropped with the old scene.
void LevelUpAds::ShowRewardedInterstitialAd() {
    std::shared_ptr<RewardedInterstitialAd> ad = rewardedInterstitialAd;
    if (ad && ad->CanShowAd()) ad->Show([this](const Reward&) { GoOn(); });
    else GoOn();
}

void LevelUpAds::GoOn() { LevelFlow::ClickNextLevel(); }

void LevelUpAds::Load(FieldReader& f) {
    f.Get("soundObj", soundObj);
    f.Get("adMask", adMask);
}

// ---------------------------------------------------------------- StartBtnAds

void StartBtnAds::ShowAds() {
    checkShowAds();
    // The first theme never shows this ad, whatever the configuration.
    if (!isShowAds || StaticClass::currentScene <= 0) {
        GoOn();
        return;
    }
    PauseMusic();
    SetAdMask(adMask, true);
    ShowRewardedInterstitialAd();
}

void StartBtnAds::checkShowAds() { CopyPlatformAdSwitch(isShowAds, EditorReads::IOS); }

void StartBtnAds::PauseMusic() { PauseMusicOf(bg); }

void StartBtnAds::ShowRewardedInterstitialAd() {
    std::shared_ptr<RewardedInterstitialAd> ad = rewardedInterstitialAd;
    if (ad && ad->CanShowAd()) ad->Show([this](const Reward&) { GoOn(); });
    else GoOn();
}

void StartBtnAds::GoOn() { LevelFlow::ClickStartBtn(); }

void StartBtnAds::Load(FieldReader& f) {
    f.Get("bg", bg);
    f.Get("adMask", adMask);
}

}  // namespace gq
