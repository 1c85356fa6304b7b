// The menu scene on a fresh store and on later starts, its theme buttons, the interface scale
// and the level intro panel, driven by taps through the headless platform.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/Log.hpp"
#include "engine/Ui.hpp"
#include "game/menu/MaskCtrl.hpp"
#include "game/menu/MenuBtn.hpp"
#include "game/menu/MenuCtrl.hpp"
#include "game/state/Constants.hpp"
#include "game/state/StaticClass.hpp"
#include "tests/support/TestHost.hpp"

namespace gq {
namespace {

// Runs the menu scene on a headless host: a test prepares the store, starts the menu, taps buttons
// and reads back pictures, texts, locks and the static state. The start creates or repairs the
// theme locks and builds the buttons from them, so locks have to be stored before StartMenu. A
// press on an open theme sets currentScene and shows the intro panel, whose start button loads the
// play scene. The store lives as long as the host, and StaticClass is reset for each test to act
// as a new process.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override { StaticClass::ResetForTests(); }

    void StartMenu() {
        host.LoadScene(0);
        // The menu's start code runs in this first step, not in LoadScene; until then the locks
        // and buttons are not set up.
        host.Step();
    }
    GameObject* Obj(const std::string& path) { return host.GetWorld().FindByPath(path); }
    // Themes are 0 to 6; 7 and above give the coming-soon button.
    MenuBtn* Button(int theme) {
        return Obj(theme < 7 ? "Canvas/MenuButtons/MenuBtn" + std::to_string(theme) : "Canvas/MenuButtons/ComingSoon")
            ->GetComponent<MenuBtn>();
    }
    std::string Picture(GameObject* o) { return o->GetComponent<Image>()->sprite.path; }
    Vec2 Centre(GameObject* o) {
        Rect r = o->GetComponent<RectTransform>()->ScreenRect();
        return {r.x + r.w * 0.5f, r.y + r.h * 0.5f};
    }
    // Taps the screen at the button's centre instead of calling its handler, so a panel lying over
    // the button takes the press as it would in play.
    void TapButton(int theme) { host.Tap(Centre(Button(theme)->gameObject)); }
    GameObject* Mask() { return Obj("Canvas/Mask"); }

