#pragma once
// The magnifier hint of a play scene. A press spends one stored magnifier ("hunts") and jumps
// the camera, fully zoomed in, onto the first hidden object still in the picture; with none
// left it drops the free-magnifier panel, whose offer gives one hint for watching a rewarded
// ad. The count label shows the magnifiers held, or "+" when none is left.
#include <memory>
#include <string>

#include "engine/Ads.hpp"
#include "engine/Component.hpp"
#include "engine/ObjectRef.hpp"
#include "game/ui/DropDownPanel.hpp"

namespace gq {

class SearchingItemList;
struct AdsValue;

class HintBtn : public Component {
public:
    ObjectRef cam;                    // the object carrying the camera's PanZoom
    std::shared_ptr<RewardedAd> rewardedAd;  // the last rewarded ad that loaded; released when replaced
    bool isShowAds = false;           // ads are on for this platform
    ObjectRef soundObj;               // the object carrying the music source (paused under an ad)
    ObjectRef SearchingItemListObj;   // the object carrying the level controller
    SearchingItemList* searchingItemList = nullptr;  // taken from SearchingItemListObj at start
    ObjectRef freeMagnifierPanel;     // the panel that drops when no magnifier is left
    ObjectRef huntText;               // the Text showing the count
    ObjectRef adMask;                 // shown while an ad loads or shows
    bool isRewared = false;           // a reward was earned during the ad now shown

    void Start() override;
    void Load(FieldReader& f) override;

    // The hint button's press.
    void CheckHuntBtn();
    // Spends a magnifier if one is held and focuses the camera on a hidden object.
    void ClickHintBtn();
    // The free-magnifier offer taken: with ads off the hint comes at once; with ads on the
    // rewarded ad plays and, if it was watched to its reward, the hint comes when it closes.
    void ShowRewardedAd();
    // Asks for the next rewarded ad; the one held stays until a new one has loaded.
    void RequestAndLoadRewardedAd();
    // Shows the held ad, or logs "Rewarded ad is not ready yet." when none has loaded.
    void GetRewardedAd();
    // Copies this platform's remote ad switch into isShowAds (the editor on macOS reads
    // Android's); logs "####### @@@@3  " and the flag.
    void checkShowAds();
    // The rewarded ad's request: the configured keyword tag and nothing else.
    AdRequest CreateAdRequest() const;
    // The music object's source, paused and resumed around the rewarded ad.
    void PauseMusic();
    void ResumeMusic();

    // The label text for a count: the number, or "+" at 0 or below.
    static std::string CountLabel(int hunts);

private:
    void ShowCount();
    // What the hint button's remote configuration fetch does after it has set the switches.
    void OnAdsConfig(const AdsValue& ads);
    void OnRewardedAdLoaded(std::shared_ptr<RewardedAd> ad);
    void OnRewardedAdClosed();
};

// The panel offering a free magnifier for a rewarded ad. It drops like the settings panel.
class FreeMagnifierPanel : public DropDownPanel {
public:
    ObjectRef hintBtn;  // the object carrying the HintBtn

    void Load(FieldReader& f) override;
    // The watch button: the panel rises at once, then the ad (or the hint) follows.
    void GetFreeMagnifier();
};

}  // namespace gq
