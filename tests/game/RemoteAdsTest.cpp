// Ad availability, the SDK start, the remote ad configuration and the banner, on the real
// scenes: the simulated ad network of the test host, and the development configuration host
// on loopback serving exactly the body each test writes, fetched over real HTTPS.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/Http.hpp"
#include "engine/Log.hpp"
#include "engine/Time.hpp"
#include "game/GameSettings.hpp"
#include "game/ads/LevelUpAds.hpp"
#include "game/hints/HintBtn.hpp"
#include "game/menu/MenuCtrl.hpp"
#include "game/play/SearchingItemList.hpp"
#include "game/remote/RemoteConfig.hpp"
#include "game/state/StaticClass.hpp"
#include "tests/game/PlayFixture.hpp"
#include "tests/support/ConfigHost.hpp"

namespace gq {
namespace {

// ---------------------------------------------------------------- which switch each component reads

TEST(CheckShowAds, EachComponentCopiesItsPlatformsSwitchAndLogsItsLine) {
    // The two rows of each platform carry opposite switches, and where a component must copy its
    // switch the flag starts at the opposite value for the menu, level, level-up and start
    // components. For IPhonePlayer with iOS on, it starts false and must end true. On LinuxPlayer
    // both switches oppose the starting flag instead, so reading either one would show.
    struct Case {
        RuntimePlatform platform;
        bool ios, android;
        bool before;    // the flag before the check
        bool expected;  // after it, for the components whose editor run reads iOS's switch
        bool hint;      // after it, for the hint button, whose editor run reads Android's
    } cases[] = {
        {RuntimePlatform::IPhonePlayer, true, false, false, true, true},
        {RuntimePlatform::IPhonePlayer, false, true, true, false, false},
        {RuntimePlatform::Android, true, false, true, false, false},
        {RuntimePlatform::Android, false, true, false, true, true},
        {RuntimePlatform::OSXEditor, true, false, false, true, false},
        {RuntimePlatform::OSXEditor, false, true, true, false, true},
        {RuntimePlatform::LinuxPlayer, true, true, false, false, false},  // reads neither: unchanged
        {RuntimePlatform::LinuxPlayer, false, false, true, true, true},
    };
    LogCapture log;
    for (const Case& c : cases) {
        // The trace packs the case into one number: the platform times 100, then a digit for each
        // switch. A number ending in 10 means iOS on and Android off.
        SCOPED_TRACE(int(c.platform) * 100 + c.ios * 10 + c.android);
        Application::platform = c.platform;
        StaticClass::isShowAdsIOS = c.ios;
        StaticClass::isShowAdsAndroid = c.android;
        // One capture spans all cases, and the log is compared as a whole below, so lines of the
        // previous case must go first.
        log.Clear();
        MenuCtrl menu;
        SearchingItemList level;
        LevelUpAds levelUp;
        StartBtnAds start;
        HintBtn hint;
        menu.isShowAds = level.isShowAds = levelUp.isShowAds = start.isShowAds = hint.isShowAds = c.before;
        // The order of these five calls fixes the order of the expected lines: menu, level-up,
        // hint. The level and the start button log nothing, which is why five calls give three
        // lines.
        menu.checkShowAds();
        level.checkShowAds();
        levelUp.checkShowAds();
        start.checkShowAds();
        hint.checkShowAds();
        EXPECT_EQ(menu.isShowAds, c.expected);
        EXPECT_EQ(level.isShowAds, c.expected);
        EXPECT_EQ(levelUp.isShowAds, c.expected);
        EXPECT_EQ(start.isShowAds, c.expected);
        EXPECT_EQ(hint.isShowAds, c.hint);
        std::string flag = c.expected ? "True" : "False";
        std::string hintFlag = c.hint ? "True" : "False";
        EXPECT_EQ(log.Lines(), (std::vector<LogLine>{{false, "####### @@@@1  " + flag},
                                                     {false, "####### @@@@2  " + flag},
                                                     {false, "####### @@@@3  " + hintFlag}}))
            << "the menu, the level-up controller and the hint button log their flag, also when it was left unchanged";
    }
    // The platform and the switches are static and outlive this test, so both are put back for
    // whichever test runs next.
    Application::platform = RuntimePlatform::LinuxPlayer;
    StaticClass::ResetForTests();
}

TEST(RemoteConfigRecord, RequestTypesNameTheirMethodAndCountsMapToTheirFields) {
    // The request type is turned into an HttpMethod by its number alone, so the two enums must
    // keep matching values. Reordering either one breaks these three lines.
    EXPECT_EQ(MethodName(HttpMethod(int(RequestType::GET))), "GET");
    EXPECT_EQ(MethodName(HttpMethod(int(RequestType::POST))), "POST");
    EXPECT_EQ(MethodName(HttpMethod(int(RequestType::PUT))), "PUT");
    // One record mixes good and bad fields: a lower-case "ios", a count written as text, and 1e12,
    // far above the 32-bit limit of 2147483647. The bad ones must fall back to their defaults
    // without spoiling the rest of the record.
    auto ads = ReadJsonRecord<AdsValue>(R"({"Android": true, "scene0level0": 2, "scene6level2": 5, "scene9level2": 9,
                                            "ios": true, "scene2level1": "4", "scene3level0": 1e12})");
    ASSERT_TRUE(ads);
    EXPECT_FALSE(ads->Ios) << "names match case and all";
    EXPECT_TRUE(ads->Android);
    // Count takes the theme and then the level, and gives a pointer into the record. Themes 0 to 9
    // and levels 0 to 2 exist; the calls with theme 10 and level 3 below step just past each end
    // and get null.
    EXPECT_EQ(*ads->Count(0, 0), 2);
    EXPECT_EQ(*ads->Count(6, 2), 5);
    EXPECT_EQ(*ads->Count(9, 2), 9);
    EXPECT_EQ(*ads->Count(2, 1), 0) << "a text is not a count";
    EXPECT_EQ(*ads->Count(3, 0), 0) << "out of 32-bit range";
    EXPECT_EQ(ads->Count(10, 0), nullptr);
    EXPECT_EQ(ads->Count(0, 3), nullptr);
    // This count is absent from the JSON. Starting it at 8 makes the later 0 prove an overwrite
    // rather than a value that was never touched.
    StaticClass::scene6level0 = 8;
    RemoteConfig::InitAdsCount(*ads);
    EXPECT_EQ(StaticClass::scene0level0, 2);
    EXPECT_EQ(StaticClass::scene6level2, 5);
    EXPECT_EQ(StaticClass::scene9level2, 9);
    EXPECT_EQ(StaticClass::scene6level0, 0) << "every count is copied, missing ones as 0";
    StaticClass::ResetForTests();
}

// ---------------------------------------------------------------- the fetch over HTTPS

constexpr const char* kAdsOn = R"({"Ios": true, "Android": true, "scene0level0": 3, "scene2level1": 4})";
constexpr const char* kIosOnly = R"({"Ios": true, "Android": false, "scene2level1": 4})";

// One HTTPS host serves the whole suite, while each test gets its own client and game host. Game
// settings, platform and current client are global, so SetUp points them at the test's own objects
// and TearDown puts them back.
class RemoteAdsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = std::make_unique<test::ConfigHost>(); }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(server_->Ready()) << server_->Failure();
        test::ResetGameState();
        // The copy must be taken before remoteHost is changed on the next line, or TearDown would
        // restore the test's address.
        saved_ = GameSettings::Current();
        GameSettings::Current().remoteHost = server_->Host();
        HttpSettings s;
        // The host's certificate is checked against this extra CA file, so the fetch goes through
        // real TLS verification.
        s.extraCaFile = server_->CaFile();
        s.totalTimeoutMs = 5000;
        http_ = std::make_unique<HttpClient>(s);
        HttpClient::SetCurrent(http_.get());
        host.GetRuntime().SetNetworkPoll([this] { http_->Poll(); });
        Application::platform = RuntimePlatform::Android;
        // The host is shared by the suite and its counter keeps running, so each test counts from
        // where it began.
        requestsBefore_ = server_->Requests();
    }
    void TearDown() override {
        // The current client is a raw pointer to the one http_ owns, so it is cleared before the
        // fixture destroys that client.
        HttpClient::SetCurrent(nullptr);
        Application::platform = RuntimePlatform::LinuxPlayer;
        GameSettings::Current() = saved_;
        test::ResetGameState();
    }

    // Frames with a short real pause each (the host answers in real time) until no fetch is
    // running any more, within five seconds.
    bool FetchesDone() {
        auto running = [this] {
            for (GameObject* o : host.GetWorld().Objects())
                if (o->IsSequenceRunning("MakeRequests")) return true;
            return false;
        };
        // The limit is on the real clock, since the reply comes over a real socket however many
        // frames have run.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (running() && std::chrono::steady_clock::now() < end) {
            host.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Asked once more, so that running out of time gives false and fails the caller's ASSERT.
        // With no fetch started the answer is true at once, so the frame that starts the fetches
        // must run first.
        return !running();
    }
    void StartMenu() {
        // Loading alone does not start the components; the frame after it does, and with it the
        // menu's fetch.
        host.LoadScene(0);
        host.Step();
    }
    // Scene 0 is the menu, so theme N is scene N + 1: Play(2) loads scene 3. The stored level for
    // that theme is under "2levels".
    void Play(int theme) {
        StaticClass::currentScene = theme;
        host.LoadScene(theme + 1);
        host.Step();
    }
    // Call this with a level loaded, as the item bar is looked up by its path and used straight
    // away.
    SearchingItemList& Level() { return *host.GetWorld().FindByPath("Canvas/ItemBar")->GetComponent<SearchingItemList>(); }
    int Requests() const { return server_->Requests() - requestsBefore_; }
    // Lets the banner's load (the simulated latency) complete.
    void SettleAds() { host.Step(int(host.Ads().Settings().latencySeconds * 60) + 2); }

    static inline std::unique_ptr<test::ConfigHost> server_;
    GameSettings saved_;
    std::unique_ptr<HttpClient> http_;
    int requestsBefore_ = 0;
    // Declared after http_, so it is destroyed first: its network poll calls into that client.
    test::TestHost host;
};

