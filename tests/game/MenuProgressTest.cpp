// What the menu tells the player about where they stand, on the real menu scene: each theme
// card's progress from the stored levels and locks, the answer to a press on a card that cannot
// be played, and closing the level intro panel back to the menu as it was.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Log.hpp"
#include "engine/Ui.hpp"
#include "game/menu/MaskCtrl.hpp"
#include "game/state/Constants.hpp"
#include "game/state/StaticClass.hpp"
#include "tests/support/TestHost.hpp"

namespace gq {
namespace {

class MenuProgressTest : public ::testing::Test {
protected:
    void SetUp() override { StaticClass::ResetForTests(); }
    void TearDown() override { StaticClass::ResetForTests(); }

    void StartMenu() {
        host.LoadScene(0);
        host.Step();
    }
    GameObject* Obj(const std::string& path) { return host.GetWorld().FindByPath(path); }
    std::string Card(int theme) {
        return theme < 7 ? "Canvas/MenuButtons/MenuBtn" + std::to_string(theme) : "Canvas/MenuButtons/ComingSoon";
    }
    GameObject* Level(int theme) { return Obj(Card(theme) + "/Progress/Level"); }
    std::string LevelText(int theme) { return Obj(Card(theme) + "/Progress/Level/Text")->GetComponent<Text>()->text; }
    bool Done(int theme) { return Obj(Card(theme) + "/Progress/Done")->ActiveSelf(); }
    GameObject* Toast() { return Obj("Canvas/MenuButtons/Toast"); }
    std::string ToastText() { return Obj("Canvas/MenuButtons/Toast/Text")->GetComponent<Text>()->text; }
    GameObject* Mask() { return Obj("Canvas/Mask"); }
    void Lock(int theme, int value) { host.Store().SetInt("scene" + std::to_string(theme) + "lock", value); }

