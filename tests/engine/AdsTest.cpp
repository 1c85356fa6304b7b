// The ad network as the game sees it, with the simulated network behind it: loads and their
// outcomes, callbacks addressed to their owner, full-screen ads with their events, rewards and
// input, the banner; and the runtime's overlay steps that carry them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/Ads.hpp"
#include "engine/ComponentRegistry.hpp"
#include "engine/Runtime.hpp"
#include "engine/Ui.hpp"
#include "engine/World.hpp"
#include "platform/adsim/SimAdNetwork.hpp"
#include "tests/support/FakePlatform.hpp"

namespace gq {
namespace {

std::vector<std::string>* gNotes = nullptr;

class Pokeable : public Component {
public:
    void Update() override { Note("update"); }
    void Poke() { Note("poke"); }
    void Note(const std::string& what) {
        if (gNotes) gNotes->push_back(what);
    }
};

// Draw calls as text, in order.
class RecordingDevice : public test::NullRenderDevice {
public:
    void FillRect(const Rect& r, Color) override { calls.push_back("fill " + std::to_string(int(r.w))); }
    std::vector<std::string> calls;
};

class RecordingPlatform : public test::FakePlatform {
public:
    RenderDevice& Renderer() override { return device; }
    RecordingDevice device;
};

// An overlay that writes down when the runtime calls it.
class ProbeOverlay : public ScreenOverlay {
public:
    bool keep = false;
    World* world = nullptr;
    bool TakeInput(const InputState& in) override {
        Note(in.primaryDown ? "take down" : "take");
        return keep;
    }
    void Advance(float) override {
        Note("advance");
        world->PostGlobal([this] { Note("callback"); });
    }
    void Draw(RenderDevice& d) override { d.FillRect({0, 0, 7, 7}, {}); }
    void Note(const char* what) {
        if (gNotes) gNotes->push_back(what);
    }
};

const char* kButtonScene = R"({"objects": [
    {"name": "ctrl", "components": [{"type": "Pokeable"}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "btn", "components": [
         {"type": "RectTransform", "size": [1080, 1920]},
         {"type": "Image", "color": [1, 1, 1, 1]},
         {"type": "Button", "target": {"ref": "ctrl"}, "component": "Pokeable", "method": "Poke"}]}]}]})";

class AdsTestBase : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterEngineComponents();
        ComponentRegistry::Register<Pokeable>("Pokeable");
        ComponentRegistry::RegisterOperation<Pokeable>("Pokeable", "Poke", &Pokeable::Poke);
    }
    void SetUp() override { gNotes = &notes; }
    void TearDown() override { gNotes = nullptr; }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) runtime.Frame();
    }
    void Press(Vec2 p) {
        platform.pending = {{InputEvent::Kind::PointerMove, p}, {InputEvent::Kind::PointerDown, p}};
        Frames(1);
    }
    void Release(Vec2 p) {
        platform.pending = {{InputEvent::Kind::PointerMove, p}, {InputEvent::Kind::PointerUp, p}};
        Frames(1);
    }
    void Tap(Vec2 p) {
        Press(p);
        Release(p);
    }
    static Vec2 Centre(Rect r) { return {r.x + r.w / 2, r.y + r.h / 2}; }
    int Count(const std::string& what) const { return int(std::count(notes.begin(), notes.end(), what)); }

    std::vector<std::string> notes;
    RecordingPlatform platform;
    World world;
    Runtime runtime{platform, world};
};

// ---------------------------------------------------------------- the runtime's overlay steps

TEST_F(AdsTestBase, TheOverlaySeesInputFirstMovesOnBeforeCallbacksAndDrawsOverTheCanvases) {
    ASSERT_TRUE(world.LoadSceneJson(nlohmann::json::parse(kButtonScene)));
    ProbeOverlay overlay;
    overlay.world = &world;
    runtime.SetOverlay(&overlay);
    Frames(1);
    EXPECT_EQ(notes, (std::vector<std::string>{"take", "advance", "callback", "update"}))
        << "input, then the overlay's clock, then the callbacks it queued, all before the per-frame steps";
    EXPECT_EQ(platform.device.calls, (std::vector<std::string>{"fill 1080", "fill 7"})) << "drawn after the canvas";

    notes.clear();
    Tap({540, 960});
    EXPECT_EQ(Count("poke"), 1) << "a press the overlay lets pass reaches the game";
    overlay.keep = true;
    Tap({540, 960});
    EXPECT_EQ(Count("poke"), 1) << "a press the overlay keeps never reaches the game";
}

