#include "game/play/SearchingItemList.hpp"

#include <cmath>
#include <unordered_set>

#include "engine/Ads.hpp"
#include "engine/GameObject.hpp"
#include "engine/Log.hpp"
#include "engine/PrefStore.hpp"
#include "engine/Resources.hpp"
#include "engine/Sequence.hpp"
#include "engine/Time.hpp"
#include "engine/Ui.hpp"
#include "engine/World.hpp"
#include "game/ads/AdSupport.hpp"
#include "game/menu/LevelPanel.hpp"
#include "game/menu/MenuCtrl.hpp"
#include "game/play/HiddenItem.hpp"
#include "game/play/ListItem.hpp"
#include "game/remote/RemoteConfig.hpp"
#include "game/state/Constants.hpp"
#include "game/state/PrefKeys.hpp"
#include "game/state/StaticClass.hpp"

namespace gq {

namespace {
constexpr int kCopiesPerItem = 5;  // every listed item id is hidden five times in the picture
}

void SearchingItemList::Awake() {
    // The level Start will settle on, read the way it reads it (and nothing written).
    std::string key = PrefKeys::StoredLevel(StaticClass::currentScene);
    int stored = Prefs().HasKey(key) ? Prefs().GetInt(key, -1) : 0;
    PrefetchLevel(stored >= 0 && stored <= 2 ? stored : 0, false);
}

void SearchingItemList::PrefetchLevel(int level, bool soon) {
    World& world = gameObject->GetWorld();
    Resources* res = world.Res();
    if (!res) return;
    const Constants::ThemeList* theme = Constants::ThemeListFor(StaticClass::currentScene);
    const Constants::LevelList* items = theme && std::size_t(level) < theme->size() ? &(*theme)[std::size_t(level)]
                                                                                  : Constants::LevelListFor(StaticClass::currentScene, level);
    if (!items) items = &listItems;  // theme 6 brings its own
    std::vector<std::string> paths;
    for (int id : *items) {
        paths.push_back("Textures/hidden_item_icon/hidden_item_icon_" + std::to_string(id));
        paths.push_back("Textures/name_panel/name_panel_" + std::to_string(id));
    }
    for (int d = 1; d <= 5; ++d) paths.push_back("Textures/button/" + std::to_string(d) + "_text");
    if (soon) world.PrefetchSoon(paths);
    else res->Prefetch(paths);
}

namespace {
// The menu's pictures, asked for a while after the game's last level opens: asked for in its
// first frame, their decodes' largest textures (the menu's backdrop alone is 8 MB) were made
// in the frame after the load, beside the level's start steps and, in a window, the world's
// layer drawn whole (19-20 ms in all).
Sequence PrefetchMenuSoon(GameObject* owner) {
    co_await Wait{SearchingItemList::kMenuPrefetchDelay};
    // A few pictures a frame: the menu's forty or so, asked for at once, held up one frame
    // by 2-6 ms (each picture's header read). Its own first, the backdrop among them: its
    // decode is the longest, and the menu's load waits for what is not ready.
    World& world = owner->GetWorld();
    world.PrefetchScene(0);
    world.PrefetchSoon(MenuCtrl::ButtonPictures());
}
}  // namespace

void SearchingItemList::Start() {
    World& world = gameObject->GetWorld();
    checkShowAds();
    // A play scene opened without the menu (from the command line) has no scale worked out
    // yet; the canvas then keeps the scale it was laid out with instead of collapsing to 0.
    if (GameObject* canvasObj = world.Find("Canvas"))
        if (Canvas* canvas = canvasObj->GetComponent<Canvas>())
            if (StaticClass::rate > 0 && std::isfinite(StaticClass::rate)) canvas->scaleFactor = StaticClass::rate;

    if (isShowAds) {
        if (!StaticClass::isShowBanner) RequestBanner();
        InitRound();
        Log::Info("......s.s.s.s.s");
    } else {
        StartRemoteConfigFetch();
    }
    visibleLeft = visibleInit;
    InitLevels();
    // The menu comes after the game's last level. Its pictures decode while that level plays:
    // the level-complete panel alone can be too short a time, where frames run as fast as they
    // can (headless), and the menu would then wait for them. Not in the level's first frames,
    // which have enough to do (see PrefetchMenuSoon).
    if (StaticClass::currentScene >= int(Constants::menuTitle.size()) - 1 && StaticClass::currentLevel >= 2)
        StartSequence("PrefetchMenu", PrefetchMenuSoon(gameObject));
    GetCurrentScene();
    LoadListItems();
    InitHiddenItemList();
    LoadAd();
}

void SearchingItemList::checkShowAds() { CopyPlatformAdSwitch(isShowAds, EditorReads::IOS); }

void SearchingItemList::PauseMusic() { PauseMusicOf(soundObj); }
void SearchingItemList::ResumeMusic() { ResumeMusicOf(soundObj); }

void SearchingItemList::InitRound() {
    if (int* pace = StaticClass::PaceField(StaticClass::currentScene, StaticClass::currentLevel)) round = *pace;
    if (round <= 0) {
        round = 7;
        Log::Info("init7");
    }
}

void SearchingItemList::InitLevels() {
    PrefStore& store = Prefs();
    std::string key = PrefKeys::StoredLevel(StaticClass::currentScene);
    if (store.HasKey(key)) {
        // Anything but 0, 1 or 2 under the key (a text reads as -1 here) would pick a level
        // the catalogue does not have: such a theme starts again at its first level.
        int stored = store.GetInt(key, -1);
        if (stored >= 0 && stored <= 2) {
            StaticClass::currentLevel = stored;
        } else {
            Log::Error("stored level under \"" + key + "\" is not 0, 1 or 2; the theme restarts at level 0");
            StaticClass::currentLevel = 0;
            store.SetInt(key, 0);
        }
    } else {
        StaticClass::currentLevel = 0;
        store.SetInt(key, 0);
    }
    Constants::FillThemeLists();
    if (GameObject* c = clouds.Get()) c->SetActive(StaticClass::currentLevel < 1);
}

void SearchingItemList::GetCurrentScene() {
    const Constants::ThemeList* theme = Constants::ThemeListFor(StaticClass::currentScene);
    if (!theme) {
        Log::Info("Incorrect intelligence level.");
        return;
    }
    std::size_t level = std::size_t(StaticClass::currentLevel);
    if (level < theme->size()) listItems = (*theme)[level];
}

void SearchingItemList::LoadListItems() {
    World& world = gameObject->GetWorld();
    int n = int(listItems.size());
    hiddenItemList.assign(std::size_t(kCopiesPerItem * n), ObjectRef{});
    int perRow = entriesPerRow > 0 ? entriesPerRow : n;
    int rows = perRow > 0 ? (n + perRow - 1) / perRow : 0;
    for (int i = 0; i < n; ++i) {
        GameObject* entry = world.Instantiate(listItemPrefab, gameObject);
        if (!entry) {
            Log::Error("item bar: no list entry template");
            return;
        }
        ListItem* item = entry->GetComponent<ListItem>();
        if (item) item->id = listItems[std::size_t(i)];
        GameObject* iconObj = entry->FindChild("Icon");
        Image* icon = iconObj ? iconObj->GetComponent<Image>() : nullptr;
        if (!icon) icon = entry->GetComponent<Image>();
        if (icon) icon->SetSprite("Textures/hidden_item_icon/hidden_item_icon_" + std::to_string(listItems[std::size_t(i)]));

        int row = i / perRow, col = i % perRow;
        int inRow = std::min(perRow, n - row * perRow);
        entry->localPosition = {(float(col) - float(inRow - 1) * 0.5f) * entrySpacing.x,
                                (float(rows - 1) * 0.5f - float(row)) * entrySpacing.y, 0};
    }
}

void SearchingItemList::InitHiddenItemList() {
    World& world = gameObject->GetWorld();
    const int n = int(listItems.size());
    const int slots = int(hiddenItemList.size());
    std::vector<GameObject*> found = world.FindObjectsWithTag("hidden_item");

    for (GameObject* o : found) {
        HiddenItem* item = o->GetComponent<HiddenItem>();
        bool listed = false;
        for (int id : listItems)
            if (item && id == item->id) {
                item->searchingItemList = this;
                item->controllerObj_ = gameObject->Ref();
                listed = true;
            }
        if (!listed) o->SetActive(false);
    }

    for (GameObject* o : found) {
        HiddenItem* item = o->GetComponent<HiddenItem>();
        if (!item || !o->ActiveSelf()) continue;
        bool placed = false;
        for (int j = 0; j < n; ++j) {
            if (listItems[std::size_t(j)] != item->id) continue;
            int k = j;
            while (k < slots && hiddenItemList[std::size_t(k)]) k += n;
            if (k < slots) {
                hiddenItemList[std::size_t(k)] = o->Ref();
                placed = true;
            }
        }
        // The table has room for five of each item: a sixth could never be counted, so it
        // stays out of the level like an unlisted object.
        if (!placed) {
            Log::Error("hidden object \"" + o->name + "\": more than five of item " + std::to_string(item->id) +
                       " in the picture; left out of this level");
            o->SetActive(false);
        }
    }

    PrefStore& store = Prefs();
    std::string key = PrefKeys::FoundItems(StaticClass::currentScene, StaticClass::currentLevel);
    if (store.HasKey(key)) {
        // Empty parts (the trailing comma, or a find of an object without a name) never match:
        // an unnamed object cannot be told from any other.
        std::unordered_set<std::string> names;
        std::string record = store.GetString(key);
        std::size_t begin = 0;
        while (begin <= record.size()) {
            std::size_t comma = record.find(',', begin);
            if (comma == std::string::npos) comma = record.size();
            if (comma > begin) names.insert(record.substr(begin, comma - begin));
            begin = comma + 1;
        }
        std::vector<GameObject*> entries = world.FindObjectsWithTag("list_item");
        for (ObjectRef& slot : hiddenItemList) {
            GameObject* o = slot.Get();
            if (!o || names.find(o->name) == names.end()) continue;
            int id = o->GetComponent<HiddenItem>()->id;
            for (GameObject* e : entries)
                if (ListItem* entry = e->GetComponent<ListItem>(); entry && entry->id == id) entry->UpdateText();
            world.Destroy(o);
            slot = {};
            ++count;
        }
    }

    int open = 0;
    windowEnd_ = slots;
    for (int k = 0; k < slots; ++k) {
        GameObject* o = hiddenItemList[std::size_t(k)].Get();
        if (!o) continue;
        ++open;
        if (open > visibleInit) o->SetActive(false);
        else if (open == visibleInit) windowEnd_ = k + 1;
    }
    if (open < visibleInit) visibleLeft = open;
}

void SearchingItemList::Update() {
    if (visibleLeft >= 1 && visibleLeft <= visibleMin) UpdateHiddenItemVisible();

    // A round of 0 (only a scene can set one before the pace arrives) would divide by zero.
    if (count >= 1 && round != 0 && count % round == 0 && !isShowingAds &&
        showAdsCount > showAdsInterval * 0.125f && lastSearchCount < count) {
        isShowingAds = true;
        lastSearchCount = count;
        ShowAds();
    }

    if (!isShowingAds && !isEarnReward) Log::Info("closed");

    if (showAdsCount >= showAdsInterval && !isShowingAds) {
        isShowingAds = true;
        ShowAds();
    } else {
        showAdsCount += Time::deltaTime;
    }

    if (count >= SlotCount() && !isCompleted) CompleteLevel();
}

void SearchingItemList::UpdateHiddenItemVisible() {
    const int slots = SlotCount();
    int target = visibleInit + count < slots ? visibleInit : slots - count;
    int wanted = target - visibleLeft;
    // The window is tracked by its end rather than by count + visibleLeft: the two agree for
    // every record this game writes, but a picture with duplicate names (both copies leave at
    // setup) or missing objects leaves gaps, and walking past empty slots still opens the
    // objects the level needs.
    int opened = 0;
    while (opened < wanted && windowEnd_ < slots) {
        GameObject* o = hiddenItemList[std::size_t(windowEnd_)].Get();
        ++windowEnd_;
        if (!o) continue;
        o->SetActive(true);
        ++opened;
    }
    if (wanted > 0) visibleLeft += opened;
}

void SearchingItemList::CompleteLevel() {
    isCompleted = true;
    // The found-items record stays until the player continues (LevelFlow::ClickNextLevel deletes
    // it with the stored level's step): the stored level rises only there, so a level left from
    // its complete panel by a kill, a quit or home reopens complete and shows the panel again.
    // The next level of this theme plays in a new load of this scene: its pictures decode
    // while the player looks at the level-complete panel.
    // After the game's last level, continue goes back to the menu, whose pictures the play
    // scenes have long since pushed out: they were asked for half a second into that level.
    // At a theme's end continue opens the next theme, whose scene files are read and whose
    // pictures decode meanwhile.
    int lastTheme = int(Constants::menuTitle.size()) - 1;
    if (StaticClass::currentLevel < 2) {
        PrefetchLevel(StaticClass::currentLevel + 1, true);
    } else if (StaticClass::currentScene < lastTheme) {
        gameObject->GetWorld().PrepareScene(StaticClass::currentScene + 2);
        gameObject->GetWorld().PrefetchSceneSoon(StaticClass::currentScene + 2);
    }
    if (GameObject* panel = levelPanel.Get()) {
        panel->SetActive(true);
        if (LevelPanel* lp = panel->GetComponent<LevelPanel>()) lp->isShowPanel = true;
    }
}

void SearchingItemList::AttemptReset() {
    showAdsCount = 0;
    isShowingAds = false;
    isEarnReward = true;
}

void SearchingItemList::ShowAds() {
    if (isShowAds) ShowInterstitialAd();
    else AttemptReset();  // music and mask untouched
}

void SearchingItemList::ShowInterstitialAd() {
    PauseMusic();
    isEarnReward = false;
    if (interstitialAd && interstitialAd->CanShowAd()) {
        SetAdMask(adMask, true);
        interstitialAd->Show();  // the attempt goes on in the ad's events
        return;
    }
    // Still loading, failed to load, or this scene's one interstitial already shown.
    AttemptReset();
    ResumeMusic();
}

void SearchingItemList::RequestBanner() {
    if (!isShowAds) return;
    bannerAd = CreateProcessBanner();
    Log::Info("!!!!!!!! ");
}

void SearchingItemList::StartRemoteConfigFetch() {
    StartSequence("MakeRequests", RemoteConfig::MakeRequests([this](const AdsValue& ads) { OnAdsConfig(ads); }));
}

void SearchingItemList::OnAdsConfig(const AdsValue& ads) {
    RemoteConfig::InitAdsCount(ads);
    InitRound();
    checkShowAds();
    if (!StaticClass::isShowBanner) RequestBanner();
}

void SearchingItemList::LoadAd() {
    if (interstitialAd) DestroyAd();
    Log::Info("Loading interstitial ad.");
    Constants::SetUp();
    // The callback is addressed to this controller's object: it is dropped if the scene has
    // gone by then, and the ad it brought is released with it.
    InterstitialAd::Load(Constants::InterstitialId, AdRequest{}, gameObject->Ref(),
                         [this](std::shared_ptr<InterstitialAd> ad, const LoadAdError* error) {
                             if (error) {
                                 Log::Error("Interstitial ad failed to load an ad with error : " + error->ToString());
                                 return;
                             }
                             if (!ad) {
                                 Log::Error("Unexpected error: Interstitial load event fired with null ad and null error.");
                                 return;
                             }
                             const ResponseInfo* info = ad->GetResponseInfo();
                             Log::Info("Interstitial ad loaded with response : " + (info ? info->ToString() : std::string()));
                             interstitialAd = ad;
                             RegisterEventHandlers(*ad);
                         });
}

void SearchingItemList::DestroyAd() {
    if (!interstitialAd) return;
    Log::Info("Destroying interstitial ad.");
    interstitialAd->Destroy();
    interstitialAd.reset();
}

// The handlers run only while this controller's object exists (the ad's events are addressed
// to it), so `this` is safe in them. The interstitial itself is released with the controller
// when the scene ends.
void SearchingItemList::RegisterEventHandlers(InterstitialAd& ad) {
    ad.OnAdPaid = [](const AdValue&) {};
    ad.OnAdImpressionRecorded = [this] {
        AttemptReset();
        ResumeMusic();
    };
    ad.OnAdClicked = [] { Log::Info("Interstitial ad was clicked."); };
    ad.OnAdFullScreenContentOpened = [this] { PauseMusic(); };
    ad.OnAdFullScreenContentClosed = [this] {
        SetAdMask(adMask, false);
        isShowingAds = false;
        ResumeMusic();
    };
    // The ad never came up: besides restarting the pacing, the mask raised for it comes down
    // and the music paused for it plays again, or the player would be left behind a dark screen.
    ad.OnAdFullScreenContentFailed = [this](const AdError&) {
        AttemptReset();
        SetAdMask(adMask, false);
        ResumeMusic();
    };
}

void SearchingItemList::Load(FieldReader& f) {
    f.Get("listItemPrefab", listItemPrefab);
    f.Get("listItems", listItems);
    f.Get("levelPanel", levelPanel);
    f.Get("clouds", clouds);
    f.Get("searchArea", searchArea);
    f.Get("soundObj", soundObj);
    f.Get("adMask", adMask);
    f.Get("round", round);
    f.Get("visibleMin", visibleMin);
    f.Get("visibleInit", visibleInit);
    f.Get("showAdsInterval", showAdsInterval);
    f.Get("entriesPerRow", entriesPerRow);
    f.Get("entrySpacing", entrySpacing);
}

}  // namespace gq