TEST_F(RemoteAdsTest, TheMenusFetchSwitchesAdsOnAndOneBannerStaysThroughLevelsAndBackAtTheMenu) {
    server_->SetBody(kAdsOn);
    LogCapture log;
    StartMenu();
    SimAdNetwork& ads = host.Ads();
    EXPECT_EQ(ads.ConfigurationsSet(), 1);
    EXPECT_EQ(ads.LastConfiguration().tagForChildDirectedTreatment, TagForChildDirectedTreatment::True);
    EXPECT_EQ(ads.LastConfiguration().testDeviceIds,
              (std::vector<std::string>{"SIMULATOR", GameSettings::Current().testDeviceId}));
    EXPECT_EQ(ads.Initializations(), 1);
    EXPECT_TRUE(log.Has("####### @@@@1  False"));
    EXPECT_EQ(ads.BannersCreated(), 0) << "nothing before the reply";

    ASSERT_TRUE(FetchesDone());
    EXPECT_EQ(Requests(), 1);
    EXPECT_TRUE(StaticClass::isShowAdsAndroid);
    EXPECT_EQ(StaticClass::scene2level1, 4);
    EXPECT_TRUE(log.Has("####### @@@@1  True"));
    // This marker is the menu making the banner; a level making it logs the exclamation marks
    // instead. Counting both tells which scene did it.
    EXPECT_EQ(log.Count("%%%%% "), 1);
    EXPECT_TRUE(StaticClass::isShowBanner);
    ASSERT_TRUE(StaticClass::bannerAd);
    EXPECT_EQ(StaticClass::bannerAd->AdUnitId(), Constants::BannerId);
    EXPECT_EQ(StaticClass::bannerAd->Position(), AdPosition::Bottom);
    EXPECT_EQ(ads.LastRequest(AdFormat::Banner)->keywords.size(), 0u) << "an empty request";
    SettleAds();
    EXPECT_TRUE(ads.BannerShown());

    // A level: ads are known to be on, so it neither fetches nor makes a banner.
    Play(0);
    EXPECT_TRUE(Level().isShowAds);
    // The pace is theme 0's count for level 0, which the body gives as 3.
    EXPECT_EQ(Level().round, 3);
    EXPECT_TRUE(log.Has("......s.s.s.s.s"));
    // The level's controller does not fetch, but its hint button still does, so there is a request
    // to wait for here.
    ASSERT_TRUE(FetchesDone());
    EXPECT_EQ(log.Count("!!!!!!!! "), 0);
    EXPECT_TRUE(ads.BannerShown());

    // Back at the menu: the SDK is configured and started again, nothing is fetched, no second banner.
    log.Clear();
    StartMenu();
    ASSERT_TRUE(FetchesDone());
    EXPECT_EQ(ads.ConfigurationsSet(), 2);
    EXPECT_EQ(ads.Initializations(), 2);
    // The first line of this visit already says True, because the switch is static and survived
    // the scene changes.
    EXPECT_EQ(log.Lines().front().text, "####### @@@@1  True");
    EXPECT_EQ(log.Count("%%%%% "), 0);
    EXPECT_EQ(ads.BannersCreated(), 1);
    EXPECT_TRUE(ads.BannerShown());
    EXPECT_EQ(Requests(), 2) << "the menu's, and the hint button's of the level";
}