// ---------------------------------------------------------------- the simulated network

class AdNetworkTest : public AdsTestBase {
protected:
    void SetUp() override {
        AdsTestBase::SetUp();
        AdSimSettings& s = sim.Settings();
        s.latencySeconds = 0.5f;      // 30 frames
        s.countdownSeconds = 2.0f;    // 120 frames
        s.impressionSeconds = 0.25f;  // 15 frames
        AdNetwork::SetCurrent(&sim);
        runtime.SetOverlay(&sim);
        runtime.SetDrawEveryFrame(false);
        ASSERT_TRUE(world.LoadSceneJson(nlohmann::json::parse(kButtonScene)));
        owner = world.FindByPath("ctrl");
    }
    void TearDown() override {
        AdNetwork::SetCurrent(nullptr);
        AdsTestBase::TearDown();
    }
    // Loads a `T` for the owner; the result lands in `ad` and `error` in the callback step.
    template <class T>
    void LoadFor(GameObject* o, std::shared_ptr<T>& ad, std::optional<AdError>& error, bool& called) {
        T::Load("unit-1", AdRequest{}, o->Ref(), [&](std::shared_ptr<T> a, const LoadAdError* e) {
            called = true;
            ad = std::move(a);
            if (e) error = *e;
        });
    }
    template <class T> std::shared_ptr<T> Loaded() {
        std::shared_ptr<T> ad;
        std::optional<AdError> error;
        bool called = false;
        LoadFor(owner, ad, error, called);
        Frames(31);
        EXPECT_TRUE(called && ad && !error);
        return ad;
    }
    // Every event of the ad as a note.
    void Watch(FullScreenAd& ad) {
        Pokeable* p = owner->GetComponent<Pokeable>();
        ad.OnAdPaid = [p](const AdValue&) { p->Note("paid"); };
        ad.OnAdImpressionRecorded = [p] { p->Note("impression"); };
        ad.OnAdClicked = [p] { p->Note("clicked"); };
        ad.OnAdFullScreenContentOpened = [p] { p->Note("opened"); };
        ad.OnAdFullScreenContentClosed = [p] { p->Note("closed"); };
        ad.OnAdFullScreenContentFailed = [p](const AdError& e) { p->Note("failed: " + e.message); };
    }
    std::vector<std::string> AdNotes() {
        std::vector<std::string> out;
        for (auto& n : notes)
            if (n != "update") out.push_back(n);
        notes.clear();
        return out;
    }

    SimAdNetwork sim;
    GameObject* owner = nullptr;
};

TEST_F(AdNetworkTest, LoadsAnswerAfterTheLatencyWithTheirScriptedOutcome) {
    struct Case {
        AdOutcome outcome;
        bool ad;
        const char* error;
    } cases[] = {
        {AdOutcome::Fill, true, nullptr},
        {AdOutcome::NoFill, false, "Code: 3, Domain: sim, Message: No fill."},
        {AdOutcome::Empty, false, nullptr},
        {AdOutcome::FailToShow, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.outcome));
        sim.Script(AdFormat::Interstitial, {c.outcome});
        std::shared_ptr<InterstitialAd> ad;
        std::optional<AdError> error;
        bool called = false;
        LoadFor(owner, ad, error, called);
        Frames(29);
        EXPECT_FALSE(called) << "not before the latency";
        Frames(2);
        ASSERT_TRUE(called);
        EXPECT_EQ(bool(ad), c.ad);
        EXPECT_EQ(error ? error->ToString() : "", c.error ? c.error : "");
        if (ad) {
            ASSERT_NE(ad->GetResponseInfo(), nullptr);
            EXPECT_EQ(ad->GetResponseInfo()->adapterClassName, "SimulatedAdNetwork");
            EXPECT_TRUE(ad->CanShowAd());
            Watch(*ad);
            ad->Show();
            Frames(3);
            if (c.outcome == AdOutcome::FailToShow) {
                EXPECT_EQ(AdNotes(), (std::vector<std::string>{"failed: The ad failed to show."}));
                EXPECT_FALSE(sim.Showing());
            } else {
                EXPECT_EQ(AdNotes(), (std::vector<std::string>{"opened"}));
                Tap(Centre(SimAdNetwork::CloseButtonRect()));
                Frames(1);
                AdNotes();
            }
        }
    }
    EXPECT_EQ(sim.LoadsRequested(AdFormat::Interstitial), 4);
    EXPECT_EQ(sim.LoadsRequested(AdFormat::Rewarded), 0);
}

