// When the per-frame step asks for an interstitial. Ads are off here, so each request ends at
// once with the attempt reset: the pacing clock drops back to 0, and a find-paced request
// also leaves its count in lastSearchCount.
#include "PlayFixture.hpp"
#include "engine/Log.hpp"

namespace gq::test {
namespace {

class PacingTest : public PlayTest {
protected:
    void Find(int n) {
        for (int i = 0; i < n; ++i) p.TapFind(p.NextInWindow());
    }
    // Frames until the clock has passed `seconds` (it starts again at every request).
    void PlayUntilClockPasses(float seconds) {
        ASSERT_TRUE(p.host.StepUntil([&] { return p.Ctrl().showAdsCount > seconds; }, 20000));
    }
    void SetUp() override {
        PlayTest::SetUp();
        p.Play(0);
        ASSERT_EQ(p.Ctrl().round, 7);
    }
    PlayHost p;
};

TEST_F(PacingTest, TheSeventhFindAfterThirtySecondsAsksAtOnceAndOnlyOnce) {
    SearchingItemList& c = p.Ctrl();
    PlayUntilClockPasses(30);
    Find(6);
    EXPECT_EQ(c.lastSearchCount, -1);
    Find(1);
    EXPECT_EQ(c.lastSearchCount, 7);
    EXPECT_LT(c.showAdsCount, 0.1f);
    EXPECT_FALSE(c.isShowingAds);
    // Count 7 has fired: thirty more seconds at 7 ask nothing more.
    PlayUntilClockPasses(31);
    EXPECT_EQ(c.lastSearchCount, 7);
    // The clock has run on past thirty seconds since that request: the fourteenth find asks at once.
    Find(6);
    EXPECT_EQ(c.lastSearchCount, 7);
    Find(1);
    EXPECT_EQ(c.lastSearchCount, 14);
}

TEST_F(PacingTest, ASeventhFindTooEarlyAsksWhenThirtySecondsHavePassed) {
    SearchingItemList& c = p.Ctrl();
    Find(7);
    EXPECT_EQ(c.lastSearchCount, -1);
    PlayUntilClockPasses(30);
    p.host.Step();
    EXPECT_EQ(c.lastSearchCount, 7);
    EXPECT_LT(c.showAdsCount, 0.1f);
}

TEST_F(PacingTest, AnEighthFindBeforeThirtySecondsSkipsToTheFourteenth) {
    SearchingItemList& c = p.Ctrl();
    Find(8);
    PlayUntilClockPasses(31);
    EXPECT_EQ(c.lastSearchCount, -1);
    Find(5);
    EXPECT_EQ(c.lastSearchCount, -1);
    Find(1);
    EXPECT_EQ(c.lastSearchCount, 14);
}

TEST_F(PacingTest, ARoundTheSceneSetsBelowZeroStillPacesAndZeroNeverAsks) {
    SearchingItemList& c = p.Ctrl();
    c.round = -7;  // before the pace arrives the scene's value stands
    PlayUntilClockPasses(30);
    Find(7);
    EXPECT_EQ(c.lastSearchCount, 7);
    c.round = 0;
    PlayUntilClockPasses(30);
    Find(7);
    EXPECT_EQ(c.lastSearchCount, 7);
}

TEST_F(PacingTest, WithoutFindsTheClockAsksAfterFourMinutes) {
    SearchingItemList& c = p.Ctrl();
    // A find-paced request never comes at count 0, whatever the round.
    c.round = 1;
    PlayUntilClockPasses(239.9f);
    EXPECT_EQ(c.lastSearchCount, -1);
    p.host.StepUntil([&] { return c.showAdsCount < 1; }, 30);
    EXPECT_LT(c.showAdsCount, 1.0f);
    EXPECT_EQ(c.lastSearchCount, -1);
    EXPECT_FALSE(c.isShowingAds);

    // An interstitial that closed without an impression is logged every frame until the next attempt.
    LogCapture log;
    c.isEarnReward = false;
    p.host.Step(3);
    EXPECT_EQ(log.Count("closed"), 3);
}

}  // namespace
}  // namespace gq::test
