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
#include "game/state/PrefKeys.hpp"

namespace gq {

std::string HintBtn::CountLabel(int hunts) { return hunts <= 0 ? "+" : std::to_string(hunts); }

void HintBtn::Start() {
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
    // Until the rewarded ad runs here, the offer is kept only as with ads switched off.
    if (!isShowAds) {
        ClickHintBtn();
        return;
    }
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
