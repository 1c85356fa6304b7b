// The animated decorations: their motion frame by frame on Android and on iOS, a mover's loop,
// its turns and its pauses, broken fields from a scene file, and the real theme pictures, whose
// decorations must all move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Camera.hpp"
#include "engine/GameObject.hpp"
#include "engine/Log.hpp"
#include "engine/Time.hpp"
#include "engine/World.hpp"
#include "game/decor/MovingItem.hpp"
#include "game/decor/RotateItem.hpp"
#include "game/decor/ScaleItem.hpp"
#include "game/decor/ShakeItem.hpp"
#include "tests/game/PlayFixture.hpp"

namespace gq {
namespace {

using json = nlohmann::json;
constexpr RuntimePlatform kAndroid = RuntimePlatform::Android;
constexpr RuntimePlatform kIos = RuntimePlatform::IPhonePlayer;

const char* PlatformName(RuntimePlatform p) { return p == kIos ? "iOS" : p == kAndroid ? "Android" : "desktop"; }

// Every test here pretends to be a phone; the platform goes back as it was.
class PlatformGuard : public ::testing::Test {
protected:
    void SetUp() override { saved_ = Application::platform; }
    void TearDown() override { Application::platform = saved_; }

private:
    RuntimePlatform saved_ = RuntimePlatform::LinuxPlayer;
};

class DecorTest : public PlatformGuard {
protected:

    // One decoration under a parent turned by 10 degrees and moved, so world and local
    // transforms differ: at (x, y), turned by 30 degrees in the world, scale 2 x 3.
    GameObject* Load(RuntimePlatform platform, json component, Vec2 at = {1, 2}) {
        Application::platform = platform;
        json scene = {{"objects",
                       {{{"name", "Decor"},
                         {"position", {5, -4, 0}},
                         {"rotation", {0, 0, 10}},
                         {"children",
                          {{{"name", "piece"},
                            {"tag", "decor"},
                            {"position", {0, 0, 0}},
                            {"rotation", {0, 0, 20}},
                            {"scale", {2, 3, 1}},
                            {"components", json::array({component})}}}}}}}};
        EXPECT_TRUE(host.GetWorld().LoadSceneJson(scene));
        GameObject* o = host.GetWorld().FindByPath("Decor/piece");
        if (o) o->SetPosition({at.x, at.y, 0});
        return o;
    }

