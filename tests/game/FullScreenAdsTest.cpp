// The full-screen ads on the real scenes with the test host's simulated network: the level's
// interstitial, the rewarded interstitials at the two doors between levels, and the rewarded
// ad that earns a free magnifier. Ads are on for Android unless a test says otherwise; the
// banner is taken as made so that no test depends on it.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/Log.hpp"
#include "engine/Time.hpp"
#include "game/GameSettings.hpp"
#include "game/ads/LevelUpAds.hpp"
#include "game/hints/HintBtn.hpp"
#include "game/menu/LevelPanel.hpp"
#include "game/menu/MaskCtrl.hpp"
#include "tests/game/PlayFixture.hpp"

namespace gq {
namespace {

using test::PlayHost;

// Gives every ad test below one host and a set of short helpers. The host is a member, so it
// exists before SetUp runs and lives until after TearDown; the flags set in SetUp therefore apply
// to the levels a test plays, not to the building of the host.
class FullScreenAdsTest : public test::PlayTest {
protected:
    void SetUp() override {
        // The base setup goes first, so whatever it sets cannot replace the platform and ad flags
        // chosen below.
        PlayTest::SetUp();
        Application::platform = RuntimePlatform::Android;
        StaticClass::isShowAdsAndroid = true;
        StaticClass::isShowBanner = true;
    }
    void TearDown() override {
        // The platform is static and would outlast the test object, so it is put to LinuxPlayer
        // before the base tears down.
        Application::platform = RuntimePlatform::LinuxPlayer;
        PlayTest::TearDown();
    }

    World& W() { return play.host.GetWorld(); }
    SimAdNetwork& Ads() { return play.host.Ads(); }
    SearchingItemList& Level() { return play.Ctrl(); }
    void Step(int frames = 1) { play.host.Step(frames); }
    // Frames enough for every load asked for so far to come back.
    void SettleLoads() { Step(int(Ads().Settings().latencySeconds * 60) + 2); }
    // A scene without a mask object counts as mask down, so a false answer does not prove that the
    // mask exists.
    bool MaskUp() {
        GameObject* mask = W().FindByPath("Canvas/adMask");
        return mask && mask->ActiveSelf();
    }
    AudioSource* Music() { return W().FindByPath("soundObj")->GetComponent<AudioSource>(); }
    bool MusicPlaying() { return Music()->IsPlaying(); }
    // The player presses the close button of the ad on screen.
    void CloseAd() {
        // The tap goes to the centre of the button: with x = 10 and w = 40 it lands at x = 30.
        Rect r = SimAdNetwork::CloseButtonRect();
        play.host.Tap({r.x + r.w * 0.5f, r.y + r.h * 0.5f});
    }
    // Reaching the end does not close the ad. The tests call CloseAd afterwards, and check what
    // the ad has changed before and after that tap.
    bool WatchToTheEnd() { return play.host.StepUntil([&] { return Ads().ShowingFinished(); }); }
    // Plays theme `theme` with its stored level, lets its ads load and checks that its music plays.
    void PlayLevel(int theme) {
        play.Play(theme);
        SettleLoads();
        // A failed ASSERT returns from this helper only; the test that called it carries on with
        // its next line.
        ASSERT_TRUE(MusicPlaying());
    }

