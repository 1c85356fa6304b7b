// The drop-down panels, the settings and the music, and the magnifier hint, on the real menu
// and play scenes, pressed where a player presses them.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/Camera.hpp"
#include "engine/Ui.hpp"
#include "game/hints/HintBtn.hpp"
#include "game/ui/SettingPanel.hpp"
#include "tests/game/PlayFixture.hpp"

namespace gq::test {
namespace {

// Loads menu and play scenes into a test host, taps UI objects by path and steps frames until a
// panel settles, then checks heights, flags, stored settings, music volume and the camera. Watch
// records a motion where its path matters, while StepUntil serves where only the end does. Each
// test builds its own host, directly or through PlayHost or HintScene, so no world is shared
// between tests. Component pointers taken with Find belong to the scene loaded at that moment and
// have to be fetched again after another LoadScene.
template <class T> T* Find(World& w) {
    for (GameObject* o : w.Objects())
        if (T* c = o->GetComponent<T>()) return c;
    return nullptr;
}

// One drop or rise watched frame by frame: the panel's screen y before each frame's step.
struct Track {
    std::vector<float> y;
    float Min() const { return *std::min_element(y.begin(), y.end()); }
};

// The height is recorded before each step and done() is tested after it, so y.back() is where the
// panel stood when the deciding frame began, not where it ended. If done() already holds on entry
// the track is empty, and y.back() must not be read. The frame cap keeps a panel that never
// settles from hanging the run: the check fails, and the partial track is still returned.
template <class Done> Track Watch(TestHost& host, DropDownPanel& panel, Done done, int maxFrames = 400) {
    Track t;
    for (int i = 0; i < maxFrames && !done(); ++i) {
        t.y.push_back(panel.ScreenY());
        host.Step();
    }
    EXPECT_TRUE(done()) << "the panel never settled";
    return t;
}

// False covers both a path that finds nothing and an object that is inactive, itself or through a
// parent. A false check therefore means most next to a true one on the same path, as with
// SettingMask in the first test.
bool Active(World& w, const char* path) {
    GameObject* o = w.FindByPath(path);
    return o && o->ActiveInHierarchy();
}

// Adds nothing to PlayTest but a suite name. The inherited SetUp and TearDown reset the
// process-wide state around each test.
class PanelTest : public PlayTest {};

TEST_F(PanelTest, FirstDropBouncesThroughTheThresholdsAndLaterDropsGoStraightDown) {
    TestHost host;
    host.LoadScene(0);
    host.Step();
    World& w = host.GetWorld();
    SettingPanel* panel = Find<SettingPanel>(w);
    ASSERT_NE(panel, nullptr);
    // 1920 * 1.5 is 2880, the same height the rise has to pass before it ends, so a panel never
    // opened and a closed one both rest beyond that line.
    ASSERT_GT(panel->ScreenY(), 1920 * 1.5f) << "the panel starts above the screen";

    host.TapUi("Canvas/SettingBtn");
    EXPECT_TRUE(panel->isDrop);
    // Phase 0 falls at 50 until the panel has passed below 720 (960 - 240).
    Track fall = Watch(host, *panel, [&] { return panel->dropDnowStep == 1; });
    EXPECT_LT(fall.y.back(), 720.0f);
    // Together with the check above, this pins the frame of the switch: the step that began at 720
    // or higher left the phase at 0, and the next one, beginning below 720, set it to 1.
    EXPECT_GE(fall.y[fall.y.size() - 2], 720.0f);
    EXPECT_FLOAT_EQ(panel->dropSpeed, 30);
    EXPECT_TRUE(Active(w, "Canvas/SettingMask"));
    // Phase 1 climbs back above 1120 (160 + 960).
    Track climb = Watch(host, *panel, [&] { return panel->dropDnowStep == 2; });
    EXPECT_GT(climb.y.back(), 1120.0f);
    // Phase 2 falls below 960 and snaps to the middle of the screen.
    Watch(host, *panel, [&] { return !panel->isDrop; });
    EXPECT_FLOAT_EQ(panel->ScreenY(), 960.0f);
    // The climb ran at 30, so the speed has to be back at 50 by the time the panel settles, or the
    // next drop would start slow.
    EXPECT_FLOAT_EQ(panel->dropSpeed, 50);
    EXPECT_TRUE(panel->isShow);

    // Close: the mask goes in the rise's first frame, the rise ends above 2880.
    host.TapUi("Canvas/SettingPanel/CloseBtn");
    EXPECT_FALSE(Active(w, "Canvas/SettingMask"));
    EXPECT_TRUE(panel->isShow) << "still out while rising";
    Track rise = Watch(host, *panel, [&] { return !panel->isRise; });
    EXPECT_GT(rise.y.back(), 2880.0f);
    EXPECT_FALSE(panel->isShow);

    // The second drop starts in phase 2: straight down at 50, never back up.
    host.TapUi("Canvas/SettingBtn");
    Track again = Watch(host, *panel, [&] { return !panel->isDrop; });
    // Read backwards the heights must never decrease, so 2900, 2850, 2800 passes and any climb on
    // the way down fails. The snap up to 960 does not disturb this, because it happens in the last
    // step, after the last recorded height.
    EXPECT_TRUE(std::is_sorted(again.y.rbegin(), again.y.rend())) << "no bounce";
    EXPECT_EQ(panel->dropDnowStep, 2);
    EXPECT_FLOAT_EQ(panel->ScreenY(), 960.0f);
}

TEST_F(PanelTest, SettingsButtonDoesNothingWhileThePanelIsOutOrRising) {
    TestHost host;
    host.LoadScene(0);
    host.Step();
    SettingPanel* panel = Find<SettingPanel>(host.GetWorld());
    host.TapUi("Canvas/SettingBtn");
    host.StepUntil([&] { return !panel->isDrop; });
    host.TapUi("Canvas/SettingBtn");
    EXPECT_FALSE(panel->isDrop) << "out";
    panel->ClickCloseBtn();
    host.Step(2);
    ASSERT_TRUE(panel->isRise);
    // The mask is gone while rising, so the button can be pressed: it still must not drop.
    host.TapUi("Canvas/SettingBtn");
    EXPECT_FALSE(panel->isDrop) << "rising";
    // The refused press must also leave the rise running to its end, which shows as isShow turning
    // false.
    EXPECT_TRUE(host.StepUntil([&] { return !panel->isShow; }));
}

// A request always wins over the motion under way, and the panel ends settled.
TEST_F(PanelTest, OverlappingRequestsEndSettled) {
    struct Case {
        const char* what;
        // When closing, 0 does not mean no frames: it means stepping until phase 1 begins, however
        // many frames that takes.
        int framesBefore;  // frames of the first motion before the second request
        bool closeWhileDropping;
    };
    for (Case k : {Case{"close in phase 0", 5, true}, Case{"close in phase 1", 0, true}, Case{"drop while rising", 6, false}}) {
        SCOPED_TRACE(k.what);
        ResetGameState();
        TestHost host;
        host.LoadScene(0);
        host.Step();
        // Each case needs a panel that has not dropped yet. A reused one would start its drop in
        // phase 2 and never reach phase 1.
        SettingPanel* panel = Find<SettingPanel>(host.GetWorld());
        panel->StartDropPanel();
        if (k.closeWhileDropping) {
            if (k.framesBefore == 0) host.StepUntil([&] { return panel->dropDnowStep == 1; });
            else host.Step(k.framesBefore);
            // The case proves something only if the first motion is still under way when the
            // second request arrives.
            ASSERT_TRUE(panel->isDrop);
            panel->ClickCloseBtn();
            EXPECT_TRUE(host.StepUntil([&] { return !panel->isShow; }, 600));
            EXPECT_FALSE(panel->isDrop);
            EXPECT_GT(panel->ScreenY(), 2880.0f);
            EXPECT_FALSE(Active(host.GetWorld(), "Canvas/SettingMask"));
        } else {
            host.StepUntil([&] { return !panel->isDrop; });
            panel->ClickCloseBtn();
            host.Step(k.framesBefore);
            ASSERT_TRUE(panel->isRise);
            panel->StartDropPanel();
            EXPECT_TRUE(host.StepUntil([&] { return !panel->isDrop; }, 600));
            EXPECT_FALSE(panel->isRise);
            EXPECT_TRUE(panel->isShow);
            EXPECT_FLOAT_EQ(panel->ScreenY(), 960.0f);
            EXPECT_TRUE(Active(host.GetWorld(), "Canvas/SettingMask"));
        }
    }
}

// Reads the volume from the audio device's voice rather than from a setting, so it shows what
// would be heard. A muted voice still exists and gives 0, whereas a missing source or voice adds a
// failure and gives -1, which no caller expects.
float MusicVolume(TestHost& host) {
    GameObject* o = host.GetWorld().FindByPath("soundObj");
    AudioSource* music = o ? o->GetComponent<AudioSource>() : nullptr;
    if (!music) {
        ADD_FAILURE() << "no music source";
        return -1;
    }
    const NullAudioDevice::VoiceState* v = host.Platform().NullAudio().Voice(music->Voice());
    EXPECT_NE(v, nullptr) << "the music is not playing";
    return v ? v->volume : -1;
}

// The picture can be read while the panel is still above the screen, so callers need not open it
// first. The named object must exist under SettingPanel and carry an Image.
std::string SwitchPicture(World& w, const char* name) {
    GameObject* o = w.FindByPath(std::string("Canvas/SettingPanel/") + name);
    return o->GetComponent<Image>()->sprite.path;
}

TEST_F(PanelTest, AFreshInstallPlaysMusicAtHalfAndStoresBothSettingsOn) {
    // Scene 0 is the menu, and 1 and 7 are the first and last play scenes.
    for (int scene : {0, 1, 7}) {
        SCOPED_TRACE(scene);
        ResetGameState();
        TestHost host;
        // A play scene's number is its theme plus one, so scene 7 needs theme 6.
        if (scene > 0) StaticClass::currentScene = scene - 1;
        host.LoadScene(scene);
        host.Step();
        // The fallback of -1 tells a stored 1 from a missing key, so this fails if the default is
        // merely assumed and never written.
        EXPECT_EQ(host.Store().GetInt(PrefKeys::musicSetting, -1), 1);
        EXPECT_EQ(host.Store().GetInt(PrefKeys::soundSetting, -1), 1);
        EXPECT_EQ(SwitchPicture(host.GetWorld(), "MusicSwitch"), "Textures/button/switch_on");
        EXPECT_EQ(SwitchPicture(host.GetWorld(), "SoundSwitch"), "Textures/button/switch_on");
        EXPECT_FLOAT_EQ(MusicVolume(host), 0.5f);
    }
}

TEST_F(PanelTest, MusicSwitchTurnsTheSourceDownAndUpAndTheChoiceHoldsInTheNextScene) {
    TestHost host;
    host.LoadScene(0);
    host.Step();
    World& w = host.GetWorld();
    host.TapUi("Canvas/SettingBtn");
    SettingPanel* panel = Find<SettingPanel>(w);
    host.StepUntil([&] { return !panel->isDrop; });

    host.TapUi("Canvas/SettingPanel/MusicSwitch");
    EXPECT_EQ(host.Store().GetInt(PrefKeys::musicSetting, -1), 0);
    EXPECT_FLOAT_EQ(MusicVolume(host), 0.0f) << "plays on, silent";
    EXPECT_EQ(SwitchPicture(w, "MusicSwitch"), "Textures/button/switch_off");

    // Off holds in a play scene: the music is silent from the moment it starts playing.
    StaticClass::currentScene = 2;
    host.LoadScene(3);
    EXPECT_FLOAT_EQ(MusicVolume(host), 0.0f) << "before the first frame";
    host.Step();
    EXPECT_FLOAT_EQ(MusicVolume(host), 0.0f);
    EXPECT_EQ(SwitchPicture(host.GetWorld(), "MusicSwitch"), "Textures/button/switch_off");
    host.TapUi("Canvas/SettingBtn");
    // The earlier pointer belonged to the menu scene, which the load has replaced.
    panel = Find<SettingPanel>(host.GetWorld());
    host.StepUntil([&] { return !panel->isDrop; });
    host.TapUi("Canvas/SettingPanel/MusicSwitch");
    EXPECT_EQ(host.Store().GetInt(PrefKeys::musicSetting, -1), 1);
    EXPECT_FLOAT_EQ(MusicVolume(host), 0.5f);
    EXPECT_EQ(SwitchPicture(host.GetWorld(), "MusicSwitch"), "Textures/button/switch_on");
}

TEST_F(PanelTest, SoundSwitchedOffSilencesTheNextFindAndOnAgainStoresOne) {
    PlayHost p;
    p.Play(0);
    TestHost& host = p.host;
    // Plays are counted per file, so the sound's name is first resolved to the file that exists,
    // with either extension.
    std::string chime = host.GetWorld().Res()->FileFor("Audio/find", {".ogg", ".wav"});
    p.TapFind(p.Slot(0));
    EXPECT_EQ(host.Platform().NullAudio().PlayCount(chime), 1) << "the first find of a fresh install chimes";

    SettingPanel* panel = Find<SettingPanel>(host.GetWorld());
    host.TapUi("Canvas/SettingBtn");
    host.StepUntil([&] { return !panel->isDrop; });
    host.TapUi("Canvas/SettingPanel/SoundSwitch");
    EXPECT_EQ(host.Store().GetInt(PrefKeys::soundSetting, -1), 0);
    EXPECT_EQ(SwitchPicture(host.GetWorld(), "SoundSwitch"), "Textures/button/switch_off");
    host.TapUi("Canvas/SettingPanel/CloseBtn");
    // A panel still on screen would take the press meant for the object, and the silence checked
    // below would then prove nothing.
    host.StepUntil([&] { return !panel->isShow; });
    p.TapFind(p.NextInWindow());
    // The count is cumulative, so staying at 1 means this find added no chime.
    EXPECT_EQ(host.Platform().NullAudio().PlayCount(chime), 1) << "silent";

    host.TapUi("Canvas/SettingBtn");
    host.StepUntil([&] { return !panel->isDrop; });
    host.TapUi("Canvas/SettingPanel/SoundSwitch");
    EXPECT_EQ(host.Store().GetInt(PrefKeys::soundSetting, -1), 1);
}

TEST_F(PanelTest, AShownPanelTakesPressesMeantForThePictureAndButtonsBehindIt) {
    PlayHost p;
    p.Play(0);
    TestHost& host = p.host;
    GameObject* o = p.Slot(0);
    // Aim moves the camera onto the object, so it has to run before camBefore is read; otherwise
    // that move would look like a drag that got through.
    Vec2 at = p.Aim(o);
    Vec3 camBefore = host.GetWorld().MainCamera()->Position();
    SettingPanel* panel = Find<SettingPanel>(host.GetWorld());
    host.TapUi("Canvas/SettingBtn");
    host.StepUntil([&] { return !panel->isDrop; });
    host.Tap(at);
    host.TapUi("Canvas/HomeBtn");
    EXPECT_FALSE(o->GetComponent<HiddenItem>()->isFound);
    // A press that reached the home button would show up as a waiting scene load.
    EXPECT_FALSE(host.GetWorld().HasPendingSceneLoad());
    // A drag on the panel leaves the picture where it is.
    host.Press({540, 1100});
    host.MoveTo({300, 800});
    host.Release({300, 800});
    Vec3 camAfter = host.GetWorld().MainCamera()->Position();
    EXPECT_FLOAT_EQ(camAfter.x, camBefore.x);
    EXPECT_FLOAT_EQ(camAfter.y, camBefore.y);
}

// --- magnifier hints ---

struct HintScene {
    PlayHost p;
    HintBtn* btn = nullptr;
    FreeMagnifierPanel* panel = nullptr;
    Camera* cam = nullptr;
    PanZoom* pz = nullptr;