    test::TestHost host;
};

TEST_F(MenuProgressTest, EachCardShowsItsLevelAndAMarkOnceFinished) {
    // Themes 0 and 1 finished (their next themes open), 2 on its third level, 3 just opened,
    // 4 holding a lock value that is not 1, 5 locked, 6 open with a stored level out of range.
    for (int t = 0; t <= 6; ++t) Lock(t, t <= 3 || t == 6 ? 1 : 0);
    Lock(4, 2);
    host.Store().SetInt("0levels", 0);
    host.Store().SetInt("1levels", 1);
    host.Store().SetInt("2levels", 2);
    host.Store().SetInt("6levels", 7);
    StartMenu();
    struct Case { int theme; bool shown; const char* line; bool done; };
    for (Case c : {Case{0, true, "Level 1 of 3", true}, Case{1, true, "Level 2 of 3", true}, Case{2, true, "Level 3 of 3", true},
                   Case{3, true, "Level 1 of 3", false}, Case{4, false, "", false}, Case{5, false, "", false},
                   Case{6, true, "Level 1 of 3", false}}) {
        EXPECT_EQ(Level(c.theme)->ActiveSelf(), c.shown) << c.theme;
        if (c.shown) {
            EXPECT_EQ(LevelText(c.theme), c.line) << c.theme;
        }
        EXPECT_EQ(Done(c.theme), c.done) << c.theme;
    }
    // Theme 2 counts as finished because theme 3 is open; the last theme opens nothing.
    EXPECT_FALSE(Done(6));
}

TEST_F(MenuProgressTest, AFreshStoreShowsOnlyTheFirstThemeAtItsFirstLevel) {
    StartMenu();
    EXPECT_TRUE(Level(0)->ActiveSelf());
    EXPECT_EQ(LevelText(0), "Level 1 of 3");
    EXPECT_FALSE(Done(0));
    for (int t = 1; t <= 6; ++t) EXPECT_FALSE(Level(t)->ActiveSelf()) << t;
    EXPECT_FALSE(Obj("Canvas/MenuButtons/ComingSoon/Progress"));
}

TEST_F(MenuProgressTest, APressOnALockedCardShakesItAndSaysWhatToFinishFirst) {
    LogCapture log;
    StaticClass::currentScene = -1;
    StartMenu();  // a fresh store: only theme 0 is open
    host.TapUi(Card(3));
    EXPECT_FALSE(Mask()->ActiveSelf());
    EXPECT_EQ(StaticClass::currentScene, -1);
    ASSERT_TRUE(Toast()->ActiveSelf());
    EXPECT_EQ(ToastText(), "Finish Exblaze first");
    EXPECT_NE(Obj(Card(3))->EulerAngles().z, 0.0f) << "the card rocks";
    EXPECT_LT(std::fabs(Toast()->localPosition.y - Obj(Card(3))->localPosition.y), 161.5f) << "the line shows on the pressed card";
    Rect line = Toast()->GetComponent<RectTransform>()->ScreenRect();
    EXPECT_GE(line.x, 0.0f);
    EXPECT_LE(line.x + line.w, 1080.0f) << "and inside the screen";

    // The coming-soon card answers too; its line replaces the first at once.
    host.TapUi(Card(7));
    EXPECT_EQ(ToastText(), "More themes are coming soon!");
    EXPECT_LT(std::fabs(Toast()->localPosition.y - Obj(Card(7))->localPosition.y), 161.5f);

    // Both settle: the cards upright, the line gone.
    host.Step(180);
    EXPECT_EQ(Obj(Card(3))->EulerAngles().z, 0.0f);
    EXPECT_EQ(Obj(Card(7))->EulerAngles().z, 0.0f);
    EXPECT_FALSE(Toast()->ActiveSelf());
    EXPECT_FALSE(Mask()->ActiveSelf());
    for (const LogLine& l : log.Lines()) EXPECT_FALSE(l.error) << l.text;
}

TEST_F(MenuProgressTest, TheIntroPanelClosesBackToTheMenuAndOpensAfreshForAnotherTheme) {
    LogCapture log;
    Lock(0, 1);
    Lock(1, 1);
    StartMenu();
    host.TapUi(Card(0));
    host.Step(90);
    ASSERT_TRUE(Mask()->ActiveSelf());
    EXPECT_EQ(Mask()->GetComponent<Image>()->color.a, 1.0f);
    EXPECT_EQ(Obj("Canvas/Mask/StartBtn")->GetComponent<Image>()->sprite.path, "Textures/button/start_btn");

    // A press on the panel itself (not on a button) keeps it up.
    host.Tap(host.CentreOf("Canvas/Mask/Desc"));
    EXPECT_TRUE(Mask()->ActiveSelf());

    host.TapUi("Canvas/Mask/CloseBtn");
    EXPECT_FALSE(Mask()->ActiveSelf());
    EXPECT_FALSE(Obj("Canvas/IntroBlocker")->ActiveSelf());
    EXPECT_EQ(Mask()->GetComponent<Image>()->color.a, 0.0f) << "back at its laid-out alpha, to fade in again";
    EXPECT_EQ(Obj("Canvas/Mask/Title")->GetComponent<Text>()->color.a, 0.0f);
    EXPECT_EQ(Obj("Canvas/Mask/StartBtn")->EulerAngles().z, 0.0f);

    // The menu works as before: another theme opens the panel with its own texts and button.
    host.TapUi(Card(1));
    host.Step();
    EXPECT_TRUE(Mask()->ActiveSelf());
    EXPECT_TRUE(Obj("Canvas/IntroBlocker")->ActiveSelf());
    EXPECT_EQ(StaticClass::currentScene, 1);
    EXPECT_EQ(Obj("Canvas/Mask/Title")->GetComponent<Text>()->text, Constants::menuTitle[1]);
    EXPECT_EQ(Obj("Canvas/Mask/Desc")->GetComponent<Text>()->text, Constants::menuDesc[1]);
    EXPECT_EQ(Obj("Canvas/Mask/StartBtn")->GetComponent<Image>()->sprite.path, "Textures/ui/play_btn");
    EXPECT_LT(Mask()->GetComponent<Image>()->color.a, 1.0f) << "fading in again";

    // A press outside the panel closes it too.
    host.Step(90);
    host.Tap({40, 1880});
    EXPECT_FALSE(Mask()->ActiveSelf());
    for (const LogLine& l : log.Lines()) EXPECT_FALSE(l.error) << l.text;
}

}  // namespace
}  // namespace gq