    PlayHost play;
};

// ---------------------------------------------------------------- the interstitial during play

TEST_F(FullScreenAdsTest, TheInterstitialComesAtThePaceAndClosesBackIntoTheLevelWithTheMusic) {
    // The round the level is expected to start with, checked through c.round below. It has to be
    // set before the level is played.
    StaticClass::scene0level0 = 3;
    LogCapture log;
    PlayLevel(0);
    SearchingItemList& c = Level();
    ASSERT_EQ(c.round, 3);
    ASSERT_TRUE(c.interstitialAd);
    EXPECT_TRUE(log.Has("Loading interstitial ad."));
    // The expected line is built from the loaded ad's own response, so the test does not depend on
    // the text the simulated network makes up.
    EXPECT_TRUE(log.Has("Interstitial ad loaded with response : " + c.interstitialAd->GetResponseInfo()->ToString()));
    EXPECT_EQ(Ads().LastRequest(AdFormat::Interstitial)->keywords.size(), 0u) << "an empty request";

    ASSERT_TRUE(play.host.StepUntil([&] { return c.showAdsCount > 30; }, 3000));
    // The next object is looked up again for each tap, because a found one leaves the window. The
    // first two finds must leave the level running for the third to be tapped.
    for (int i = 0; i < 3; ++i) play.TapFind(play.NextInWindow());
    EXPECT_EQ(Ads().Showing(), AdFormat::Interstitial) << "the third find after thirty seconds";
    EXPECT_TRUE(MaskUp());
    EXPECT_FALSE(MusicPlaying());
    EXPECT_TRUE(c.isShowingAds);
    EXPECT_FALSE(c.isEarnReward);

    // The impression ends the attempt while the ad still covers the level.
    ASSERT_TRUE(play.host.StepUntil([&] { return c.isEarnReward; }, 120));
    EXPECT_EQ(Ads().Showing(), AdFormat::Interstitial);
    // isShowingAds follows the attempt, not the screen: it is already false here while the network
    // still reports the interstitial as showing.
    EXPECT_FALSE(c.isShowingAds);
    EXPECT_LT(c.showAdsCount, 0.1f) << "the pacing counts from the impression";
    EXPECT_TRUE(MusicPlaying());

    ASSERT_TRUE(WatchToTheEnd());
    CloseAd();
    EXPECT_FALSE(Ads().Showing());
    EXPECT_FALSE(MaskUp());
    EXPECT_TRUE(MusicPlaying());
    EXPECT_FALSE(c.isShowingAds);
    EXPECT_TRUE(c.isEarnReward);
    // The line is what the level logs when an ad closes with isEarnReward still false. Here the
    // impression has set the flag, so the close must stay silent.
    EXPECT_FALSE(log.Has("closed"));

    // One interstitial per level: the next trigger ends at once, without an ad.
    log.Clear();
    ASSERT_TRUE(play.host.StepUntil([&] { return c.showAdsCount > 30; }, 3000));
    for (int i = 0; i < 3; ++i) play.TapFind(play.NextInWindow());
    // The mark moves to the find count at each trigger, even one that brings no ad: three finds
    // before the first and three more make 6.
    EXPECT_EQ(c.lastSearchCount, 6);
    EXPECT_FALSE(Ads().Showing());
    EXPECT_FALSE(MaskUp());
    EXPECT_TRUE(MusicPlaying());
    EXPECT_LT(c.showAdsCount, 0.1f);
    // Closing an interstitial does not ask for a replacement, unlike the rewarded ad, whose close
    // starts another load.
    EXPECT_EQ(Ads().LoadsRequested(AdFormat::Interstitial), 1);
    EXPECT_FALSE(log.Has("Loading interstitial ad."));
}

TEST_F(FullScreenAdsTest, AnInterstitialClosedBeforeItsImpressionLeavesTheLevelLoggingClosed) {
    // Puts the impression far beyond the moment of closing, so the ad goes away while isEarnReward
    // is still false.
    Ads().Settings().impressionSeconds = 100;
    StaticClass::scene0level0 = 3;
    PlayLevel(0);
    SearchingItemList& c = Level();
    ASSERT_TRUE(play.host.StepUntil([&] { return c.showAdsCount > 30; }, 3000));
    for (int i = 0; i < 3; ++i) play.TapFind(play.NextInWindow());
    ASSERT_EQ(Ads().Showing(), AdFormat::Interstitial);
    CloseAd();
    ASSERT_FALSE(Ads().Showing());
    EXPECT_FALSE(c.isShowingAds);
    EXPECT_FALSE(c.isEarnReward);
    EXPECT_FALSE(MaskUp());
    EXPECT_TRUE(MusicPlaying());
    LogCapture log;
    Step(3);
    // The capture starts after the close, so it holds exactly the three frames stepped above, one
    // line for each.
    EXPECT_EQ(log.Count("closed"), 3) << "every frame until the next attempt";
}

TEST_F(FullScreenAdsTest, AnInterstitialThatCannotBeShownEndsTheAttemptWithTheMaskDownAndTheMusicOn) {
    // The cases run one after another on the same host, so the load counts add up from case to
    // case. A null error means that no load error is looked for, as with ads off, where the load
    // itself still succeeds.
    struct Case {
        const char* name;
        bool adsOn;
        AdOutcome outcome;
        bool waitForLoad;   // the trigger comes after the load has come back
        const char* error;  // the error line of the load
    } cases[] = {
        {"ads off", false, AdOutcome::Fill, true, nullptr},
        {"no fill", true, AdOutcome::NoFill, true,
         "Interstitial ad failed to load an ad with error : Code: 3, Domain: sim, Message: No fill."},
        {"an empty result", true, AdOutcome::Empty, true,
         "Unexpected error: Interstitial load event fired with null ad and null error."},
        {"still loading", true, AdOutcome::Fill, false, nullptr},
        {"failed to show", true, AdOutcome::FailToShow, true, nullptr},
    };
    int n = 0;  // levels played before this case
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        StaticClass::isShowAdsAndroid = k.adsOn;
        // The outcome is scripted before the level is played because the level asks for its ad as
        // it starts.
        Ads().Script(AdFormat::Interstitial, {k.outcome});
        LogCapture log;
        // PlayLevel would always wait for the loads, which would spoil the case that needs the
        // load to be still under way.
        play.Play(0);
        if (k.waitForLoad) SettleLoads();
        ASSERT_TRUE(MusicPlaying());
        SearchingItemList& c = Level();
        if (k.error) {
            // The whole log entry is compared, so its flag has to match as well as its text.
            EXPECT_TRUE(std::find(log.Lines().begin(), log.Lines().end(), LogLine{true, k.error}) != log.Lines().end());
            EXPECT_FALSE(c.interstitialAd);
        }
        // Moves the counter straight to its limit, so the next frame starts an attempt without a
        // single find.
        c.showAdsCount = c.showAdsInterval;  // four minutes without an ad
        Step();
        Step(2);  // a failure to show comes back in the next frames
        EXPECT_FALSE(Ads().Showing());
        EXPECT_FALSE(c.isShowingAds);
        EXPECT_TRUE(c.isEarnReward);
        EXPECT_LT(c.showAdsCount, 0.1f) << "the pacing starts again";
        EXPECT_FALSE(MaskUp());
        EXPECT_TRUE(MusicPlaying());
        // With n levels played before, this level adds one load: in the second case n is 1 and the
        // total must be 2. The attempt itself must not add another.
        EXPECT_EQ(Ads().LoadsRequested(AdFormat::Interstitial), n + 1) << "loaded whether or not ads are on; never again";
        // Lets the load left open by the "still loading" case come back before the next case
        // scripts its own outcome.
        SettleLoads();
        ++n;
    }
}

TEST_F(FullScreenAdsTest, AdsGoWithTheirSceneAndTheEventsOfOneStillOnScreenAreDropped) {
    PlayLevel(0);
    EXPECT_EQ(Ads().AdsAlive(), 3) << "the interstitial, the level-up ad and the rewarded ad";
    Level().showAdsCount = Level().showAdsInterval;
    Step();
    ASSERT_EQ(Ads().Showing(), AdFormat::Interstitial);

    play.host.UseMarkerScenes();
    // The marker scene brings no ads of its own, so the count below shows what the old level left
    // behind: 3 before the change, 1 while the interstitial is up, 0 after its close.
    W().LoadScene(0);
    Step();
    ASSERT_NE(W().FindByPath("scene0"), nullptr);
    EXPECT_EQ(Ads().AdsAlive(), 1) << "only the one on screen is left";
    ASSERT_TRUE(WatchToTheEnd());
    CloseAd();  // its impression and close find no controller
    Step();
    EXPECT_FALSE(Ads().Showing());
    EXPECT_EQ(Ads().AdsAlive(), 0);
}

// ---------------------------------------------------------------- the doors between levels

class DoorsTest : public FullScreenAdsTest {
protected:
    // Completes the level and presses continue once the panel is up, as the player does.
    void Continue() {
        // Completes the level directly instead of finding every object, since these tests are
        // about what happens after the panel.
        Level().CompleteLevel();
        LevelPanel* panel = W().FindByPath("Canvas/levelPanel")->GetComponent<LevelPanel>();
        // The flag is true while the panel is still coming in and false once it is in place, so
        // the wait is for false.
        ASSERT_TRUE(play.host.StepUntil([&] { return !panel->isShowPanel; }));
        play.host.TapUi("Canvas/levelPanel/ContinueBtn");
    }
    // The menu with theme `theme` unlocked and its intro panel up.
    void OpenIntro(int theme) {
        // Both locks are written before the menu scene loads. For theme 2 these are scene0lock and
        // scene2lock; for theme 0 both lines write the same key.
        play.host.Store().SetInt("scene0lock", 1);
        play.host.Store().SetInt("scene" + std::to_string(theme) + "lock", 1);
        play.host.LoadScene(0);
        // The intro's ad must be back before Start is pressed, or the press would test an ad that
        // is not ready.
        SettleLoads();
        play.host.TapUi("Canvas/MenuButtons/MenuBtn" + std::to_string(theme));
        MaskCtrl* intro = W().FindByPath("Canvas/Mask")->GetComponent<MaskCtrl>();
        ASSERT_TRUE(play.host.StepUntil([&] { return !intro->isShowPanel; }));
        ASSERT_TRUE(MusicPlaying());
    }
    void PressStart() { play.host.TapUi("Canvas/Mask/StartBtn"); }
};

TEST_F(DoorsTest, WatchingTheLevelUpAdLoadsTheNextLevelWhileTheAdIsStillUp) {
    // The key is the theme number followed by "levels" and holds the level reached: 0 here, and 1
    // once the reward has advanced it.
    play.host.Store().SetInt("2levels", 0);
    LogCapture log;
    PlayLevel(2);
    EXPECT_TRUE(log.Has("Loading rewarded interstitial ad."));
    LevelUpAds* door = W().FindByPath("LevelUpAds")->GetComponent<LevelUpAds>();
    ASSERT_TRUE(door->rewardedInterstitialAd);
    EXPECT_TRUE(log.Has("Rewarded interstitial ad loaded with response : " +
                        door->rewardedInterstitialAd->GetResponseInfo()->ToString()));
    Continue();
    EXPECT_TRUE(log.Has("####### @@@@2  True"));
    EXPECT_EQ(Ads().Showing(), AdFormat::RewardedInterstitial);
    EXPECT_TRUE(MaskUp());
    EXPECT_FALSE(MusicPlaying());
    Step();
    EXPECT_TRUE(log.Has("Rewarded interstitial ad full screen content opened."));

    ASSERT_TRUE(play.host.StepUntil([&] { return Ads().ShowingRewardEarned(); }));
    Step();  // the reward's scene change happens at the end of its frame
    EXPECT_EQ(StaticClass::currentLevel, 1);
    EXPECT_EQ(play.host.Store().GetInt("2levels"), 1);
    // Theme 2 uses scene 3 at both levels, so the index alone does not show an advance;
    // currentLevel and the stored number do.
    EXPECT_EQ(W().ActiveSceneIndex(), 3);
    EXPECT_EQ(Ads().Showing(), AdFormat::RewardedInterstitial) << "the next level came without waiting for the close";
    CloseAd();  // the closed event finds the old door gone
    Step();
    EXPECT_FALSE(Ads().Showing());
    EXPECT_FALSE(MaskUp());
    EXPECT_EQ(StaticClass::currentLevel, 1);
    SettleLoads();
    EXPECT_EQ(Ads().AdsAlive(), 3) << "the old scene's ads are released";
}

TEST_F(DoorsTest, SkippingTheLevelUpAdLeavesTheLevelNotAdvancedAndTheMusicPaused) {
    play.host.Store().SetInt("2levels", 0);
    PlayLevel(2);
    Continue();
    ASSERT_EQ(Ads().Showing(), AdFormat::RewardedInterstitial);
    // Closes the ad before its reward is earned, which is what makes this a skip.
    Step(30);
    CloseAd();
    // A scene change asked for late would have time to show in these frames, so the checks below
    // cover more than the moment of closing.
    Step(60);
    EXPECT_FALSE(Ads().Showing());
    EXPECT_FALSE(MaskUp());
    EXPECT_FALSE(MusicPlaying());
    EXPECT_FALSE(W().HasPendingSceneLoad());
    EXPECT_EQ(W().ActiveSceneIndex(), 3);
    EXPECT_EQ(StaticClass::currentLevel, 0);
    EXPECT_EQ(play.host.Store().GetInt("2levels"), 0);
}

TEST_F(DoorsTest, ALevelUpAdThatCannotBeShownGoesOnToTheNextLevel) {
    struct Case {
        const char* name;
        bool adsOn;
        AdOutcome outcome;
        const char* error;  // the error line of the load
    } cases[] = {
        {"ads off", false, AdOutcome::Fill, nullptr},
        {"no fill", true, AdOutcome::NoFill,
         "Rewarded interstitial ad failed to load an ad with error : Code: 3, Domain: sim, Message: No fill."},
        {"an empty result", true, AdOutcome::Empty,
         "Unexpected error: Rewarded interstitial load event fired with null ad and null error."},
        {"failed to show", true, AdOutcome::FailToShow, nullptr},
    };
    int n = 0;  // levels played before this case
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        StaticClass::isShowAdsAndroid = k.adsOn;
        // The case before has moved the stored level on to 1, so it goes back to 0 for the
        // expected step from 0 to 1 to mean something.
        play.host.Store().SetInt("2levels", 0);
        Ads().Script(AdFormat::RewardedInterstitial, {k.outcome});
        LogCapture log;
        PlayLevel(2);
        if (k.error) {
            EXPECT_TRUE(std::find(log.Lines().begin(), log.Lines().end(), LogLine{true, k.error}) != log.Lines().end());
        }
        EXPECT_EQ(Ads().LoadsRequested(AdFormat::RewardedInterstitial), n + 1) << "loaded whether or not ads are on";
        Continue();
        Step(2);  // a failure to show comes back in the next frames
        EXPECT_EQ(W().ActiveSceneIndex(), 3);
        EXPECT_EQ(StaticClass::currentLevel, 1);
        EXPECT_EQ(play.host.Store().GetInt("2levels"), 1);
        EXPECT_FALSE(Ads().Showing());
        EXPECT_FALSE(MaskUp());
        // The counts expected above are therefore 1, 3, 5 and 7 over the four cases.
        n += 2;  // this level's door and the next one's
        SettleLoads();
    }
}

