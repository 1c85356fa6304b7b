/*
 * Helpers the ad components share: reading the platform's switch, pausing music, covering the game
 * with a mask, and starting the SDK and banner. They keep no state here; the switches and the
 * banner live in StaticClass. Object references are resolved on each call, so the music and mask
 * helpers do nothing once their object is gone.
 */
#include "game/ads/AdSupport.hpp"

#include "engine/GameObject.hpp"
#include "engine/Time.hpp"
#include "engine/Ui.hpp"
#include "game/GameSettings.hpp"
#include "game/state/Constants.hpp"
#include "game/state/StaticClass.hpp"

namespace gq {

// Returns a pointer to the live flag, not a copy, so null can mean that the platform has no
// switch.
const bool* PlatformAdSwitch(EditorReads editor) {
    switch (Application::platform) {
        case RuntimePlatform::IPhonePlayer: return &StaticClass::isShowAdsIOS;
        case RuntimePlatform::Android: return &StaticClass::isShowAdsAndroid;
        case RuntimePlatform::OSXEditor:
            return editor == EditorReads::Android ? &StaticClass::isShowAdsAndroid : &StaticClass::isShowAdsIOS;
        default: return nullptr;
    }
}

void CopyPlatformAdSwitch(bool& isShowAds, EditorReads editor) {
    if (const bool* flag = PlatformAdSwitch(editor)) isShowAds = *flag;
}

std::string FlagText(bool flag) { return flag ? "True" : "False"; }

namespace {
AudioSource* MusicOf(ObjectRef musicObj) {
    GameObject* o = musicObj.Get();
    return o ? o->GetComponent<AudioSource>() : nullptr;
}
}  // namespace

void PauseMusicOf(ObjectRef musicObj) {
    if (AudioSource* music = MusicOf(musicObj)) music->Pause();
}

void ResumeMusicOf(ObjectRef musicObj) {
    AudioSource* music = MusicOf(musicObj);
    if (!music) return;
    // Voice 0 is taken as never played, so there is no paused position to resume.
    if (music->Voice() == 0) music->Play();
    else music->UnPause();
}

void SetAdMask(ObjectRef adMask, bool active) {
    if (GameObject* mask = adMask.Get()) mask->SetActive(active);
}

void StartAdsSdk(ObjectRef owner) {
    std::vector<std::string> deviceIds{"SIMULATOR", GameSettings::Current().testDeviceId};
    RequestConfiguration config;
    config.tagForChildDirectedTreatment = TagForChildDirectedTreatment::True;
    config.testDeviceIds = deviceIds;
    // Set before initialisation so that the child-directed tag and test devices are in place
    // before the first ad request.
    MobileAds::SetRequestConfiguration(config);
    MobileAds::Initialize(owner, [](const InitializationStatus&) {});
}

std::shared_ptr<BannerView> CreateProcessBanner() {
    Constants::SetUp();
    auto banner = std::make_shared<BannerView>(Constants::BannerId, AdSize::Banner(), AdPosition::Bottom);
    banner->LoadAd(AdRequest{});
    // Set once the load has been requested, without checking its result.
    StaticClass::isShowBanner = true;
    StaticClass::bannerAd = banner;
    return banner;
}

}  // namespace gq
