#include "game/hints/HintBtn.hpp"

#include "engine/Camera.hpp"
#include "engine/FieldReader.hpp"
#include "engine/GameObject.hpp"
#include "engine/Log.hpp"
#include "engine/PrefStore.hpp"
#include "engine/Ui.hpp"
#include "engine/World.hpp"
#include "game/GameSettings.hpp"
#include "game/ads/AdSupport.hpp"
#include "game/camera/PanZoom.hpp"
#include "game/play/SearchingItemList.hpp"
#include "game/remote/RemoteConfig.hpp"
#include "game/state/Constants.hpp"
#include "game/state/PrefKeys.hpp"

namespace gq {

std::string HintBtn::CountLabel(int hunts) { return hunts <= 0 ? "+" : std::to_string(hunts); }

void HintBtn::Start() {
    RequestAndLoadRewardedAd();
    GameObject* ctrl = SearchingItemListObj.Get();
    searchingItemList = ctrl ? ctrl->GetComponent<SearchingItemList>() : nullptr;
    ShowCount();
    // Every level start fetches the configuration here, whatever is already known.
    StartSequence("MakeRequests", RemoteConfig::MakeRequests([this](const AdsValue& ads) { OnAdsConfig(ads); }));
}

void HintBtn::OnAdsConfig(const AdsValue&) { checkShowAds(); }

void HintBtn::checkShowAds() {
    CopyPlatformAdSwitch(isShowAds, EditorReads::Android);
    Log::Info("####### @@@@3  " + FlagText(isShowAds));
}

AdRequest HintBtn::CreateAdRequest() const {
    AdRequest request;
    request.keywords.push_back(GameSettings::Current().keywordTag);
    return request;
}

void HintBtn::PauseMusic() { PauseMusicOf(soundObj); }
void HintBtn::ResumeMusic() { ResumeMusicOf(soundObj); }

void HintBtn::ShowCount() {
    GameObject* o = huntText.Get();
    if (Text* t = o ? o->GetComponent<Text>() : nullptr) t->text = CountLabel(Prefs().GetInt(PrefKeys::hunts));
}

void HintBtn::CheckHuntBtn() {
    if (Prefs().GetInt(PrefKeys::hunts) > 0) {
        ClickHintBtn();
        return;
    }
    GameObject* o = freeMagnifierPanel.Get();
    if (FreeMagnifierPanel* panel = o ? o->GetComponent<FreeMagnifierPanel>() : nullptr) panel->StartDropPanel();
}

void HintBtn::ClickHintBtn() {
    World& world = gameObject->GetWorld();
    Camera* mainCam = world.MainCamera();
    const Vec3 c = mainCam ? mainCam->Position() : Vec3{};

    Vec3 target = c;
    for (GameObject* o : world.FindObjectsWithTag("hidden_item")) {
        if (!o->ActiveSelf()) continue;
        Vec3 p = o->Position();
        target = {p.x, p.y, c.z};
        break;
    }

    PrefStore& store = Prefs();
    int hunts = store.GetInt(PrefKeys::hunts);
    if (hunts > 0) {
        store.SetInt(PrefKeys::hunts, hunts - 1);
        ShowCount();
    }

    GameObject* camObj = cam.Get();
    if (PanZoom* pz = camObj ? camObj->GetComponent<PanZoom>() : nullptr) pz->SearchPosition(target);
}

void HintBtn::ShowRewardedAd() {
    checkShowAds();
    if (!isShowAds) {
        ClickHintBtn();
        return;
    }
    SetAdMask(adMask, true);
    isRewared = false;
    GetRewardedAd();
}

void HintBtn::GetRewardedAd() {
    if (!rewardedAd) {
        Log::Info("Rewarded ad is not ready yet.");
        SetAdMask(adMask, false);  // nothing will come up: the mask must not stay over the level
        return;
    }
    // Shown without asking whether it still can be: one that cannot fails to show, and that
    // failure asks for the next ad.
    std::shared_ptr<RewardedAd> ad = rewardedAd;
    ad->Show([this](const Reward&) { isRewared = true; });
}

// The load callback, the reward and the ad's events are addressed to this button's object:
// they run only while it exists and are dropped with its scene.
void HintBtn::RequestAndLoadRewardedAd() {
    Constants::SetUp();
    RewardedAd::Load(Constants::RewardId, CreateAdRequest(), gameObject->Ref(),
                     [this](std::shared_ptr<RewardedAd> ad, const LoadAdError* error) {
                         if (!ad || error) return;
                         OnRewardedAdLoaded(std::move(ad));
                     });
}

void HintBtn::OnRewardedAdLoaded(std::shared_ptr<RewardedAd> ad) {
    // The ad replaced here is released (unless it is still on screen, when the network lets
    // it go as it closes).
    rewardedAd = ad;
    ad->OnAdFullScreenContentOpened = [this] { PauseMusic(); };
    ad->OnAdFullScreenContentClosed = [this] { OnRewardedAdClosed(); };
    ad->OnAdImpressionRecorded = [] {};
    ad->OnAdClicked = [] {};
    // It never came up, so the music was never paused; the mask raised for it comes down.
    ad->OnAdFullScreenContentFailed = [this](const AdError&) {
        RequestAndLoadRewardedAd();
        SetAdMask(adMask, false);
    };
    ad->OnAdPaid = [](const AdValue&) {};
}

void HintBtn::OnRewardedAdClosed() {
    if (isRewared) {
        ClickHintBtn();
        // No interstitial right after a rewarded ad.
        GameObject* ctrl = SearchingItemListObj.Get();
        if (SearchingItemList* level = ctrl ? ctrl->GetComponent<SearchingItemList>() : nullptr) level->AttemptReset();
    }
    ResumeMusic();
    SetAdMask(adMask, false);
    RequestAndLoadRewardedAd();
    isRewared = false;
}

void HintBtn::Load(FieldReader& f) {
    f.Get("cam", cam);
    f.Get("soundObj", soundObj);
    f.Get("SearchingItemListObj", SearchingItemListObj);
    f.Get("freeMagnifierPanel", freeMagnifierPanel);
    f.Get("huntText", huntText);
    f.Get("adMask", adMask);
}

void FreeMagnifierPanel::GetFreeMagnifier() {
    ClickCloseBtn();
    GameObject* o = hintBtn.Get();
    if (HintBtn* btn = o ? o->GetComponent<HintBtn>() : nullptr) btn->ShowRewardedAd();
}

void FreeMagnifierPanel::Load(FieldReader& f) {
    LoadMotion(f);
    f.Get("hintBtn", hintBtn);
}

}  // namespace gq