TEST_F(DoorsTest, TheFirstThemeStartsWithoutAnAdWhateverTheConfiguration) {
    OpenIntro(0);
    EXPECT_EQ(Ads().LoadsRequested(AdFormat::RewardedInterstitial), 1) << "the intro's ad is loaded all the same";
    // Ads are on and the ad has had time to load, so going straight in comes from the theme being
    // the first.
    PressStart();
    EXPECT_EQ(W().ActiveSceneIndex(), 1);
    EXPECT_FALSE(Ads().Showing());
}

TEST_F(DoorsTest, SkippingTheIntroAdKeepsTheIntroAndStartingAgainGoesInWithoutASecondAd) {
    OpenIntro(2);
    PressStart();
    ASSERT_EQ(Ads().Showing(), AdFormat::RewardedInterstitial);
    EXPECT_TRUE(MaskUp());
    EXPECT_FALSE(MusicPlaying());
    Step(10);
    CloseAd();
    Step();
    EXPECT_FALSE(Ads().Showing());
    EXPECT_FALSE(MaskUp());
    EXPECT_EQ(W().ActiveSceneIndex(), 0);
    EXPECT_TRUE(W().FindByPath("Canvas/Mask")->ActiveInHierarchy()) << "the intro is still there";

    PressStart();
    EXPECT_FALSE(Ads().Showing());
    EXPECT_EQ(W().ActiveSceneIndex(), 3);
    // currentScene holds the theme number, one less than the index of the scene it is played in.
    EXPECT_EQ(StaticClass::currentScene, 2);
}

