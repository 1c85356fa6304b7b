#pragma once
// The level controller of a play scene, on the item bar's object. At start it settles the
// level, builds the item bar, binds the picture's hidden objects into the slot table,
// reapplies the stored finds and opens a window of `visibleInit` objects. Every frame it
// refills the window, paces interstitials and completes the level on the last find.
//
// The slot table holds five rows of N slots (N listed item ids): slot r * N + j is the
// (r + 1)-th hidden object of item listItems[j], so every first copy comes into view before
// any second copy.
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/FieldReader.hpp"
#include "engine/Math.hpp"
#include "engine/ObjectRef.hpp"

namespace gq {

class BannerView;
class InterstitialAd;
struct AdsValue;
class RewardedInterstitialAd;

class SearchingItemList final : public Component {
public:
    // Seconds after the game's last level opens that the menu (which comes after it) has its
    // pictures asked for.
    static constexpr float kMenuPrefetchDelay = 0.5f;

    Template listItemPrefab;                 // template of one item bar entry
    std::vector<int> listItems;              // the level's item ids; the scene's own list for theme 6
    std::vector<ObjectRef> hiddenItemList;   // the slot table; an empty or dead ref is an empty slot
    ObjectRef levelPanel;                    // the level-complete panel
    ObjectRef clouds;                        // decoration shown on a theme's first level only
    ObjectRef searchArea;                    // the picture's searchable rectangle (read by the camera)
    ObjectRef soundObj;                      // the background music, paused around interstitials
    std::shared_ptr<BannerView> bannerAd;    // banner created by this controller (advertising)
    std::shared_ptr<InterstitialAd> interstitialAd;  // the interstitial of this level (advertising)
    ObjectRef adMask;                        // cover shown while an interstitial is on screen
    int count = 0;                           // objects found in this level, stored finds included
    int visibleLeft = 0;                     // unfound objects in the visible window
    int round = 7;                           // finds between find-paced interstitials
    int visibleMin = 5;                      // refill when this many or fewer are left in the window
    int visibleInit = 15;                    // size of the visible window
    std::shared_ptr<RewardedInterstitialAd> rewardedInterstitialAd;  // not used by the controller
    bool isShowAds = false;                  // ads are on for this platform
    bool isShowingAds = false;               // an interstitial attempt is under way
    bool isEarnReward = true;                // false after an interstitial closed without an impression
    float showAdsInterval = 240.0f;          // seconds between time-paced interstitials
    float showAdsCount = 0;                  // seconds since the last attempt reset
    int lastSearchCount = -1;                // `count` at the last find-paced interstitial
    bool isCompleted = false;                // the level has been completed

    // Item bar layout (the engine has no layout group): entries in rows of `entriesPerRow`,
    // centred in the bar, `entrySpacing` canvas units apart.
    int entriesPerRow = 5;
    Vec2 entrySpacing{206, 270};

    // Starts decoding the pictures the level will show (bar icons, name labels, find numbers)
    // while the scene loads, so that no frame of play waits for one.
    void Awake() override;
    void Start() override;
    void Update() override;
    void Load(FieldReader& f) override;

    // Picks `round` from the pace of the current theme and level (7 when it is 0 or less).
    void InitRound();
    void CompleteLevel();
    // Starts an interstitial or, when none can be shown, ends the attempt at once.
    void ShowAds();
    void ShowInterstitialAd();
    // Loads the level's one interstitial (releasing any held before); called once, at the end
    // of setup, whether or not ads are on.
    void LoadAd();
    // Releases the held interstitial, if any ("Destroying interstitial ad.").
    void DestroyAd();
    // Ends an attempt and restarts the pacing: the clock to 0, no attempt under way, and the
    // last interstitial counted as seen. The hint button runs it after a rewarded ad too.
    void AttemptReset();
    // Copies this platform's remote ad switch into isShowAds (the editor on macOS reads iOS's).
    void checkShowAds();
    // The music object's source, paused and resumed around interstitials.
    void PauseMusic();
    void ResumeMusic();

    // Slots below this index have been opened (their object activated, or found).
    int WindowEnd() const { return windowEnd_; }
    int SlotCount() const { return int(hiddenItemList.size()); }

private:
    void InitLevels();
    void GetCurrentScene();
    void LoadListItems();
    void InitHiddenItemList();
    // Starts decoding a level's bar icons, name labels and find numbers: at once in the load
    // (Awake), or `soon`, a few a frame with their headers read on a thread (a play frame).
    void PrefetchLevel(int level, bool soon);
    void UpdateHiddenItemVisible();
    void RegisterEventHandlers(InterstitialAd& ad);
    // The banner of the process, when ads are on (logs "!!!!!!!! ").
    void RequestBanner();
    // The play scene's remote configuration fetch, started by name as "MakeRequests".
    void StartRemoteConfigFetch();
    void OnAdsConfig(const AdsValue& ads);

    int windowEnd_ = 0;
};

}  // namespace gq