TEST_F(AdNetworkTest, ACallbackForAnOwnerThatIsGoneIsDroppedAndItsAdReleased) {
    std::shared_ptr<RewardedAd> ad;
    std::optional<AdError> error;
    bool called = false;
    LoadFor(owner, ad, error, called);
    world.Destroy(owner);  // its scene goes while the load is out
    Frames(40);
    EXPECT_FALSE(called);
    EXPECT_EQ(sim.AdsAlive(), 0) << "the ad went with the dropped callback";
}

TEST_F(AdNetworkTest, AnInterstitialOpensCountsItsImpressionAndClicksAndShowsOnlyOnce) {
    auto ad = Loaded<InterstitialAd>();
    ASSERT_TRUE(ad);
    Watch(*ad);
    ad->Show();
    EXPECT_EQ(sim.Showing(), AdFormat::Interstitial);
    EXPECT_FALSE(ad->CanShowAd()) << "an ad shows once";
    Frames(1);
    EXPECT_EQ(AdNotes(), (std::vector<std::string>{"opened"}));
    Frames(16);
    EXPECT_EQ(AdNotes(), (std::vector<std::string>{"impression", "paid"}));
    Tap(Centre(SimAdNetwork::LearnMoreRect()));
    EXPECT_EQ(AdNotes(), (std::vector<std::string>{"clicked"}));
    EXPECT_EQ(sim.Showing(), AdFormat::Interstitial) << "a click leaves the ad up";
    Tap(Centre(SimAdNetwork::CloseButtonRect()));
    EXPECT_EQ(AdNotes(), (std::vector<std::string>{"closed"}));
    EXPECT_FALSE(sim.Showing());

    ad->Show();
    Frames(1);
    EXPECT_EQ(AdNotes(), (std::vector<std::string>{"failed: The ad has already been shown."}));
    ad->Destroy();
    EXPECT_FALSE(ad->CanShowAd());
    EXPECT_EQ(sim.AdsAlive(), 0);
}

TEST_F(AdNetworkTest, TheRewardComesOnlyAtTheEndOfTheCountdownAndAlwaysAFrameBeforeTheClose) {
    Pokeable* p = owner->GetComponent<Pokeable>();
    auto reward = [p](const Reward&) { p->Note("reward"); };

    // Closed early: nothing earned.
    auto early = Loaded<RewardedAd>();
    Watch(*early);
    early->Show(reward);
    Frames(60);
    Tap(Centre(SimAdNetwork::CloseButtonRect()));
    EXPECT_EQ(AdNotes(), (std::vector<std::string>{"opened", "impression", "paid", "closed"}));

    // Closed in the very frame the countdown runs out: the reward first, the close a frame later.
    auto watched = Loaded<RewardedInterstitialAd>();
    Watch(*watched);
    watched->Show(reward);
    Frames(1 + 118);  // opened, then 118 of the 120 frames of the countdown
    Press(Centre(SimAdNetwork::CloseButtonRect()));
    AdNotes();
    EXPECT_FALSE(sim.ShowingRewardEarned());
    Release(Centre(SimAdNetwork::CloseButtonRect()));  // the 120th frame
    EXPECT_EQ(AdNotes(), (std::vector<std::string>{"reward"}));
    Frames(1);
    EXPECT_EQ(AdNotes(), (std::vector<std::string>{"closed"}));
}