TEST_F(RemoteAdsTest, AdsOnForIosOnlyLeaveAnAndroidDeviceWithoutAdsAndFetchingAgainAtEveryStart) {
    server_->SetBody(kIosOnly);
    LogCapture log;
    StartMenu();
    ASSERT_TRUE(FetchesDone());
    EXPECT_TRUE(StaticClass::isShowAdsIOS);
    EXPECT_EQ(log.Count("####### @@@@1  False"), 2) << "at the start and after the reply";
    // Theme 2 opens at its stored level 1, so scene2level1 is the count that applies, 4 in this
    // body.
    host.Store().SetInt("2levels", 1);
    Play(2);
    // The pace starts at 7 although the menu's reply already carried 4; the level's own reply is
    // what brings it to 4.
    EXPECT_EQ(Level().round, 7);
    ASSERT_TRUE(FetchesDone());
    EXPECT_FALSE(Level().isShowAds);
    EXPECT_EQ(Level().round, 4) << "the counts still apply";
    StartMenu();
    ASSERT_TRUE(FetchesDone());
    EXPECT_EQ(Requests(), 4) << "the menu, the level twice (its controller and its hint button), the menu again";
    EXPECT_FALSE(StaticClass::isShowBanner);
    EXPECT_EQ(host.Ads().BannersCreated(), 0);
    EXPECT_FALSE(host.Ads().Showing());
    EXPECT_EQ(log.Count("%%%%% ") + log.Count("!!!!!!!! "), 0);
}