TEST_F(DoorsTest, WatchingTheIntroAdStartsTheThemeBeforeTheAdCloses) {
    OpenIntro(2);
    PressStart();
    // The wait ends at the scene change, not at the end of the ad, so the checks that follow see
    // the new scene with the ad still over it.
    ASSERT_TRUE(play.host.StepUntil([&] { return W().ActiveSceneIndex() == 3; }));
    EXPECT_EQ(Ads().Showing(), AdFormat::RewardedInterstitial);
    CloseAd();
    Step();
    EXPECT_FALSE(Ads().Showing());
    EXPECT_FALSE(MaskUp());
    EXPECT_EQ(W().ActiveSceneIndex(), 3);
}

// ---------------------------------------------------------------- the rewarded ad for a free magnifier

class FreeHintTest : public FullScreenAdsTest {
protected:
    void SetUp() override {
        FullScreenAdsTest::SetUp();
        // The count must be 0 before the level is played, so that pressing the hint button offers
        // the ad instead of spending a magnifier.
        play.host.Store().SetInt(PrefKeys::hunts, 0);
        PlayLevel(0);
        // The button and the camera belong to this scene. A test that plays another level has to
        // look up again what it goes on using.
        hint = W().FindByPath("Canvas/HintBtn")->GetComponent<HintBtn>();
        cam = W().MainCamera();
        startSize = cam->orthographicSize;
    }
    // The hint button with none left, then the panel's watch button once the panel is down.
    void TakeTheOffer() {
        play.host.TapUi("Canvas/HintBtn");
        FreeMagnifierPanel* panel = W().FindByPath("Canvas/FreeMagnifierPanel")->GetComponent<FreeMagnifierPanel>();
        // Being shown is not enough: the panel must also have finished dropping before its button
        // is tapped.
        ASSERT_TRUE(play.host.StepUntil([&] { return panel->isShow && !panel->isDrop; }));
        play.host.TapUi("Canvas/FreeMagnifierPanel/WatchBtn");
    }
    // A hint zooms the camera in, so a size below the one noted at the start is the sign that it
    // was given.
    bool HintGiven() { return cam->orthographicSize < startSize; }

