#pragma once
// The configuration values of the game: read from the settings file at start-up, before
// anything else runs, and fixed for the rest of the process.
#include <string>

namespace gq {

struct GameSettings {
    std::string remoteHost = "config.glimmerquest.invalid";  // host of the remote ad configuration file (HTTPS)
    std::string caFile;                  // extra CA bundle to trust for HTTPS (tests); system CAs always apply
    std::string platform;                // platform to behave as: android, ios, editor-macos; empty: the real one
    std::string bannerId = "test-banner";                          // ad unit of the banner
    std::string rewardId = "test-rewarded";                        // ad unit of the free-magnifier rewarded ad
    std::string rewardedInterstitialId = "test-rewarded-interstitial";  // ad unit between levels
    std::string interstitialId = "test-interstitial";              // ad unit during play
    std::string testDeviceId = "5D0E3B8F21A94C76E0B2D4F6A8C1E397";  // device served test ads (32 upper-case hex digits)
    std::string keywordTag = "game";                               // keyword of the rewarded ad request
    int pictureBudgetMb = 48;  // MiB of picture pixels kept in memory (the running scene's are kept whatever they take)

    // The settings of the running game (set once by the app or a test host).
    static GameSettings& Current();
};

}  // namespace gq