TEST_F(RemoteAdsTest, ALevelsFetchMakesTheBannerWhenTheMenuWasLeftBeforeItsReply) {
    server_->SetBody(kAdsOn);
    LogCapture log;
    host.LoadScene(0);
    // This load is queued behind the menu that was just loaded, so the next frame both starts the
    // menu and replaces it.
    host.GetWorld().LoadScene(1);  // the player is quicker than the network
    host.Step();                   // the menu starts, sends its request and goes
    ASSERT_EQ(host.GetWorld().ActiveSceneIndex(), 1);
    host.Step();  // the level starts and fetches
    ASSERT_TRUE(FetchesDone());
    EXPECT_EQ(Requests(), 2) << "the level's two; the menu's request never went out whole";
    EXPECT_FALSE(log.Has("####### @@@@1  True")) << "the menu's reply was never applied";
    EXPECT_EQ(log.Count("!!!!!!!! "), 1);
    EXPECT_EQ(log.Count("init7"), 0);
    EXPECT_EQ(Level().round, 3) << "the level took its pace from the reply";
    SettleAds();
    EXPECT_TRUE(host.Ads().BannerShown());

    StartMenu();
    ASSERT_TRUE(FetchesDone());
    EXPECT_EQ(log.Count("%%%%% "), 0);
    EXPECT_EQ(host.Ads().BannersCreated(), 1);
    EXPECT_EQ(Requests(), 2) << "ads are on: the menu does not fetch";
}

TEST_F(RemoteAdsTest, InTheEditorOnMacOsTheHintButtonFollowsTheAndroidSwitchAndTheRestTheIosOne) {
    Application::platform = RuntimePlatform::OSXEditor;
    // The switches differ, so a component reading the wrong one ends with the wrong flag.
    server_->SetBody(R"({"Ios": false, "Android": true})");
    LogCapture log;
    Play(1);
    ASSERT_TRUE(FetchesDone());
    HintBtn* hint = host.GetWorld().FindByPath("Canvas/HintBtn")->GetComponent<HintBtn>();
    EXPECT_TRUE(hint->isShowAds);
    EXPECT_TRUE(log.Has("####### @@@@3  True"));
    EXPECT_FALSE(Level().isShowAds);
    EXPECT_FALSE(StaticClass::isShowBanner);
    EXPECT_EQ(Requests(), 2);
    EXPECT_EQ(hint->CreateAdRequest().keywords, std::vector<std::string>{GameSettings::Current().keywordTag})
        << "the rewarded ad's request carries the keyword tag alone";
}

