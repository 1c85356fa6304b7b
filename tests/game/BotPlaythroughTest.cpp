// The player bot plays the whole road on a fresh store, through the real input path.
#include <gtest/gtest.h>

#include "engine/Camera.hpp"
#include "engine/Log.hpp"
#include "engine/Time.hpp"
#include "game/bot/Autoplay.hpp"
#include "game/state/Constants.hpp"
#include "game/state/StaticClass.hpp"
#include "tests/game/BotHostInput.hpp"

namespace gq {
namespace {

// The bot on a fresh store and a fresh game state, starting in the menu.
struct BotRun {
    BotRun() {
        StaticClass::ResetForTests();
        Constants::ResetForTests();
        host.LoadScene(0);
    }
    // Plays up to `maxFrames` frames, until the road is done or the bot is stuck; the frames run.
    long Play(long maxFrames) {
        long frames = 0;
        while (frames < maxFrames && !bot.Finished() && !bot.Stuck()) {
            host.Step();
            bot.Tick(host.GetWorld());
            ++frames;
        }
        return frames;
    }
    test::TestHost host;
    test::BotHostInput fingers{host};
    test::BotHostAdScreen adScreen{host};
    Autoplay bot{fingers, &adScreen};
};

// The road every full playthrough takes: the menu, the 21 levels in order, the menu again.
std::vector<std::string> WholeRoad() {
    std::vector<std::string> road{"menu"};
    for (int t = 0; t <= 6; ++t)
        for (int l = 0; l <= 2; ++l) road.push_back(std::to_string(t) + "-" + std::to_string(l));
    road.push_back("menu");
    return road;
}

TEST(BotPlaythrough, PlaysAllTwentyOneLevelsFromAFreshStoreAndComesBackToTheMenu) {
    BotRun run;
    long frames = run.Play(200000);
    Autoplay& bot = run.bot;
    test::TestHost& host = run.host;
    ASSERT_TRUE(bot.Finished()) << "stuck: " << bot.Stuck() << " after " << frames << " frames";
    EXPECT_EQ(bot.Road(), WholeRoad());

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

TEST(BotPlaythrough, WithAdsOnItWatchesTheDoorsAdsClosesTheInterstitialsAndStillPlaysEveryLevel) {
    Application::platform = RuntimePlatform::Android;
    BotRun run;
    StaticClass::isShowAdsAndroid = true;  // as the configuration would switch them on
    StaticClass::isShowBanner = true;
    for (int t = 0; t <= 6; ++t)
        for (int l = 0; l <= 2; ++l) *StaticClass::PaceField(t, l) = 3;
    // A slower clock gives the levels the minutes a person takes, so that interstitials come.
    run.host.Platform().SetFrameTime(0.1f);
    LogCapture log;
    long frames = run.Play(200000);
    Application::platform = RuntimePlatform::LinuxPlayer;
    ASSERT_TRUE(run.bot.Finished()) << "stuck: " << run.bot.Stuck() << " after " << frames << " frames";
    EXPECT_EQ(run.bot.Road(), WholeRoad());
    SimAdNetwork& ads = run.host.Ads();
    EXPECT_EQ(ads.Opened(AdFormat::RewardedInterstitial), 21) << "one at every continue";
    EXPECT_EQ(log.Count("Rewarded interstitial ad full screen content opened."), 21);
    int interstitials = ads.Opened(AdFormat::Interstitial);
    EXPECT_GE(interstitials, 1);
    EXPECT_LE(interstitials, 21) << "at most one a level";
    EXPECT_EQ(run.bot.AdsClosed(), 21 + interstitials) << "each closed once, the last one back in the menu";
    EXPECT_FALSE(ads.Showing());
    EXPECT_EQ(log.Count("closed"), 0) << "the bot closes interstitials only once they are over";
    EXPECT_EQ(run.host.Store().GetInt("6levels", -1), 0);
    StaticClass::ResetForTests();
}

// What a stretch of play leaves behind: the road so far, the store, where the camera looks. The
// stretch ends `frames` frames into the second level, however long the first one took.
std::string PlayIntoSecondLevel(long frames) {
    BotRun run;
    for (long n = 0; n < 20000 && run.bot.Road().size() < 3 && !run.bot.Stuck(); ++n) run.Play(1);
    run.Play(frames);
    Autoplay& bot = run.bot;
    test::TestHost& host = run.host;
    std::string trace;
    for (const std::string& step : bot.Road()) trace += step + ";";
    for (const char* key : {"0levels", "0-0", "0-1", "0-2", "hunts"})
        trace += std::string(key) + "=" + std::to_string(host.Store().GetInt(key)) + host.Store().GetString(key) + ";";
    if (Camera* cam = host.GetWorld().MainCamera()) {
        Vec3 p = cam->Position();
        trace += std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(cam->orthographicSize);
    }
    return trace;
}

TEST(BotPlaythrough, TheSameInputGivesTheSameGameEveryRun) {
    // Mid-way through the second level: finds recorded, the camera somewhere in the picture.
    std::string first = PlayIntoSecondLevel(150);
    EXPECT_EQ(first.rfind("menu;0-0;0-1;0levels", 0), 0u) << first;
    EXPECT_EQ(first.find("0-1=0;"), std::string::npos) << "finds of level 1 recorded: " << first;
    EXPECT_EQ(PlayIntoSecondLevel(150), first);
}

}  // namespace
}  // namespace gq
