#pragma once
// What the game's ad-using components share: which remote switch the running platform reads,
// the music pause and resume around full-screen ads, the ad mask, the SDK start of the menu
// and the one banner of the process.
#include <memory>
#include <string>

#include "engine/Ads.hpp"
#include "engine/ObjectRef.hpp"

namespace gq {

// Which remote switch a development run in the editor on macOS reads (the hint button reads
// Android's, every other component iOS's).
enum class EditorReads { IOS, Android };

// The remote switch of the running platform: iOS reads `isShowAdsIOS`, Android
// `isShowAdsAndroid`, the editor on macOS the one named; nullptr on any other platform.
const bool* PlatformAdSwitch(EditorReads editor);
// What `checkShowAds` does in every component: copies the platform's switch into `isShowAds`,
// or leaves it as it was on a platform that reads neither.
void CopyPlatformAdSwitch(bool& isShowAds, EditorReads editor);
// "True" or "False", as the ad log lines write a flag.
std::string FlagText(bool flag);

// Pauses the audio source of the music object, or starts it playing again where it paused
// (from the start when it never played). Neither looks at the music setting.
void PauseMusicOf(ObjectRef musicObj);
void ResumeMusicOf(ObjectRef musicObj);
// Activates or deactivates the ad mask object (nothing when it is not set).
void SetAdMask(ObjectRef adMask, bool active);

// The SDK start: the request configuration (child-directed, the test devices "SIMULATOR" and
// the configured one) and the initialisation, whose completion does nothing.
void StartAdsSdk(ObjectRef owner);
// Creates the banner view for `BannerId`, standard size, at the bottom, starts its load with an
// empty request, and makes it the banner of the process (isShowBanner, bannerAd).
std::shared_ptr<BannerView> CreateProcessBanner();

}  // namespace gq
