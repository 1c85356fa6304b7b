// Leaving a level by the home button and coming back through the menu, on the real scenes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/Camera.hpp"
#include "engine/Ui.hpp"
#include "game/camera/PanZoom.hpp"
#include "game/menu/LevelFlow.hpp"
#include "game/menu/MaskCtrl.hpp"
#include "game/play/HiddenItem.hpp"
#include "game/play/SearchingItemList.hpp"
#include "game/state/Constants.hpp"
#include "game/state/StaticClass.hpp"
#include "tests/support/TestHost.hpp"

namespace gq {
namespace {

Vec2 Centre(GameObject* o) {
    Rect r = o->GetComponent<RectTransform>()->ScreenRect();
    return {r.x + r.w / 2, r.y + r.h / 2};
}

class RoadHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        StaticClass::ResetForTests();
        Constants::ResetForTests();
    }
    // Menu -> theme button -> start, as a player does it.
    void EnterFromMenu(int theme) {
        host.LoadScene(0);
        host.Step();
        host.Tap(Centre(host.GetWorld().FindByPath("Canvas/MenuButtons/MenuBtn" + std::to_string(theme))));
        host.Step(60);
        host.Tap(Centre(host.GetWorld().FindByPath("Canvas/Mask/StartBtn")));
        host.Step();
    }
    SearchingItemList* Level() {
        GameObject* bar = host.GetWorld().FindByPath("Canvas/ItemBar");
        return bar ? bar->GetComponent<SearchingItemList>() : nullptr;
    }
    // Brings the first unfound object of the window into view, as the magnifier does, and
    // presses it where it shows above the item bar.
    std::string FindOne() {
        Camera* cam = host.GetWorld().MainCamera();
        PanZoom* pan = cam->gameObject->GetComponent<PanZoom>();
        for (GameObject* o : host.GetWorld().FindObjectsWithTag("hidden_item")) {
            if (o->GetComponent<HiddenItem>()->isFound) continue;
            if (pan) pan->SearchPosition({o->Position().x, o->Position().y, cam->Position().z});
            Vec3 s = cam->WorldToScreenPoint(o->Position());
            if (s.x < 60 || s.x > 1020 || s.y < 700 || s.y > 1700) continue;
            if (host.GetWorld().Raycast({s.x, s.y}, 1e9f) != o) continue;
            std::string name = o->name;
            host.Tap({s.x, s.y});
            return name;
        }
        return "";
    }
    // Runs frames until `atLeast` more pictures are decoded (for at most 10 s), or for 300 ms
    // when it is negative, and gives how many were. Pictures' names are read on a thread, so
    // frames run for a while of the clock, not a count of them.
    int StepWhileDecoding(int atLeast) {
        auto decodes = [&] { return host.GetWorld().Res()->Decodes(); };
        const int before = decodes();
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(atLeast < 0 ? 300 : 10000);
        do {
            host.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < until && (atLeast < 0 || decodes() - before < atLeast));
        return decodes() - before;
    }
    test::TestHost host;
};

TEST_F(RoadHomeTest, HomeDuringALevelKeepsItsFindsAndTheSameLevelReopens) {
    for (int t = 0; t <= 6; ++t) host.Store().SetInt("scene" + std::to_string(t) + "lock", 1);
    host.Store().SetInt("4levels", 1);
    EnterFromMenu(4);
    ASSERT_EQ(host.GetWorld().ActiveSceneIndex(), 5);
    ASSERT_EQ(StaticClass::currentLevel, 1);
    std::string a = FindOne(), b = FindOne();
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(Level()->count, 2);

    host.Tap(Centre(host.GetWorld().FindByPath("Canvas/HomeBtn")));
    EXPECT_EQ(host.GetWorld().ActiveSceneIndex(), 0);
    EXPECT_EQ(StaticClass::currentScene, -1);
    EXPECT_EQ(host.Store().GetInt("4levels"), 1);
    EXPECT_EQ(host.Store().GetString("4-1"), a + "," + b + ",");

    EnterFromMenu(4);
    EXPECT_EQ(StaticClass::currentLevel, 1);
    EXPECT_EQ(Level()->count, 2);
    EXPECT_EQ(host.GetWorld().FindByPath("hidden_items/" + a), nullptr);
}

