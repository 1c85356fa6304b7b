#pragma once
// The one record of state that outlives scene loads: which theme and level is being played,
// the remote ad switches and per-level interstitial paces, the interface scale, the banner.
// Nothing here is saved; every field starts at zero, false or empty in a new process, and all
// lasting progress lives in the preference store.
#include <memory>

namespace gq {

class BannerView;  // the ad network's banner, defined by the advertising code

struct StaticClass {
    StaticClass() = delete;

    static inline bool isShowAdsIOS = false;      // ads on for iOS (remote field `Ios`)
    static inline bool isShowAdsAndroid = false;  // ads on for Android (remote field `Android`)
    static inline bool isShowBanner = false;      // the one banner of the process has been requested
    static inline int currentScene = 0;           // theme being introduced or played, 0..6; -1 after the home button
    static inline int currentLevel = 0;           // level within the theme, 0..2
    static inline float rate = 0;                 // interface canvas scale, set by the menu each time it starts

    // Interstitial pace of theme N, level M: finds between two interstitials (0 until the
    // remote configuration arrives). Themes 7..9 are carried for the configuration's sake only.
    static inline int scene0level0 = 0, scene0level1 = 0, scene0level2 = 0;
    static inline int scene1level0 = 0, scene1level1 = 0, scene1level2 = 0;
    static inline int scene2level0 = 0, scene2level1 = 0, scene2level2 = 0;
    static inline int scene3level0 = 0, scene3level1 = 0, scene3level2 = 0;
    static inline int scene4level0 = 0, scene4level1 = 0, scene4level2 = 0;
    static inline int scene5level0 = 0, scene5level1 = 0, scene5level2 = 0;
    static inline int scene6level0 = 0, scene6level1 = 0, scene6level2 = 0;
    static inline int scene7level0 = 0, scene7level1 = 0, scene7level2 = 0;
    static inline int scene8level0 = 0, scene8level1 = 0, scene8level2 = 0;
    static inline int scene9level0 = 0, scene9level1 = 0, scene9level2 = 0;

    static inline std::shared_ptr<BannerView> bannerAd;  // the banner view, kept for the whole process
    static inline bool isNotLaunchApp = false;            // the menu has started once in this process

    static constexpr int kPaceThemes = 10;  // themes that carry a pace field
    static constexpr int kPaceLevels = 3;   // levels per theme
    // The pace field `scene<scene>level<level>`, or nullptr outside 0..9 / 0..2.
    static int* PaceField(int scene, int level);

    // Back to the state of a new process (tests run many "processes" in one).
    static void ResetForTests();
};

}  // namespace gq
