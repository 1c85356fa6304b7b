// The player bot plays the whole road on a fresh store, through the real input path.
#include <gtest/gtest.h>

#include "game/bot/Autoplay.hpp"
#include "game/state/Constants.hpp"
#include "game/state/StaticClass.hpp"
#include "tests/game/BotHostInput.hpp"

namespace gq {
namespace {

TEST(BotPlaythrough, PlaysAllTwentyOneLevelsFromAFreshStoreAndComesBackToTheMenu) {
    StaticClass::ResetForTests();
    Constants::ResetForTests();
    test::TestHost host;
    test::BotHostInput fingers(host);
    Autoplay bot(fingers);
    host.LoadScene(0);
    long frames = 0;
    while (!bot.Finished() && !bot.Stuck() && frames < 200000) {
        host.Step();
        bot.Tick(host.GetWorld());
        ++frames;
    }
    ASSERT_TRUE(bot.Finished()) << "stuck: " << bot.Stuck() << " after " << frames << " frames";

    std::vector<std::string> road{"menu"};
    for (int t = 0; t <= 6; ++t)
        for (int l = 0; l <= 2; ++l) road.push_back(std::to_string(t) + "-" + std::to_string(l));
    road.push_back("menu");
    EXPECT_EQ(bot.Road(), road);

    PrefStore& s = host.Store();
    for (int t = 0; t <= 6; ++t) {
        std::string theme = std::to_string(t);
        EXPECT_EQ(s.GetInt("scene" + theme + "lock"), 1) << t;
        EXPECT_TRUE(s.HasKey(theme + "levels")) << t;
        EXPECT_EQ(s.GetInt(theme + "levels", -1), 0) << t;
        for (int l = 0; l <= 2; ++l) EXPECT_FALSE(s.HasKey(theme + "-" + std::to_string(l))) << t << "-" << l;
    }
    EXPECT_FALSE(s.HasKey("scene7lock"));
    EXPECT_EQ(s.GetInt("hunts"), 3);
    EXPECT_EQ(host.GetWorld().ActiveSceneIndex(), 0);
}

}  // namespace
}  // namespace gq
