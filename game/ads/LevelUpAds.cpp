#include "game/ads/LevelUpAds.hpp"

#include <functional>

#include "engine/Ads.hpp"
#include "engine/FieldReader.hpp"
#include "engine/GameObject.hpp"
#include "engine/Log.hpp"
#include "game/ads/AdSupport.hpp"
#include "game/menu/LevelFlow.hpp"
#include "game/state/Constants.hpp"
#include "game/state/StaticClass.hpp"

namespace gq {

// What the two doors share. Their ad's callbacks and events are addressed to the door's own
// object, so they run only while the door exists: once the reward has changed the scene, the
// ad's later events (its close above all) are dropped, and the ad is released with the door.
namespace {

template <class Door> void LoadDoorAd(Door& door) {
    if (door.rewardedInterstitialAd) door.DestroyAd();
    Log::Info("Loading rewarded interstitial ad.");
    Constants::SetUp();
    RewardedInterstitialAd::Load(
        Constants::RewardedInterstitialId, AdRequest{}, door.gameObject->Ref(),
        [&door](std::shared_ptr<RewardedInterstitialAd> ad, const LoadAdError* error) {
            if (error) {
                Log::Error("Rewarded interstitial ad failed to load an ad with error : " + error->ToString());
                return;
            }
            if (!ad) {
                Log::Error("Unexpected error: Rewarded interstitial load event fired with null ad and null error.");
                return;
            }
            const ResponseInfo* info = ad->GetResponseInfo();
            Log::Info("Rewarded interstitial ad loaded with response : " + (info ? info->ToString() : std::string()));
            door.rewardedInterstitialAd = ad;
            door.RegisterEventHandlers(*ad);
        });
}

template <class Door> void DestroyDoorAd(Door& door) {
    if (!door.rewardedInterstitialAd) return;
    Log::Info("Destroying rewarded interstitial ad.");
    door.rewardedInterstitialAd->Destroy();
    door.rewardedInterstitialAd.reset();
}

void RegisterDoorHandlers(RewardedInterstitialAd& ad, ObjectRef adMask, std::function<void()> pauseMusic,
                          std::function<void()> goOn) {
    ad.OnAdPaid = [](const AdValue&) {};
    ad.OnAdImpressionRecorded = [] {};
    ad.OnAdClicked = [] { Log::Info("Rewarded interstitial ad was clicked."); };
    ad.OnAdFullScreenContentOpened = [pauseMusic] {
        pauseMusic();
        Log::Info("Rewarded interstitial ad full screen content opened.");
    };
    // Closed without the reward: the player stays where the door stands (the level not
    // advanced, the intro still up), the music still paused.
    ad.OnAdFullScreenContentClosed = [adMask] { SetAdMask(adMask, false); };
    // The ad never came up: the player goes on as when no ad could be shown, rather than
    // being left behind the mask.
    ad.OnAdFullScreenContentFailed = [adMask, goOn](const AdError&) {
        SetAdMask(adMask, false);
        goOn();
    };
}

// Shows the door's ad when it can, with the scene change as its reward; goes on at once otherwise.
void ShowDoorAd(const std::shared_ptr<RewardedInterstitialAd>& held, const std::function<void()>& goOn) {
    std::shared_ptr<RewardedInterstitialAd> ad = held;
    if (ad && ad->CanShowAd()) ad->Show([goOn](const Reward&) { goOn(); });
    else goOn();
}

}  // namespace

// ---------------------------------------------------------------- LevelUpAds

void LevelUpAds::Start() { LoadAd(); }
void LevelUpAds::LoadAd() { LoadDoorAd(*this); }
void LevelUpAds::DestroyAd() { DestroyDoorAd(*this); }

void LevelUpAds::RegisterEventHandlers(RewardedInterstitialAd& ad) {
    RegisterDoorHandlers(ad, adMask, [this] { PauseMusic(); }, [this] { GoOn(); });
}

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

// The reward does not wait for the ad to close: the next level loads while it is on screen.
void LevelUpAds::ShowRewardedInterstitialAd() { ShowDoorAd(rewardedInterstitialAd, [this] { GoOn(); }); }

void LevelUpAds::GoOn() { LevelFlow::ClickNextLevel(); }

void LevelUpAds::Load(FieldReader& f) {
    f.Get("soundObj", soundObj);
    f.Get("adMask", adMask);
}

// ---------------------------------------------------------------- StartBtnAds

void StartBtnAds::Start() { LoadAd(); }
void StartBtnAds::LoadAd() { LoadDoorAd(*this); }
void StartBtnAds::DestroyAd() { DestroyDoorAd(*this); }

void StartBtnAds::RegisterEventHandlers(RewardedInterstitialAd& ad) {
    RegisterDoorHandlers(ad, adMask, [this] { PauseMusic(); }, [this] { GoOn(); });
}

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

void StartBtnAds::ShowRewardedInterstitialAd() { ShowDoorAd(rewardedInterstitialAd, [this] { GoOn(); }); }

void StartBtnAds::GoOn() { LevelFlow::ClickStartBtn(); }

void StartBtnAds::Load(FieldReader& f) {
    f.Get("bg", bg);
    f.Get("adMask", adMask);
}

}  // namespace gq