    // A negative count leaves the store untouched, as on a fresh install. Any other count is
    // stored before Play, so the scene's first frame already finds it. The pointers are looked up
    // after Play because their objects come with the scene.
    explicit HintScene(int hunts) {
        if (hunts >= 0) p.host.Store().SetInt(PrefKeys::hunts, hunts);
        p.Play(0);
        btn = Find<HintBtn>(p.host.GetWorld());
        panel = Find<FreeMagnifierPanel>(p.host.GetWorld());
        cam = p.host.GetWorld().MainCamera();
        pz = cam->gameObject->GetComponent<PanZoom>();
    }
    std::string Label() { return p.host.GetWorld().FindByPath("Canvas/HintBtn/Badge/Count")->GetComponent<Text>()->text; }
    // Takes the first match in tag order, which is the object the hint is expected to choose. Null
    // when none is active.
    GameObject* FirstActiveHidden() {
        for (GameObject* o : p.host.GetWorld().FindObjectsWithTag("hidden_item"))
            if (o->ActiveSelf()) return o;
        return nullptr;
    }
};

TEST_F(PanelTest, HintSpendsTheLastMagnifierAndJumpsFullyZoomedOntoTheFirstActiveObject) {
    HintScene s(1);
    ASSERT_NE(s.btn, nullptr);
    EXPECT_EQ(s.Label(), "1");
    GameObject* target = s.FirstActiveHidden();
    ASSERT_NE(target, nullptr);
    float z = s.cam->Position().z;
    s.p.host.TapUi("Canvas/HintBtn");
    EXPECT_EQ(s.p.host.Store().GetInt(PrefKeys::hunts, -1), 0);
    EXPECT_EQ(s.Label(), "+");
    EXPECT_FLOAT_EQ(s.cam->orthographicSize, s.pz->zoomOutMin);
    // The expected position goes through ClampCamera as well, since the camera cannot be assumed
    // to centre on an object wherever it lies. Only x and y come from the target; z must stay as
    // it was.
    Vec3 want = s.pz->ClampCamera({target->Position().x, target->Position().y, z});
    EXPECT_FLOAT_EQ(s.cam->Position().x, want.x);
    EXPECT_FLOAT_EQ(s.cam->Position().y, want.y);
    EXPECT_FLOAT_EQ(s.cam->Position().z, z);
    // Spending the last magnifier still gives its hint. The offer drops only on a press made when
    // the count is already 0.
    EXPECT_FALSE(s.panel->isDrop);
}

TEST_F(PanelTest, HintWithNoMagnifierDropsTheOfferAndWatchingGivesTheHintForFree) {
    HintScene s(0);
    EXPECT_EQ(s.Label(), "+");
    Vec3 before = s.cam->Position();
    float size = s.cam->orthographicSize;
    s.p.host.TapUi("Canvas/HintBtn");
    EXPECT_TRUE(s.panel->isDrop);
    EXPECT_EQ(s.cam->Position(), before) << "nothing spent, the camera stays";
    EXPECT_FLOAT_EQ(s.cam->orthographicSize, size);
    ASSERT_TRUE(s.p.host.StepUntil([&] { return !s.panel->isDrop; }));
    EXPECT_FLOAT_EQ(s.panel->ScreenY(), 960.0f);

    // With ads off the offer gives the hint at once; the panel rises and nothing is stored.
    s.p.host.TapUi("Canvas/FreeMagnifierPanel/WatchBtn");
    EXPECT_TRUE(s.panel->isRise);
    EXPECT_FLOAT_EQ(s.cam->orthographicSize, s.pz->zoomOutMin);
    EXPECT_EQ(s.p.host.Store().GetInt(PrefKeys::hunts, -1), 0);
    EXPECT_TRUE(s.p.host.StepUntil([&] { return !s.panel->isShow; }));
    EXPECT_FALSE(Active(s.p.host.GetWorld(), "Canvas/FreeMagnifierMask"));
}

TEST_F(PanelTest, HintWithNoActiveObjectStillSpendsAndZoomsWhereTheCameraIs) {
    HintScene s(2);
    for (GameObject* o : s.p.host.GetWorld().FindObjectsWithTag("hidden_item")) o->SetActive(false);
    Vec3 before = s.cam->Position();
    s.btn->CheckHuntBtn();
    EXPECT_EQ(s.p.host.Store().GetInt(PrefKeys::hunts, -1), 1);
    EXPECT_EQ(s.Label(), "1");
    EXPECT_FLOAT_EQ(s.cam->orthographicSize, s.pz->zoomOutMin);
    // With no target the camera keeps its own position, passed through the clamp at the new zoom,
    // while the count still goes from 2 to 1.
    Vec3 want = s.pz->ClampCamera(before);
    EXPECT_FLOAT_EQ(s.cam->Position().x, want.x);
    EXPECT_FLOAT_EQ(s.cam->Position().y, want.y);
}

}  // namespace
}  // namespace gq::test