    HintBtn* hint = nullptr;
    Camera* cam = nullptr;
    float startSize = 0;
};

TEST_F(FreeHintTest, WatchingTheAdToTheEndGivesAFreeHintWhenItClosesAndAsksForTheNextAd) {
    EXPECT_EQ(Ads().LastRequest(AdFormat::Rewarded)->keywords, std::vector<std::string>{GameSettings::Current().keywordTag});
    ASSERT_TRUE(hint->rewardedAd);
    // Kept only to compare addresses later. It must not be dereferenced after the replacement
    // arrives, because the ad is released then.
    const RewardedAd* first = hint->rewardedAd.get();
    // Over the thirty seconds that let finds bring an interstitial, yet under the four minutes
    // that bring one without them, so none interferes and the reset to 0 after the close is plain
    // to see.
    Level().showAdsCount = 200;
    LogCapture log;
    TakeTheOffer();
    EXPECT_TRUE(log.Has("####### @@@@3  True"));
    EXPECT_EQ(Ads().Showing(), AdFormat::Rewarded);
    EXPECT_TRUE(MaskUp());
    Step();
    EXPECT_FALSE(MusicPlaying());

    ASSERT_TRUE(WatchToTheEnd());
    Step();
    EXPECT_TRUE(hint->isRewared);
    EXPECT_FALSE(HintGiven()) << "the hint waits for the close";
    CloseAd();
    EXPECT_TRUE(HintGiven());
    // The default of -1 makes a missing key fail the check as well as a changed count.
    EXPECT_EQ(play.host.Store().GetInt(PrefKeys::hunts, -1), 0) << "the hint was free";
    EXPECT_LT(Level().showAdsCount, 0.1f) << "no interstitial right after it";
    EXPECT_TRUE(MusicPlaying());
    EXPECT_FALSE(MaskUp());
    EXPECT_FALSE(hint->isRewared);
    EXPECT_EQ(Ads().LoadsRequested(AdFormat::Rewarded), 2);
    SettleLoads();
    EXPECT_NE(hint->rewardedAd.get(), first);
    EXPECT_EQ(Ads().AdsAlive(), 3) << "the ad it replaced is released";
}

