// Dragging, pinching and wheel zoom on a small picture of our own, driven through the
// headless platform's input queue as a player's fingers would arrive.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/Camera.hpp"
#include "engine/Log.hpp"
#include "engine/Ui.hpp"
#include "game/camera/PanZoom.hpp"
#include "game/state/StaticClass.hpp"
#include "tests/support/TestHost.hpp"

namespace gq {
namespace {

using Kind = InputEvent::Kind;

class PanZoomTest : public ::testing::Test {
protected:
    void SetUp() override { StaticClass::ResetForTests(); }

    // A camera at (camX, camY) of orthographic size `size` with the default zooms, over a
    // search area of `w` x `h`.
    void Load(float w, float h, float camX = 0, float camY = 0, float size = 10) {
        nlohmann::json scene = {
            {"objects",
             {{{"name", "SearchArea"}, {"components", {{{"type", "RectTransform"}, {"size", {w, h}}}}}},
              {{"name", "Main Camera"},
               {"tag", "MainCamera"},
               {"position", {camX, camY, -10}},
               {"components",
                {{{"type", "Camera"}, {"orthographicSize", size}},
                 {{"type", "PanZoom"}, {"searchArea", {{"ref", "SearchArea"}}}}}}}}}};
        ASSERT_TRUE(host.GetWorld().LoadSceneJson(scene));
        host.Step();  // start steps
        cam = host.GetWorld().MainCamera();
        pz = cam->gameObject->GetComponent<PanZoom>();
    }
    void Frame(std::vector<InputEvent> events) {
        host.Platform().QueueFrame(std::move(events));
        host.Step();
    }
    void FingerDown(int id, Vec2 p) { Frame({{Kind::FingerDown, p, id}}); }
    void Fingers(Vec2 a, Vec2 b) { Frame({{Kind::FingerMove, a, 1}, {Kind::FingerMove, b, 2}}); }
    void FingersUp() { Frame({{Kind::FingerUp, {}, 2}, {Kind::FingerUp, {}, 1}}); }