TEST_F(RemoteAdsTest, WhatEachReplyDoesToALevelsPace) {
    enum class Serve { Body, ErrorPage, Refused };
    // A pace of 7 comes about in two ways, told apart by "init7". A reply of {} is applied, sets
    // the counts to 0 and falls back to 7 with that line; a 404 page applies nothing, and the
    // level keeps its starting 7 silently.
    struct Case {
        const char* name;
        Serve serve;
        const char* body;
        bool androidOn;  // after the reply
        int round;
        bool init7;      // "init7" logged: the pace was taken again and came out at 0
        bool untouched;  // the counts kept what they held before
    } cases[] = {
        {"an empty object", Serve::Body, "{}", false, 7, true, false},
        {"a missing count", Serve::Body, R"({"Android": true})", true, 7, true, false},
        {"its own count", Serve::Body, R"({"Android": true, "scene2level1": 4})", true, 4, false, false},
        {"a 404 page", Serve::ErrorPage, nullptr, false, 7, false, true},
        {"a refused connection", Serve::Refused, nullptr, false, 7, false, true},
        {"a JSON array", Serve::Body, "[1, 2]", false, 7, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResetGameState();
        // No body names this count, so a reply that is applied turns it to 0 and a failed one
        // leaves 6.
        StaticClass::scene5level0 = 6;  // left by an earlier fetch
        host.Store().SetInt("2levels", 1);
        if (c.serve == Serve::Body) server_->SetBody(c.body);
        if (c.serve == Serve::ErrorPage) server_->ServeErrorPage();
        // Set in every pass, as the refused case would otherwise leave its address to the one
        // after it.
        GameSettings::Current().remoteHost = c.serve == Serve::Refused ? server_->RefusingHost() : server_->Host();
        LogCapture log;
        Play(2);
        ASSERT_TRUE(FetchesDone());
        EXPECT_EQ(StaticClass::isShowAdsAndroid, c.androidOn);
        EXPECT_EQ(Level().isShowAds, c.androidOn);
        EXPECT_EQ(Level().round, c.round);
        EXPECT_EQ(log.Has("init7"), c.init7);
        EXPECT_EQ(StaticClass::scene5level0, c.untouched ? 6 : 0);
        EXPECT_EQ(log.Count("!!!!!!!! "), c.androidOn ? 1 : 0);
        EXPECT_EQ(StaticClass::isShowBanner, c.androidOn);
        EXPECT_EQ(StaticClass::currentLevel, 1);
    }
}

// ---------------------------------------------------------------- the doors between levels

class LevelDoorsTest : public test::PlayTest {
protected:
    test::PlayHost play;
};

TEST_F(LevelDoorsTest, WithAdsOnButNoAdReadyTheDoorsPauseTheMusicShowTheMaskAndGoOn) {
    Application::platform = RuntimePlatform::Android;
    StaticClass::isShowAdsAndroid = true;
    StaticClass::isShowBanner = true;  // keeps the level from making one
    play.Play(3);
    test::TestHost& host = play.host;
    GameObject* music = host.GetWorld().FindByPath("soundObj");
    AudioSource* source = music->GetComponent<AudioSource>();
    play.Ctrl().ResumeMusic();  // never started: starts it
    // Voice 0 means nothing is playing, and the checks below need a real voice to look up.
    ASSERT_NE(source->Voice(), 0u);
    std::uint32_t voice = source->Voice();

    LevelUpAds* door = host.GetWorld().FindByPath("LevelUpAds")->GetComponent<LevelUpAds>();
    LogCapture log;
    // The door's flag is not set by hand: the logged line shows that ShowAds runs the check
    // itself.
    door->ShowAds();
    EXPECT_TRUE(log.Has("####### @@@@2  True"));
    EXPECT_TRUE(host.Platform().NullAudio().Voice(voice)->paused);
    EXPECT_TRUE(host.GetWorld().FindByPath("Canvas/adMask")->ActiveSelf());
    // The load is still pending and no frame runs after this, so the music and its source remain
    // valid for the checks below.
    EXPECT_TRUE(host.GetWorld().HasPendingSceneLoad()) << "no ad ready: on to the next level at once";
    play.Ctrl().ResumeMusic();
    EXPECT_FALSE(host.Platform().NullAudio().Voice(voice)->paused);
    EXPECT_EQ(source->Voice(), voice) << "resumed where it was, not started again";
    Application::platform = RuntimePlatform::LinuxPlayer;
}

}  // namespace
}  // namespace gq
