// A play scene tells the player which level of the theme this is, and the level-complete panel
// of a theme's last level says that the theme is done and what opens next.
#include <gtest/gtest.h>

#include "tests/game/PlayFixture.hpp"

namespace gq::test {
namespace {

// Plays themes through PlayHost and reads the resulting texts back from the world by path. Each
// case resets the game state and writes a level under the theme's "levels" key before the scene
// starts, because the level is taken from the store at that point. FindAll then drives a level to
// completion, so that the panel's ribbon and message can be checked.
class LevelProgressTest : public PlayTest {
protected:
    std::string Text_(PlayHost& p, const std::string& path) {
        return p.host.GetWorld().FindByPath(path)->GetComponent<Text>()->text;
    }
    void FindAll(PlayHost& p) {
        // Taps what can be found and otherwise steps a frame. The 400 turns bound the loop, so a
        // level that cannot complete fails the caller's assertion instead of hanging.
        for (int guard = 0; guard < 400 && !p.Ctrl().isCompleted; ++guard) {
            GameObject* o = p.NextInWindow();
            if (!o) p.host.Step();
            else p.TapFind(o);
        }
        // Lets the panel's fade finish; the ribbon's alpha is compared with exactly 1 afterwards.
        p.host.Step(60);
    }
};

TEST_F(LevelProgressTest, TheLevelLineFollowsTheStoredLevel) {
    struct Case { int stored; const char* line; };
    // Stored levels count from 0 and shown ones from 1; 5 lies outside 0 to 2 and falls back to
    // the first level.
    for (Case c : {Case{0, "Level 1 of 3"}, Case{1, "Level 2 of 3"}, Case{2, "Level 3 of 3"}, Case{5, "Level 1 of 3"}}) {
        ResetGameState();
        PlayHost p;
        p.host.Store().SetInt("3levels", c.stored);
        p.Play(3);
        EXPECT_EQ(Text_(p, "Canvas/LevelLabel/Text"), c.line) << c.stored;
    }
}

TEST_F(LevelProgressTest, OnlyTheLastLevelsPanelSaysTheThemeIsDone) {
    struct Case { int theme, level; bool done; std::string message; };
    for (const Case& c : {Case{0, 0, false, "You found every item!"},
                          Case{0, 2, true, "Grass Village is complete!\nOceana is now open."},
                          Case{6, 2, true, "Holiday Market is complete!\nYou have finished every theme."}}) {
        ResetGameState();
        PlayHost p;
        p.host.Store().SetInt(std::to_string(c.theme) + "levels", c.level);
        p.Play(c.theme);
        FindAll(p);
        ASSERT_TRUE(p.Ctrl().isCompleted) << c.theme << "-" << c.level;
        GameObject* ribbon = p.host.GetWorld().FindByPath("Canvas/levelPanel/ThemeDone");
        EXPECT_EQ(ribbon->ActiveSelf(), c.done) << c.theme << "-" << c.level;
        EXPECT_EQ(Text_(p, "Canvas/levelPanel/Message"), c.message);
        if (c.done) {
            EXPECT_EQ(ribbon->GetComponent<Image>()->color.a, 1.0f) << "faded in with the panel";
        }
    }
}

}  // namespace
}  // namespace gq::test