// A stored level that has gone missing: continue still moves currentLevel on, but the reloaded
// scene, reading no stored level, sets up level 0 again and stores it.
TEST_F(RoadHomeTest, ContinueWithTheStoredLevelMissingReplaysLevelZero) {
    StaticClass::currentScene = 1;
    host.LoadScene(2);
    host.Step();
    host.Store().DeleteKey("1levels");
    SearchingItemList* level = Level();
    level->CompleteLevel();
    host.Step(60);
    GameObject* cont = host.GetWorld().FindByPath("Canvas/levelPanel/ContinueBtn");
    host.Tap(Centre(cont));
    EXPECT_EQ(host.GetWorld().ActiveSceneIndex(), 2);
    host.Step();
    EXPECT_EQ(StaticClass::currentLevel, 0);
    EXPECT_EQ(host.Store().GetInt("1levels", -1), 0);
}

// What comes after a level-complete panel has its pictures asked for while the panel shows, so
// its load decodes nothing: the next level of the theme, and the menu after the game's last level
// (the play scenes before it have pushed the menu's pictures out).
TEST_F(RoadHomeTest, TheSceneAfterALevelPanelFindsItsPicturesDecoded) {
    struct Case {
        int theme, level, sceneAfter;
    };
    // A player in the last theme has opened every theme.
    for (int t = 0; t <= 6; ++t) host.Store().SetInt(LevelFlow::LockKey(t), 1);
    for (const Case& c : {Case{6, 1, 7}, Case{6, 2, 0}}) {
        SCOPED_TRACE(std::to_string(c.theme) + "-" + std::to_string(c.level));
        StaticClass::currentScene = c.theme;
        host.Store().SetInt(std::to_string(c.theme) + "levels", c.level);
        host.LoadScene(c.theme + 1);
        const int loaded = host.GetWorld().Res()->Decodes();
        host.Step(3);
        ASSERT_EQ(StaticClass::currentLevel, c.level);
        // Not in the level's first frames, which make its own textures: a picture of its own
        // at most (the ad's cover), where the menu's are some thirty.
        EXPECT_LE(host.GetWorld().Res()->Decodes() - loaded, 2);
        Level()->CompleteLevel();
        host.Step(60);
        StepWhileDecoding(-1);  // the menu's picture names are read on a thread
        int decodes = host.GetWorld().Res()->Decodes();
        host.Tap(Centre(host.GetWorld().FindByPath("Canvas/levelPanel/ContinueBtn")));
        ASSERT_EQ(host.GetWorld().ActiveSceneIndex(), c.sceneAfter);
        EXPECT_EQ(host.GetWorld().Res()->Decodes(), decodes);
    }
}

// The game's last level asks for the menu's pictures a few a frame, not all in one frame.
TEST_F(RoadHomeTest, TheLastLevelAsksForTheMenusPicturesAFewAFrame) {
    for (int t = 0; t <= 6; ++t) host.Store().SetInt(LevelFlow::LockKey(t), 1);
    StaticClass::currentScene = 6;
    host.Store().SetInt("6levels", 2);
    host.LoadScene(7);
    host.Step(3);  // the level's own first pictures
    ASSERT_EQ(StaticClass::currentLevel, 2);
    int asked = 0, most = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until) {
        const int before = host.GetWorld().Res()->Decodes();
        host.Step();
        const int now = host.GetWorld().Res()->Decodes() - before;
        asked += now;
        most = std::max(most, now);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(asked, 20);  // the menu's (some thirty, less those the level shares)
    EXPECT_LE(most, int(World::kSpritesAskedPerFrame));
}