TEST_F(FreeHintTest, ARewardNeverCarriesOverToAnAdClosedEarly) {
    TakeTheOffer();
    ASSERT_TRUE(WatchToTheEnd());
    Step();
    CloseAd();
    ASSERT_TRUE(HintGiven());
    SettleLoads();
    // The hint just given left the camera zoomed in. Without this, HintGiven would still be true
    // and the last check could not tell whether a second hint came.
    cam->orthographicSize = startSize;
    TakeTheOffer();
    ASSERT_EQ(Ads().Showing(), AdFormat::Rewarded);
    Step(20);
    CloseAd();
    EXPECT_FALSE(HintGiven());
    EXPECT_TRUE(MusicPlaying());
    EXPECT_FALSE(MaskUp());
    // One load came with the scene and one with each of the two closes, so closing early asks for
    // a new ad too.
    EXPECT_EQ(Ads().LoadsRequested(AdFormat::Rewarded), 3);
}

TEST_F(FreeHintTest, WithNoAdReadyOrOneThatFailsToShowTheMaskComesDownAndTheLevelGoesOn) {
    // The one shown last is handed over again before its replacement has come: it fails to show.
    Ads().Settings().latencySeconds = 100;
    // The first ad was loaded in SetUp at the usual latency; only the replacement asked for at the
    // close is held up.
    TakeTheOffer();
    ASSERT_TRUE(WatchToTheEnd());
    CloseAd();
    ASSERT_EQ(Ads().LoadsRequested(AdFormat::Rewarded), 2);
    TakeTheOffer();
    Step(2);
    EXPECT_FALSE(Ads().Showing());
    EXPECT_FALSE(MaskUp());
    EXPECT_TRUE(MusicPlaying());
    EXPECT_EQ(Ads().LoadsRequested(AdFormat::Rewarded), 3) << "the failure asks for another";

    // A scene whose load never came: nothing to show.
    Ads().Settings().latencySeconds = 1;
    // The latency comes down first because SettleLoads works from it: 1 second gives 62 frames,
    // while 100 would give 6002. The outcome is scripted before PlayLevel, which starts the load.
    Ads().Script(AdFormat::Rewarded, {AdOutcome::NoFill});
    PlayLevel(0);
    // Playing the level again built a new scene, so the pointer taken in SetUp no longer serves.
    hint = W().FindByPath("Canvas/HintBtn")->GetComponent<HintBtn>();
    ASSERT_FALSE(hint->rewardedAd);
    LogCapture log;
    TakeTheOffer();
    EXPECT_TRUE(log.Has("Rewarded ad is not ready yet."));
    EXPECT_FALSE(Ads().Showing());
    EXPECT_FALSE(MaskUp());
    EXPECT_TRUE(MusicPlaying());
}

TEST_F(FreeHintTest, WithAdsOffTheOfferGivesTheHintAtOnce) {
    // Switched off only after SetUp has loaded an ad, so the hint comes from the setting being
    // read when the offer is taken, not from the lack of an ad.
    StaticClass::isShowAdsAndroid = false;
    TakeTheOffer();
    EXPECT_TRUE(HintGiven());
    EXPECT_FALSE(Ads().Showing());
    EXPECT_FALSE(MaskUp());
    EXPECT_TRUE(MusicPlaying());
    EXPECT_EQ(play.host.Store().GetInt(PrefKeys::hunts, -1), 0);
}

}  // namespace
}  // namespace gq
