// Moving on after a level: the stored level, the next theme's lock, and which scene comes next.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "game/menu/LevelFlow.hpp"
#include "game/state/StaticClass.hpp"
#include "tests/support/TestHost.hpp"

namespace gq {
namespace {

class RoadProgressionTest : public ::testing::Test {
protected:
    void SetUp() override {
        StaticClass::ResetForTests();
        host.UseMarkerScenes();
        host.GetWorld().LoadSceneNow(0);
    }
    test::TestHost host;
};

TEST_F(RoadProgressionTest, ContinueRaisesTheStoredLevelOrMovesToTheNextThemeOrTheMenu) {
    struct Case {
        int theme, level;
        int storedBefore;  // -1: key missing
        int storedAfter;   // -1: key still missing
        int sceneAfter, themeAfter, levelAfter;
        int unlocks;       // theme whose lock becomes 1, -1: none
    };
    const Case cases[] = {
        {2, 0, 0, 1, 3, 2, 1, -1},
        {2, 1, 1, 2, 3, 2, 2, -1},
        {2, 0, 2, 2, 3, 2, 1, -1},   // raised, never lowered
        {2, 0, -1, -1, 3, 2, 1, -1}, // a missing stored level is not created
        {2, 2, 2, 0, 4, 3, 2, 3},    // the theme is done: the next opens, at its own stored level
        {6, 2, 2, 0, 0, 0, 2, -1},   // the last theme: back to the menu, no lock for a theme 7
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.theme) + "-" + std::to_string(c.level) + " stored " + std::to_string(c.storedBefore));
        PrefStore& s = host.Store();
        std::string key = LevelFlow::StoredLevelKey(c.theme);
        s.DeleteKey(key);
        for (int t = 0; t <= 7; ++t) s.SetInt(LevelFlow::LockKey(t), t == 0 ? 1 : 0);
        s.DeleteKey("scene7lock");
        if (c.storedBefore >= 0) s.SetInt(key, c.storedBefore);
        // The completed level's finds, kept for its panel; another level's finds are no concern here.
        std::string record = std::to_string(c.theme) + "-" + std::to_string(c.level);
        std::string other = std::to_string(c.theme) + "-" + std::to_string((c.level + 1) % 3);
        s.SetString(record, "a,b,");
        s.SetString(other, "c,");
        StaticClass::currentScene = c.theme;
        StaticClass::currentLevel = c.level;

        LevelFlow::ClickNextLevel();
        host.Step();
        EXPECT_EQ(host.GetWorld().ActiveSceneIndex(), c.sceneAfter);
        EXPECT_EQ(StaticClass::currentScene, c.themeAfter);
        EXPECT_EQ(StaticClass::currentLevel, c.levelAfter);
        EXPECT_EQ(s.HasKey(key) ? s.GetInt(key) : -1, c.storedAfter);
        for (int t = 1; t <= 6; ++t) EXPECT_EQ(s.GetInt(LevelFlow::LockKey(t)), t == c.unlocks ? 1 : 0) << t;
        EXPECT_FALSE(s.HasKey("scene7lock"));
        EXPECT_FALSE(s.HasKey(record)) << "continue leaves the completed level behind";
        EXPECT_EQ(s.GetString(other), "c,");
        s.DeleteKey(other);
    }
}

TEST_F(RoadProgressionTest, StartAndHomeChangeNothingStored) {
    host.Store().SetInt("4levels", 1);
    host.Store().SetString("4-1", "cat_1,");
    StaticClass::currentScene = 4;
    LevelFlow::ClickStartBtn();
    host.Step();
    EXPECT_EQ(host.GetWorld().ActiveSceneIndex(), 5);
    LevelFlow::ClickHomeBtn();
    host.Step();
    EXPECT_EQ(host.GetWorld().ActiveSceneIndex(), 0);
    EXPECT_EQ(StaticClass::currentScene, -1);
    EXPECT_EQ(host.Store().GetInt("4levels"), 1);
    EXPECT_EQ(host.Store().GetString("4-1"), "cat_1,");
}

}  // namespace
}  // namespace gq