    test::TestHost host;
    Camera* cam = nullptr;
    PanZoom* pz = nullptr;
};

TEST_F(PanZoomTest, DragKeepsThePressedPointUnderTheFingerAndStopsAtTheEdge) {
    Load(40, 60);
    host.Press({540, 1000});
    host.MoveTo({640, 1100});  // 100 px at size 10 is 100 / 96 world units
    EXPECT_NEAR(cam->Position().x, -100.0f / 96, 1e-4);
    EXPECT_NEAR(cam->Position().y, -100.0f / 96, 1e-4);
    EXPECT_FLOAT_EQ(cam->Position().z, -10);
    host.Release({640, 1100});

    // Dragged beyond the picture, the view rests on its edge: x at most 8 - 5.625.
    Load(16, 24);
    host.Press({540, 1000});
    host.MoveTo({0, 1000});
    host.Release({0, 1000});
    EXPECT_FLOAT_EQ(cam->Position().x, 8 - 5.625f);
    EXPECT_FLOAT_EQ(cam->Position().y, 0);
}

TEST_F(PanZoomTest, ViewWiderThanTheRectangleSettlesOnOneEdge) {
    Load(8, 10);  // the view at size 10 is 11.25 x 20
    // x: lower limit -4 + 5.625 = 1.625, upper 4 - 5.625 = -1.625; y: 5, -5.
    struct Case { Vec3 target, expected; };
    for (Case c : {Case{{0, 0, -10}, {1.625f, 5, -10}}, Case{{1.0f, 4.9f, -10}, {1.625f, 5, -10}},
                   Case{{1.7f, 5.1f, -10}, {-1.625f, -5, -10}}, Case{{-30, 30, 3}, {1.625f, -5, 3}}}) {
        Vec3 got = pz->ClampCamera(c.target);
        EXPECT_FLOAT_EQ(got.x, c.expected.x) << c.target.x;
        EXPECT_FLOAT_EQ(got.y, c.expected.y) << c.target.y;
        EXPECT_FLOAT_EQ(got.z, c.expected.z);
    }
}

TEST_F(PanZoomTest, ZoomStaysWithinItsLimitsAndReclampsThePosition) {
    Load(16, 24, 2.5f, 2);
    // At size 10 the camera may sit at x 2.375, y 2; zoomed in it may go further out.
    pz->Zoom(100);
    EXPECT_FLOAT_EQ(cam->orthographicSize, 6);
    cam->SetPosition({4.6f, 5.9f, -10});
    pz->Zoom(-100);
    EXPECT_FLOAT_EQ(cam->orthographicSize, 10);
    EXPECT_FLOAT_EQ(cam->Position().x, 8 - 5.625f);
    EXPECT_FLOAT_EQ(cam->Position().y, 2);
    pz->Zoom(-1);  // already at the widest: stays, and stays clamped
    EXPECT_FLOAT_EQ(cam->orthographicSize, 10);
    EXPECT_FLOAT_EQ(cam->Position().x, 8 - 5.625f);
}

TEST_F(PanZoomTest, PinchZoomsButSkipsTheFirstTwoFingerFrameOfTheSceneOnly) {
    Load(40, 60);
    FingerDown(1, {400, 1000});
    FingerDown(2, {600, 1000});  // the first two-finger frame of the scene: no zoom
    EXPECT_FLOAT_EQ(cam->orthographicSize, 10);
    EXPECT_FALSE(pz->isFirst);
    Fingers({300, 1000}, {700, 1000});  // spread by 200 px: size - 2
    EXPECT_FLOAT_EQ(cam->orthographicSize, 8);
    Fingers({350, 1000}, {650, 1000});  // pinched by 100 px: size + 1
    EXPECT_FLOAT_EQ(cam->orthographicSize, 9);
    FingersUp();

    // A later pinch zooms from its very first two-finger frame on.
    FingerDown(1, {400, 1200});
    Frame({{Kind::FingerDown, {500, 1200}, 2}});
    Fingers({400, 1200}, {600, 1200});
    EXPECT_FLOAT_EQ(cam->orthographicSize, 8);
    Vec3 before = cam->Position();
    Fingers({350, 1300}, {650, 1300});  // a two-finger frame zooms but never pans
    EXPECT_FLOAT_EQ(cam->orthographicSize, 7);
    EXPECT_FLOAT_EQ(cam->Position().x, before.x);
    EXPECT_FLOAT_EQ(cam->Position().y, before.y);
}

TEST_F(PanZoomTest, PressOnTheItemBarNeitherPansNorZooms) {
    Load(40, 60);
    FingerDown(1, {540, 599});
    EXPECT_FALSE(pz->isMoving);
    Frame({{Kind::FingerMove, {700, 1500}, 1}});
    FingerDown(2, {200, 1500});
    Fingers({700, 1500}, {100, 1500});
    Fingers({900, 1500}, {100, 1500});
    EXPECT_FLOAT_EQ(cam->orthographicSize, 10);
    EXPECT_FLOAT_EQ(cam->Position().x, 0);
    EXPECT_FLOAT_EQ(cam->Position().y, 0);
    // The skipped first two-finger frame was never reached, so the next pinch still loses one.
    EXPECT_TRUE(pz->isFirst);
}

TEST_F(PanZoomTest, PressThatBeganHighGoesOnBelowTheItemBarTop) {
    Load(40, 60);
    host.Press({540, 600});  // exactly 600 counts as high
    EXPECT_TRUE(pz->isMoving);
    host.MoveTo({540, 300});
    host.MoveTo({540, 100});
    EXPECT_NEAR(cam->Position().y, 500.0f / 96, 1e-4);
    host.Release({540, 100});
    EXPECT_TRUE(pz->isMoving);  // kept until the next press begins
}

TEST_F(PanZoomTest, WheelZoomsOverThePictureOnly) {
    Load(40, 60);
    host.MoveTo({540, 1000});
    Frame({{Kind::Wheel, {}, 0, 2}});
    EXPECT_FLOAT_EQ(cam->orthographicSize, 9);
    Frame({{Kind::Wheel, {}, 0, -10}});
    EXPECT_FLOAT_EQ(cam->orthographicSize, 10);
    host.MoveTo({540, 300});
    Frame({{Kind::Wheel, {}, 0, 2}});
    EXPECT_FLOAT_EQ(cam->orthographicSize, 10);
}

TEST_F(PanZoomTest, StartLogsTheOrthographicSizeOnce) {
    LogCapture log;
    Load(40, 60, 0, 0, 7.5f);
    host.Step(3);
    EXPECT_EQ(log.Count("7.5"), 1);
}

TEST_F(PanZoomTest, SearchPositionZoomsFullyInAndClamps) {
    Load(16, 24);
    pz->SearchPosition({1, -2, -10});
    EXPECT_FLOAT_EQ(cam->orthographicSize, 6);
    EXPECT_FLOAT_EQ(cam->Position().x, 1);
    EXPECT_FLOAT_EQ(cam->Position().y, -2);
    pz->SearchPosition({100, -100, -10});
    EXPECT_FLOAT_EQ(cam->Position().x, 8 - 6 * 0.5625f);
    EXPECT_FLOAT_EQ(cam->Position().y, -12 + 6);
}

// The stored level of the theme picks the rectangle: the picture of levels 1 and 2 is twice as
// wide and extends to the right.
TEST_F(PanZoomTest, StoredLevelSetsCurrentLevelAndWidensTheRectangle) {
    // A stored level the theme does not have is level 0, as level setup will make it.
    struct Case { bool stored; int storedLevel; int level; float minX, maxX; };
    for (Case c : {Case{false, 0, 0, -8, 8}, Case{true, 0, 0, -8, 8}, Case{true, 1, 1, -10, 22}, Case{true, 2, 2, -10, 22},
                   Case{true, 3, 0, -8, 8}, Case{true, -1, 0, -8, 8}}) {
        StaticClass::currentScene = 3;
        StaticClass::currentLevel = 7;
        host.Store().DeleteKey("3levels");
        if (c.stored) host.Store().SetInt("3levels", c.storedLevel);
        Load(16, 24);
        EXPECT_EQ(StaticClass::currentLevel, c.level) << c.storedLevel;
        EXPECT_EQ(host.Store().HasKey("3levels"), c.stored) << "the camera never creates the key";
        if (c.stored) {
            EXPECT_EQ(host.Store().GetInt("3levels"), c.storedLevel) << "nor changes it";
        }
        EXPECT_FLOAT_EQ(pz->mapMinX, c.minX) << c.level;
        EXPECT_FLOAT_EQ(pz->mapMaxX, c.maxX) << c.level;
        EXPECT_FLOAT_EQ(pz->mapMinY, -12);
        EXPECT_FLOAT_EQ(pz->mapMaxY, 12);
    }
}

}  // namespace
}  // namespace gq