// A theme opened from the menu has its pictures decoded while its intro panel is up, so its
// first load decodes only the level's own item pictures. One theme a menu visit: a second panel
// looked at asks for no theme's pictures.
TEST_F(RoadHomeTest, AThemeStartedFromTheMenuFindsItsPicturesDecoded) {
    for (int t = 0; t <= 1; ++t) host.Store().SetInt(LevelFlow::LockKey(t), 1);
    host.LoadScene(0);
    host.Step();
    auto card = [&](int theme) { return Centre(host.GetWorld().FindByPath("Canvas/MenuButtons/MenuBtn" + std::to_string(theme))); };
    auto decodes = [&] { return host.GetWorld().Res()->Decodes(); };
    auto panelUp = [&](int atLeast) { return StepWhileDecoding(atLeast); };
    host.Tap(card(1));
    const int asked = panelUp(50);
    EXPECT_GE(asked, 50);  // the theme's picture
    host.Tap(Centre(host.GetWorld().FindByPath("Canvas/Mask/CloseBtn")));
    panelUp(-1);
    host.Tap(card(0));
    EXPECT_LT(panelUp(-1), asked);  // the panel's own pictures at most
    // Back to the first theme: its load decodes only the level's own item pictures.
    host.Tap(Centre(host.GetWorld().FindByPath("Canvas/Mask/CloseBtn")));
    panelUp(-1);
    host.Tap(card(1));
    panelUp(-1);
    const int beforeLoad = decodes();
    host.Tap(Centre(host.GetWorld().FindByPath("Canvas/Mask/StartBtn")));
    host.Step();
    ASSERT_EQ(host.GetWorld().ActiveSceneIndex(), 2);
    EXPECT_LT((decodes() - beforeLoad) * 3, asked);
}

// A theme's last level-complete panel has the next theme's pictures decoded while it is up, so
// that theme's first load decodes only its level's own item pictures.
TEST_F(RoadHomeTest, TheNextThemeAfterAThemesLastPanelFindsItsPicturesDecoded) {
    for (int t = 0; t <= 5; ++t) host.Store().SetInt(LevelFlow::LockKey(t), 1);
    StaticClass::currentScene = 4;
    host.Store().SetInt("4levels", 2);
    host.LoadScene(5);
    host.Step();
    ASSERT_EQ(StaticClass::currentLevel, 2);
    Level()->CompleteLevel();
    const int asked = StepWhileDecoding(50);
    EXPECT_GE(asked, 50);  // the next theme's picture
    StepWhileDecoding(-1);
    const int beforeLoad = host.GetWorld().Res()->Decodes();
    host.Tap(Centre(host.GetWorld().FindByPath("Canvas/levelPanel/ContinueBtn")));
    ASSERT_EQ(host.GetWorld().ActiveSceneIndex(), 6);
    EXPECT_LT((host.GetWorld().Res()->Decodes() - beforeLoad) * 3, asked);
}

// Start pressed at once, before the theme's picture names are read: the load does not wait for
// them and asks for its pictures itself; the names, once read, ask for nothing more.
TEST_F(RoadHomeTest, AThemeStartedBeforeItsPictureNamesAreReadDecodesEachPictureOnce) {
    host.Store().SetInt(LevelFlow::LockKey(0), 1);
    host.LoadScene(0);
    host.Step();
    host.Tap(Centre(host.GetWorld().FindByPath("Canvas/MenuButtons/MenuBtn0")));
    host.Tap(Centre(host.GetWorld().FindByPath("Canvas/Mask/StartBtn")));
    host.Step();
    ASSERT_EQ(host.GetWorld().ActiveSceneIndex(), 1);
    const int afterLoad = host.GetWorld().Res()->Decodes();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
        host.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(host.GetWorld().Res()->Decodes(), afterLoad);
}

}  // namespace
}  // namespace gq