    test::TestHost host;
};

using ThemeDecorTest = PlatformGuard;

// The per-frame decorations: what a number of frames leaves, on each platform.
TEST_F(DecorTest, PerFrameDecorationsAdvanceByTheirStepOnAndroidAndIos) {
    struct Case {
        const char* what;
        json component;
        RuntimePlatform platform;
        int frames;
        float rotation;  // world z, degrees
        float scaleX;    // local
    };
    const Case cases[] = {
        // Rocking: 0.01 degrees a frame, a fifth of it off iOS; the scene's 30 degrees give way.
        {"shake defaults", {{"type", "ShakeItem"}}, kAndroid, 1, 0.002f, 2},
        {"shake defaults", {{"type", "ShakeItem"}}, kAndroid, 50, 0.1f, 2},
        {"shake defaults", {{"type", "ShakeItem"}}, kIos, 50, 0.5f, 2},
        {"shake defaults", {{"type", "ShakeItem"}}, RuntimePlatform::LinuxPlayer, 50, 0.1f, 2},
        // Spinning: 0.4 degrees a frame, a fifth of it off iOS.
        {"spin defaults", {{"type", "RotateItem"}}, kAndroid, 100, 8, 2},
        {"spin defaults", {{"type", "RotateItem"}}, kIos, 100, 40, 2},
        {"spin the other way", {{"type", "RotateItem"}, {"dirction", -1}}, kAndroid, 100, -8, 2},
        {"spin twice as fast", {{"type", "RotateItem"}, {"dirction", 2}}, kIos, 10, 8, 2},
        {"spin held", {{"type", "RotateItem"}, {"dirction", 0}}, kIos, 10, 0, 2},
        // Whole turns are dropped: 4 frames of 100 degrees leave 40.
        {"spin past a turn", {{"type", "RotateItem"}, {"rotationSpeed", 100}}, kIos, 4, 40, 2},
        // Pulsing from a factor of 0.1 (Android) or 0.5 (iOS) of the scene size, 0.005 a frame.
        {"pulse defaults", {{"type", "ScaleItem"}}, kAndroid, 1, 30, 2 * 0.105f},
        {"pulse defaults", {{"type", "ScaleItem"}}, kAndroid, 100, 30, 2 * 0.6f},
        {"pulse defaults", {{"type", "ScaleItem"}}, kIos, 1, 30, 2 * 0.505f},
        {"pulse defaults", {{"type", "ScaleItem"}}, kIos, 100, 30, 2 * 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " on " << PlatformName(c.platform) << ", " << c.frames << " frames");
        GameObject* o = Load(c.platform, c.component);
        ASSERT_NE(o, nullptr);
        host.Step(c.frames);
        EXPECT_NEAR(o->EulerAngles().z, c.rotation, 1e-3f);
        EXPECT_NEAR(o->localScale.x, c.scaleX, 1e-4f);
        // A pulse keeps z; no decoration of these moves the object.
        EXPECT_FLOAT_EQ(o->localScale.z, 1);
        EXPECT_NEAR(o->Position().x, 1, 1e-5f);
        EXPECT_NEAR(o->Position().y, 2, 1e-5f);
        if (c.component["type"] == "ScaleItem") {
            EXPECT_NEAR(o->localScale.y, c.scaleX * 1.5f, 1e-4f);
        }
    }
}

// The rock turns at each limit after one frame of rest, having passed the limit by less than a step.
TEST_F(DecorTest, ShakeSwingsUpFirstAndRestsAFrameAtEachEnd) {
    GameObject* o = Load(kIos, {{"type", "ShakeItem"}, {"speed", 4}, {"magnitude", 10}});
    ASSERT_NE(o, nullptr);
    const float want[] = {4, 8, 12, 12, 8, 4, 0, -4, -8, -12, -12, -8};
    for (float w : want) {
        host.Step();
        EXPECT_NEAR(o->EulerAngles().z, w, 1e-4f) << "frame " << Time::frameCount;
    }
}

// The pulse's factor ramps to the top of its band, turns, and then swings inside it.
TEST_F(DecorTest, PulseSwingsBetweenItsLimits) {
    struct Case {
        json component;
        RuntimePlatform platform;
        float start;       // factor after the first frame
        float low, high;   // limits of the swing once it has reached the top
    };
    const Case cases[] = {
        {{{"type", "ScaleItem"}}, kAndroid, 0.105f, 0.5f, 1.5f},
        // The pictures' gentle pulse: iOS starts at the top, Android grows into the band.
        {{{"type", "ScaleItem"}, {"speed", 1.15}, {"scaleChange", 0.15}}, kIos, 1.145f, 0.85f, 1.15f},
        {{{"type", "ScaleItem"}, {"speed", 1.15}, {"scaleChange", 0.15}}, kAndroid, 0.235f, 0.85f, 1.15f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.component.dump() << " on " << PlatformName(c.platform));
        GameObject* o = Load(c.platform, c.component);
        ASSERT_NE(o, nullptr);
        host.Step();
        EXPECT_NEAR(o->localScale.x / 2, c.start, 1e-4f);
        // Up to the top: never above it, never falling on the way.
        float prev = o->localScale.x / 2;
        int frames = 1;
        while (prev < c.high - 0.01f && frames < 1000) {
            host.Step();
            ++frames;
            float f = o->localScale.x / 2;
            EXPECT_GT(f, prev);
            prev = f;
        }
        ASSERT_LT(frames, 1000) << "the pulse never reached its top";
        float low = 99, high = 0;
        int turns = 0;
        bool falling = false;
        for (int i = 0; i < 1000; ++i) {
            host.Step();
            float f = o->localScale.x / 2;
            low = std::min(low, f);
            high = std::max(high, f);
            if ((f < prev) != falling) ++turns;
            falling = f < prev;
            prev = f;
        }
        EXPECT_GE(low, c.low - 0.006f);
        EXPECT_LE(low, c.low + 0.006f);
        EXPECT_GE(high, c.high - 0.006f);
        EXPECT_LE(high, c.high + 0.006f);
        EXPECT_GE(turns, 4) << "a pulse turns at both ends, again and again";
    }
}

// At 6 units a second (0.1 a frame) over 0.95 units, a leg takes 10 frames; 0.26 s of pause
// is 16 frames.
TEST_F(DecorTest, LoopingMoverJumpsBackAfterEachArrivalAndMovesAgainAfterItsPause) {
    GameObject* o = Load(kAndroid, {{"type", "MovingItem"},
                                    {"speed", 6},
                                    {"target", {0.95, 2, 0}},
                                    {"isLoop", true},
                                    {"isFlip", true},
                                    {"waitingTime2", 0.26}},
                         {0, 2});
    ASSERT_NE(o, nullptr);
    std::vector<float> xs;
    for (int i = 0; i < 44; ++i) {
        host.Step();
        xs.push_back(o->Position().x);
        EXPECT_NEAR(o->Position().y, 2, 1e-5f);
    }
    // Frame n is xs[n - 1].
    EXPECT_NEAR(xs[15], 0, 1e-5f) << "still in the pause before the first leg";
    EXPECT_NEAR(xs[16], 0.1f, 1e-5f);
    EXPECT_NEAR(xs[24], 0.9f, 1e-5f);
    EXPECT_NEAR(xs[25], 0, 1e-5f) << "arrival puts it back at the start in the same frame";
    for (int n = 27; n <= 42; ++n) EXPECT_NEAR(xs[n - 1], 0, 1e-5f) << "pausing, frame " << n;
    EXPECT_NEAR(xs[42], 0.1f, 1e-5f) << "the same leg again";
    EXPECT_FLOAT_EQ(o->localScale.x, 2) << "a loop never turns round";
    for (float x : xs) EXPECT_LE(x, 0.95f + 1e-5f);
}

// Back and forth: the first delay happens once, and each arrival swaps the ends and mirrors the
// object as asked.
TEST_F(DecorTest, MoverGoesBackAndForthTurningRoundAtEachArrival) {
    struct Case {
        bool isFlip, isFlipY;
        float sx, sy;  // local scale on the way back
    };
    const Case cases[] = {{true, false, -2, 3}, {false, true, 2, -3}, {true, true, -2, -3}, {false, false, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "isFlip " << c.isFlip << " isFlipY " << c.isFlipY);
        // 0.11 s of first delay is 7 frames; no pause at the ends.
        GameObject* o = Load(kIos, {{"type", "MovingItem"},
                                    {"speed", 6},
                                    {"target", {3, 2.95, 0}},
                                    {"isFlip", c.isFlip},
                                    {"isFlipY", c.isFlipY},
                                    {"waitingTime", 0.11}},
                             {3, 2});
        ASSERT_NE(o, nullptr);
        host.Step(7);
        EXPECT_NEAR(o->Position().y, 2, 1e-5f) << "waiting";
        host.Step(9);
        EXPECT_NEAR(o->Position().y, 2.9f, 1e-5f);
        EXPECT_FLOAT_EQ(o->localScale.x, 2);
        host.Step();  // lands on the target
        EXPECT_NEAR(o->Position().y, 2.95f, 1e-5f);
        EXPECT_FLOAT_EQ(o->localScale.x, c.sx);
        EXPECT_FLOAT_EQ(o->localScale.y, c.sy);
        host.Step();
        EXPECT_NEAR(o->Position().y, 2.85f, 1e-5f) << "straight back, no second delay";
        host.Step(9);  // home again: the scale turns back
        EXPECT_NEAR(o->Position().y, 2, 1e-5f);
        EXPECT_FLOAT_EQ(o->localScale.x, 2);
        EXPECT_FLOAT_EQ(o->localScale.y, 3);
        EXPECT_NEAR(o->Position().x, 3, 1e-5f);
    }
}

// A mover that cannot make way holds still: speed 0 never arrives, and a negative speed (which
// would carry it away from its target for ever) is read as none.
TEST_F(DecorTest, MoverWithoutSpeedStaysWhereItIs) {
    for (float speed : {0.0f, -3.0f}) {
        SCOPED_TRACE(speed);
        GameObject* o = Load(kAndroid, {{"type", "MovingItem"}, {"speed", speed}, {"target", {4, 2, 0}}, {"isFlip", true}}, {1, 2});
        ASSERT_NE(o, nullptr);
        host.Step(300);
        EXPECT_NEAR(o->Position().x, 1, 1e-5f);
        EXPECT_FLOAT_EQ(o->localScale.x, 2) << "never arrived";
    }
    // Points at opposite ends of the float range: the distance is worked out without overflow.
    Vec3 far = MovingItem::MoveTowards({-3e38f, 0, 0}, {3e38f, 0, 0}, 1e38f);
    EXPECT_FLOAT_EQ(far.x, -2e38f);
    EXPECT_TRUE(std::isfinite(far.y));
}

// A number a float cannot hold in a scene file keeps the field's default and says so; the
// decoration then runs as with that default.
TEST_F(DecorTest, FieldsBeyondTheFloatRangeKeepTheirDefaults) {
    LogCapture log;
    GameObject* o = Load(kIos, {{"type", "ShakeItem"}, {"speed", 1e39}, {"magnitude", -1e300}});
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(log.Has("object \"piece\": field \"speed\" should be a number within single precision")) << log.Lines().size();
    EXPECT_TRUE(log.Has("object \"piece\": field \"magnitude\" should be a number within single precision"));
    host.Step(3);
    EXPECT_NEAR(o->EulerAngles().z, 0.03f, 1e-5f);

    log.Clear();
    o = Load(kIos, {{"type", "MovingItem"}, {"speed", 1}, {"target", {1e39, 0, 0}}});
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(log.Has("object \"piece\": field \"target\" should be [x, y, z]"));
    // Towards the default target (0, 0, 0), reached within 3 s, on the line from its start.
    float closest = 99;
    for (int i = 0; i < 200; ++i) {
        host.Step();
        Vec3 p = o->Position();
        EXPECT_NEAR(p.y, 2 * p.x, 1e-4f);
        closest = std::min(closest, std::hypot(p.x, p.y));
    }
    EXPECT_LT(closest, 1e-4f);
}

// The theme pictures as a player sees them: every decoration spot carries a decoration, and over
// a few seconds each of them moves; at least one moves in the part of the picture the level opens on.
TEST_F(ThemeDecorTest, EveryThemePictureComesAlive) {
    for (RuntimePlatform platform : {kAndroid, kIos}) {
        for (int theme = 0; theme < 7; ++theme) {
            SCOPED_TRACE(testing::Message() << "theme " << theme << " on " << PlatformName(platform));
            test::ResetGameState();
            Application::platform = platform;
            test::PlayHost play;
            play.Play(theme, false);  // the poses as the scene sets them, before any frame
            World& w = play.host.GetWorld();
            std::vector<GameObject*> decor = w.FindObjectsWithTag("decor");
            ASSERT_EQ(decor.size(), 5u);
            struct Pose {
                Vec3 pos, rot, scale;
            };
            std::vector<Pose> start;
            for (GameObject* o : decor) {
                int motions = (o->GetComponent<MovingItem>() != nullptr) + (o->GetComponent<RotateItem>() != nullptr) +
                               (o->GetComponent<ScaleItem>() != nullptr) + (o->GetComponent<ShakeItem>() != nullptr);
                EXPECT_EQ(motions, 1) << o->name;
                start.push_back({o->Position(), o->EulerAngles(), o->localScale});
            }
            auto inView = [&](GameObject* o) {
                Vec2 s = play.host.ScreenOf(o);
                return s.x > 0 && s.x < kScreenWidth && s.y > 600 && s.y < kScreenHeight;
            };
            bool livelyInView = false;
            for (int i = 0; i < 300; ++i) {
                play.host.Step();
                if (i % 30 != 29) continue;
                for (std::size_t k = 0; k < decor.size(); ++k) {
                    GameObject* o = decor[k];
                    bool changed = !(o->Position() == start[k].pos && o->EulerAngles() == start[k].rot &&
                                     o->localScale == start[k].scale);
                    if (changed && inView(o)) livelyInView = true;
                    // On iOS a pulse stays within a sixth of the scene size from its first frame on.
                    if (platform == kIos && o->GetComponent<ScaleItem>()) {
                        EXPECT_NEAR(o->localScale.x / start[k].scale.x, 1, 0.16f) << o->name;
                    }
                }
            }
            for (std::size_t k = 0; k < decor.size(); ++k) {
                GameObject* o = decor[k];
                EXPECT_FALSE(o->Position() == start[k].pos && o->EulerAngles() == start[k].rot && o->localScale == start[k].scale)
                    << o->name << " never moved";
            }
            EXPECT_TRUE(livelyInView) << "nothing moves in the opening view";
        }
    }
    test::ResetGameState();
}

}  // namespace
}  // namespace gq