TEST_F(AdNetworkTest, WhileAnAdCoversTheScreenPressesGoToItAlone) {
    auto ad = Loaded<InterstitialAd>();
    Watch(*ad);
    Vec2 close = Centre(SimAdNetwork::CloseButtonRect());
    Press(close);  // begun on the game (the button covers the screen)
    ad->Show();
    Frames(1);
    Release(close);
    EXPECT_TRUE(sim.Showing()) << "the release of a press from before the ad does not close it";
    Tap({540, 1200});
    Tap({100, 100});
    EXPECT_EQ(Count("poke"), 0) << "nothing reached the game's button";
    Tap(close);
    EXPECT_FALSE(sim.Showing());
    Tap({540, 1200});
    EXPECT_EQ(Count("poke"), 1) << "the game has its presses back";
}

TEST_F(AdNetworkTest, ARewardThatEndsTheSceneLeavesTheLaterCloseWithNobodyToTell) {
    auto ad = Loaded<RewardedInterstitialAd>();
    Watch(*ad);
    World* w = &world;
    GameObject* o = owner;
    ad->Show([w, o](const Reward&) { w->Destroy(o); });  // as a scene change would
    std::weak_ptr<RewardedInterstitialAd> held = ad;
    ad.reset();  // the game lets go of it with its scene
    Frames(1 + 125);
    EXPECT_TRUE(sim.Showing()) << "the ad stays up after its owner went";
    Tap(Centre(SimAdNetwork::CloseButtonRect()));
    Frames(2);
    EXPECT_EQ(AdNotes(), (std::vector<std::string>{"opened", "impression", "paid"})) << "no closed event ran";
    EXPECT_TRUE(held.expired());
    EXPECT_EQ(sim.AdsAlive(), 0);
}

TEST_F(AdNetworkTest, TheBannerShowsOnceFilledStaysOverSceneLoadsAndTakesItsOwnPresses) {
    auto banner = std::make_shared<BannerView>("banner-unit", AdSize::Banner(), AdPosition::Bottom);
    banner->LoadAd(AdRequest{});
    Frames(29);
    EXPECT_FALSE(sim.BannerShown());
    Frames(2);
    EXPECT_TRUE(sim.BannerShown());
    Rect r = SimAdNetwork::BannerRect();
    EXPECT_FLOAT_EQ(r.y, 0);
    EXPECT_NEAR(r.w / r.h, 320.0f / 50.0f, 1e-3) << "standard banner proportions";
    EXPECT_EQ(platform.device.calls.size(), 0u);
    runtime.DrawNow();
    EXPECT_GT(platform.device.calls.size(), 2u) << "drawn over the game";

    Tap(Centre(r));
    EXPECT_EQ(Count("poke"), 0) << "a press on the banner is the banner's";
    EXPECT_EQ(sim.BannerClicks(), 1);
    Tap({540, 960});
    EXPECT_EQ(Count("poke"), 1);

    ASSERT_TRUE(world.LoadSceneJson(nlohmann::json::parse(kButtonScene)));
    Frames(1);
    EXPECT_TRUE(sim.BannerShown()) << "a scene load leaves it";
    banner.reset();
    EXPECT_FALSE(sim.BannerShown());
    EXPECT_EQ(sim.BannersAlive(), 0);

    sim.Script(AdFormat::Banner, {AdOutcome::NoFill});
    BannerView blank("banner-unit", AdSize::Banner(), AdPosition::Bottom);
    blank.LoadAd(AdRequest{});
    Frames(40);
    EXPECT_FALSE(sim.BannerShown()) << "an unfilled banner stays blank";
}

TEST_F(AdNetworkTest, WithoutANetworkLoadsFailAndBannersStayInert) {
    auto gone = std::make_unique<SimAdNetwork>();
    AdNetwork::SetCurrent(gone.get());
    BannerView orphan("u", AdSize::Banner(), AdPosition::Bottom);
    gone.reset();  // its banner outlives it
    EXPECT_EQ(AdNetwork::Current(), nullptr);
    orphan.LoadAd(AdRequest{});

    std::shared_ptr<InterstitialAd> ad;
    std::optional<AdError> error;
    bool called = false;
    LoadFor(owner, ad, error, called);
    bool ready = true;
    MobileAds::Initialize(owner->Ref(), [&ready](const InitializationStatus& s) { ready = s.ready; });
    Frames(1);
    EXPECT_TRUE(called);
    EXPECT_FALSE(ad);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "No ad network is available.");
    EXPECT_FALSE(ready);
}

}  // namespace
}  // namespace gq
