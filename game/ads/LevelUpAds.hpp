#pragma once
// The doors between levels: LevelUpAds (play scene) stands behind the continue button of the
// level-complete panel, StartBtnAds (menu) behind the start button of the level intro. Each
// may show a rewarded interstitial before its scene change; the change is the ad's reward, and
// it happens at once when ads are off or no ad can be shown. Each loads its one ad when it
// starts, whether or not ads are on; the ad is released with the controller's scene.
#include <memory>

#include "engine/Component.hpp"
#include "engine/ObjectRef.hpp"

namespace gq {

class RewardedInterstitialAd;

class LevelUpAds : public Component {
public:
    std::shared_ptr<RewardedInterstitialAd> rewardedInterstitialAd;  // the loaded ad; empty until a load succeeds
    bool isShowAds = false;  // ads are on for this platform (checkShowAds, before every decision)
    ObjectRef soundObj;      // the music object
    ObjectRef adMask;        // cover shown while the ad is being opened and shown

    void Start() override;
    void Load(FieldReader& f) override;
    void LoadAd();
    void DestroyAd();  // "Destroying rewarded interstitial ad."
    void RegisterEventHandlers(RewardedInterstitialAd& ad);
    // The continue press: through the ad when one can be shown, else straight to the next level.
    void ShowAds();
    // Copies this platform's remote ad switch into isShowAds (the editor on macOS reads iOS's);
    // logs "####### @@@@2  " and the flag.
    void checkShowAds();
    void PauseMusic();
    void ResumeMusic();  // offered; the ad flow does not call it
    void ShowRewardedInterstitialAd();

private:
    void GoOn();
};

class StartBtnAds : public Component {
public:
    std::shared_ptr<RewardedInterstitialAd> rewardedInterstitialAd;  // the loaded ad; empty until a load succeeds
    ObjectRef bg;            // the menu's music object
    bool isShowAds = false;  // ads are on for this platform (checkShowAds, before every decision)
    ObjectRef adMask;        // cover shown while the ad is being opened and shown

    void Start() override;
    void Load(FieldReader& f) override;
    void LoadAd();
    void DestroyAd();  // "Destroying rewarded interstitial ad."
    void RegisterEventHandlers(RewardedInterstitialAd& ad);
    // The start press: through the ad when one can be shown (never for the first theme), else
    // straight into the theme.
    void ShowAds();
    // Copies this platform's remote ad switch into isShowAds (the editor on macOS reads iOS's).
    void checkShowAds();
    void PauseMusic();
    void ShowRewardedInterstitialAd();

private:
    void GoOn();
};

}  // namespace gq