    test::TestHost host;
};

TEST_F(MenuTest, FirstStartStoresLocksAndMagnifiersAndLogsTheCountOnce) {
    LogCapture log;
    StartMenu();
    PrefStore& s = host.Store();
    // Reading with a default of -1 separates a lock stored as 0 from one that was never written.
    EXPECT_EQ(s.GetInt("scene0lock", -1), 1);
    for (int t = 1; t <= 6; ++t) EXPECT_EQ(s.GetInt("scene" + std::to_string(t) + "lock", -1), 0) << t;
    EXPECT_EQ(s.GetInt("hunts", -1), 3);
    // The captured line is the magnifier count itself, so the expected text follows the stored
    // value: "3" here and "1" further down.
    EXPECT_EQ(log.Count("3"), 1);
    EXPECT_TRUE(StaticClass::isNotLaunchApp);
    EXPECT_TRUE(Button(0)->isEnable);
    EXPECT_EQ(Picture(Button(0)->gameObject), "Textures/menu/menu_item_0");
    for (int t = 1; t <= 6; ++t)
        EXPECT_EQ(Picture(Button(t)->gameObject), "Textures/menu/menu_item_lock_" + std::to_string(t));

    // Back at the menu in the same process: nothing written, nothing logged.
    s.SetInt("hunts", 1);
    s.SetInt("scene1lock", 1);
    // Clearing limits the next count to the second start. StaticClass has not been reset, so this
    // start belongs to the same process and must log nothing.
    log.Clear();
    StartMenu();
    EXPECT_EQ(log.Count("1"), 0);
    EXPECT_EQ(s.GetInt("hunts"), 1);
    EXPECT_EQ(s.GetInt("scene1lock"), 1);
    EXPECT_EQ(Picture(Button(1)->gameObject), "Textures/menu/menu_item_1") << "unlocked in play, shown now";

    // A new process logs the count again.
    StaticClass::ResetForTests();
    // Only the static state was reset. The store still holds 1, so the new process logs "1" and
    // does not go back to the first-run 3.
    StartMenu();
    EXPECT_EQ(log.Count("1"), 1);
}

// Every missing lock is created with its first-run value, whatever else the store holds; a lock
// that holds no lock value (text, negative) is repaired with an error line; others stay as stored.
TEST_F(MenuTest, MissingLocksAreCreatedAndBrokenOnesRepairedButNoneIsLowered) {
    struct Case {
        const char* name;
        std::function<void(PrefStore&)> before;
        // The expected values are read with a default of -1, so a lock that stays missing fails
        // the comparison.
        std::vector<int> after;  // scene0lock ... scene6lock
        int errors;
    };
    // Builds a function that stores the given locks. A negative entry means that the key is left
    // out, not that a negative number is stored.
    auto locks = [](std::vector<int> v) {
        return [v](PrefStore& s) {
            for (int t = 0; t < 7; ++t)
                if (v[std::size_t(t)] >= 0) s.SetInt("scene" + std::to_string(t) + "lock", v[std::size_t(t)]);
        };
    };
    const Case cases[] = {
        {"one later lock missing", locks({1, 1, 0, 0, -1, 0, 0}), {1, 1, 0, 0, 0, 0, 0}, 0},
        // Before, a missing first lock wrote all seven again and relocked themes 1 to 3.
        {"first lock missing", locks({-1, 1, 1, 1, 0, 0, 0}), {1, 1, 1, 1, 0, 0, 0}, 0},
        {"a lock of 2 stays", locks({1, 2, 0, 0, 0, 0, 0}), {1, 2, 0, 0, 0, 0, 0}, 0},
        {"text and negative locks",
         [locks](PrefStore& s) {
             // Leaves out locks 0, 2 and 3, which the next lines then fill with broken values.
             // Each of the three costs one error line and returns to its first-run value: 1 for
             // theme 0, even though its text reads "1", and 0 for the others. Theme 1 holds a
             // valid 1 and keeps it.
             locks({-1, 1, -1, -1, 0, 0, 0})(s);
             s.SetInt("scene3lock", -5);
             s.SetString("scene0lock", "1");
             s.SetString("scene2lock", "open");
         },
         {1, 1, 0, 0, 0, 0, 0}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrefStore& s = host.Store();
        // All cases share one host and so one store; without deleting the locks, a case would
        // inherit those of the case before and nothing would be missing.
        for (int t = 0; t < 7; ++t) s.DeleteKey("scene" + std::to_string(t) + "lock");
        c.before(s);
        LogCapture log;
        StartMenu();
        std::vector<int> after;
        for (int t = 0; t < 7; ++t) after.push_back(s.GetInt("scene" + std::to_string(t) + "lock", -1));
        EXPECT_EQ(after, c.after);
        int errors = 0;
        // Only error lines about a theme lock count, because a missing lock is created without one
        // and other log lines do not matter here.
        for (const LogLine& line : log.Lines())
            if (line.error && line.text.find("theme lock under") != std::string::npos) ++errors;
        EXPECT_EQ(errors, c.errors);
        // Ties the picture to the lock after the start: theme 2 shows its open picture just when
        // the lock ended at exactly 1.
        EXPECT_EQ(Picture(Button(2)->gameObject),
                  std::string("Textures/menu/menu_item_") + (c.after[2] == 1 ? "" : "lock_") + "2");
    }
}

// Only the exact lock value 1 opens a theme; the coming-soon button never reacts.
TEST_F(MenuTest, ButtonsReactOnlyWhenUnlocked) {
    struct Case { int button; int lock; bool opens; };
    for (Case c : {Case{2, 1, true}, Case{2, 0, false}, Case{2, 2, false}, Case{7, 0, false}}) {
        // A marker that no case uses as its button: if a press is refused, currentScene must still
        // be 5.
        StaticClass::currentScene = 5;
        host.Store().SetInt("scene0lock", 1);
        host.Store().SetInt("scene" + std::to_string(c.button) + "lock", c.lock);
        // Loading the scene afresh for each case also closes a panel that the case before has
        // opened.
        StartMenu();
        TapButton(c.button);
        EXPECT_EQ(Mask()->ActiveSelf(), c.opens) << c.button << " lock " << c.lock;
        EXPECT_EQ(StaticClass::currentScene, c.opens ? c.button : 5);
        if (c.button < 7 && !c.opens) {
            EXPECT_EQ(Picture(Button(c.button)->gameObject), "Textures/menu/menu_item_lock_" + std::to_string(c.button));
        }
    }
}

TEST_F(MenuTest, InitMenuBtnBuildsSevenThemesAndAnInertComingSoonButton) {
    host.Store().SetInt("scene0lock", 1);
    host.Store().SetInt("scene1lock", 1);
    host.Store().SetInt("scene2lock", 2);
    host.Store().SetInt("scene7lock", 1);  // the template's index: the extra button must stay inert anyway
    StartMenu();
    MenuCtrl* ctrl = Obj("Canvas/MenuButtons")->GetComponent<MenuCtrl>();
    // The menu's start has already built one set of buttons. Calling InitMenuBtn again appends
    // another, so the checks look only at the children from this position on.
    std::size_t before = ctrl->gameObject->Children().size();
    ctrl->InitMenuBtn();
    const auto& kids = ctrl->gameObject->Children();
    // Seven themes and the coming-soon button make eight.
    ASSERT_EQ(kids.size(), before + 8);
    for (int i = 0; i < 7; ++i) {
        GameObject* b = kids[before + std::size_t(i)];
        EXPECT_EQ(b->GetComponent<MenuBtn>()->index, i);
        EXPECT_EQ(b->GetComponent<MenuBtn>()->mask, ctrl->mask);
        // Locks 0 and 1 hold 1 and show the open picture. Lock 2 holds 2, which does not count as
        // open, so theme 2 shows the locked one like the rest.
        EXPECT_EQ(Picture(b), std::string(i < 2 ? "Textures/menu/menu_item_" : "Textures/menu/menu_item_lock_") +
                                  std::to_string(i));
        GameObject* title = b->Children().front();
        EXPECT_EQ(Picture(title), "Textures/menu/menu_title_" + std::to_string(i));
        const Sprite& sp = title->GetComponent<Image>()->sprite;
        // The width can be compared only when the title's sprite has a picture; the title then
        // takes the width of its texture.
        if (sp) {
            EXPECT_EQ(title->GetComponent<RectTransform>()->size.x, float(sp.texture.width));
        }
    }
    GameObject* extra = kids.back();
    MenuBtn* soon = extra->GetComponent<MenuBtn>();
    EXPECT_FALSE(soon->isEnable);
    EXPECT_EQ(Picture(extra), "Textures/menu/coming_soon_btn");
    EXPECT_FALSE(extra->Children().front()->ActiveSelf());
    // Calls the handler directly, so that it is the button's own check that refuses and not the
    // way a tap is delivered.
    soon->ClickMenuBtn();
    EXPECT_FALSE(Mask()->ActiveSelf());
}

TEST(MenuScreenScale, TitleTallerThanAFifthIsScaledToFill18Point5Percent) {
    // A title of 300 on a screen of 1000 takes 0.3, more than a fifth, so the scale is 0.185 /
    // 0.3, about 0.617. At 200 the share is exactly 0.2, which is not above the limit and gives 1.
    EXPECT_NEAR(MenuCtrl::ScreenScaleFor(300, 1000, 0.185f), 0.185f / 0.3f, 1e-6);
    EXPECT_FLOAT_EQ(MenuCtrl::ScreenScaleFor(200, 1000, 0.185f), 1);
    EXPECT_FLOAT_EQ(MenuCtrl::ScreenScaleFor(150, 1000, 0.185f), 1);
}

TEST_F(MenuTest, ScreenScaleGoesIntoTheCanvasAndRateOnEveryStart) {
    struct Case { float titleHeight; float expected; bool touchesCanvas; float initRate = 0.185f; };
    // The last case: a title taking 30 % with initRate 0.3 still sets the canvas, to exactly 1.
    for (Case c : {Case{576, 0.185f / 0.3f, true}, Case{384, 1, false}, Case{300, 1, false}, Case{576, 1, true, 0.3f}}) {
        host.LoadScene(0);
        // These values have to be changed between loading and the first step, because the menu
        // computes its scale from them in that step.
        Obj("Canvas/Title")->GetComponent<RectTransform>()->size.y = c.titleHeight;
        Obj("Canvas/MenuButtons")->GetComponent<MenuCtrl>()->initRate = c.initRate;
        Canvas* canvas = Obj("Canvas")->GetComponent<Canvas>();
        // A marker value: if the canvas is left alone it stays 0.9, which sets that apart from a
        // canvas that was set to 1.
        canvas->scaleFactor = 0.9f;
        host.Step();
        // The rate is written on every start, also when the canvas is not touched, so a value from
        // the case before cannot linger.
        EXPECT_NEAR(StaticClass::rate, c.expected, 1e-6) << c.titleHeight;
        EXPECT_NEAR(canvas->scaleFactor, c.touchesCanvas ? c.expected : 0.9f, 1e-6) << c.titleHeight;
    }
}

TEST_F(MenuTest, IntroPanelShowsTheThemeFadesInAndTakesAllPresses) {
    host.Store().SetInt("scene0lock", 1);
    for (int t = 1; t <= 6; ++t) host.Store().SetInt("scene" + std::to_string(t) + "lock", 1);
    StartMenu();
    TapButton(3);
    ASSERT_TRUE(Mask()->ActiveSelf());
    MaskCtrl* intro = Mask()->GetComponent<MaskCtrl>();
    EXPECT_TRUE(intro->isShowPanel);
    // One more step before the texts are read, as the panel fills them in when its own steps
    // begin.
    host.Step();
    EXPECT_EQ(Obj("Canvas/Mask/Title")->GetComponent<Text>()->text, Constants::menuTitle[3]);
    EXPECT_EQ(Obj("Canvas/Mask/Desc")->GetComponent<Text>()->text, Constants::menuDesc[3]);
    EXPECT_EQ(Picture(Obj("Canvas/Mask/StartBtn")), "Textures/ui/play_btn") << "themes 1..6 keep the laid-out picture";

    // Laid out transparent, it is opaque after about 1 / 1.5 s (40 frames at 60 per second).
    host.Step(30);
    // About 31 of the 40 frames have passed here, so the fade must still be running. The 15 steps
    // below take it past the end, where the alpha has to be exactly 1 and not merely close.
    EXPECT_TRUE(intro->isShowPanel);
    EXPECT_LT(Mask()->GetComponent<Image>()->color.a, 1);
    host.Step(15);
    EXPECT_FALSE(intro->isShowPanel);
    EXPECT_EQ(Mask()->GetComponent<Image>()->color.a, 1);
    EXPECT_EQ(Obj("Canvas/Mask/Desc")->GetComponent<Text>()->color.a, 1);
    EXPECT_EQ(Obj("Canvas/Mask/StartBtn")->GetComponent<Image>()->color.a, 1);

    // A theme button behind the panel does nothing now.
    TapButton(5);
    // Theme 5 is unlocked, so only the panel in front can have stopped the press.
    EXPECT_EQ(StaticClass::currentScene, 3);
}

TEST_F(MenuTest, StartButtonOfTheFirstThemeAndItsRocking) {
    StartMenu();
    TapButton(0);
    host.Step();
    GameObject* start = Obj("Canvas/Mask/StartBtn");
    EXPECT_EQ(Picture(start), "Textures/button/start_btn");
    // The first shake comes a second after the panel's steps begin and rests at 1 degree.
    host.Step(55);
    EXPECT_FLOAT_EQ(start->EulerAngles().z, 0);
    // Waits for the first frame with any rotation, since the exact frame may vary a little; 10
    // more steps after the 55 take it past the full second of 60 frames.
    host.StepUntil([&] { return start->EulerAngles().z != 0; }, 10);
    EXPECT_FLOAT_EQ(start->EulerAngles().z, -3);
    host.Step(30);
    EXPECT_FLOAT_EQ(start->EulerAngles().z, 1);
}

TEST_F(MenuTest, StartLoadsTheChosenThemesPlayScene) {
    host.Store().SetInt("scene0lock", 1);
    host.Store().SetInt("scene4lock", 1);
    StartMenu();
    TapButton(4);
    // Waits out the fade of about 40 frames, so the press meets a fully shown panel.
    host.Step(50);
    host.Tap(Centre(Obj("Canvas/Mask/StartBtn")));
    // The play scene of theme 4 has index 5, because the menu takes index 0; currentScene keeps
    // the theme's number, not the scene's index.
    EXPECT_EQ(host.GetWorld().ActiveSceneIndex(), 5);
    EXPECT_EQ(StaticClass::currentScene, 4);
}

}  // namespace
}  // namespace gq
