// Timed sequences: waits measured on the frame clock, stop by name, ending with their object.
#include <gtest/gtest.h>

#include <memory>

#include "engine/Runtime.hpp"
#include "engine/SpriteRenderer.hpp"
#include "engine/Time.hpp"
#include "engine/World.hpp"
#include "tests/support/FakePlatform.hpp"

namespace gq {
namespace {

struct Trace {
    std::vector<std::int64_t> resumedAt;  // frame numbers
    bool localsDestroyed = false;
};

struct Sentinel {
    std::shared_ptr<Trace> trace;
    ~Sentinel() { if (trace) trace->localsDestroyed = true; }
};

Sequence Ticker(std::shared_ptr<Trace> trace, float seconds) {
    Sentinel s{trace};
    for (;;) {
        co_await Wait{seconds};
        trace->resumedAt.push_back(Time::frameCount);
    }
}

// The game's fade-out: alpha from 1 down by 0.05 every 0.02 s in single precision, the object
// destroyed at the step whose alpha is below 0.05.
Sequence FadeOut(SpriteRenderer* sr, std::shared_ptr<std::vector<float>> steps) {
    float a = 1.0f;
    do {
        sr->color.a = a;
        steps->push_back(a);
        if (a < 0.05f) World::Current()->Destroy(sr->gameObject);
        co_await Wait{0.02f};
        a -= 0.05f;
    } while (a >= -0.05f);
}

// Starts `more` tickers on its own object when it first resumes (the object's list of
// sequences grows under it), then goes on waiting like one.
Sequence Spawner(GameObject* o, std::shared_ptr<Trace> trace, int more) {
    co_await NextFrame{};
    for (int i = 0; i < more; ++i) o->StartSequence("more", Ticker(trace, 0));
    for (;;) {
        co_await Wait{0.25f};
        trace->resumedAt.push_back(-Time::frameCount);
    }
}

class SequenceTest : public ::testing::Test {
protected:
    void Frames(int n) {
        for (int i = 0; i < n; ++i) runtime.Frame();
    }
    test::FakePlatform platform;
    World world;
    Runtime runtime{platform, world};
};

TEST_F(SequenceTest, WaitsResumeAtTheFirstFrameTheirTimeHasPassed) {
    platform.frameTime = 0.1f;
    auto trace = std::make_shared<Trace>();
    GameObject* o = world.CreateObject("o");
    Frames(1);
    std::int64_t f0 = Time::frameCount;
    o->StartSequence("tick", Ticker(trace, 0.25f));
    Frames(8);
    // Started at t0: 0.25 s later is 3 frames of 0.1 s on, then 3 more each time.
    // (Relative to the clock, which runs on across tests.)
    ASSERT_EQ(trace->resumedAt.size(), 2u);
    EXPECT_EQ(trace->resumedAt[0] - f0, 3);
    EXPECT_EQ(trace->resumedAt[1] - f0, 6);
}

TEST_F(SequenceTest, ASequenceThatStartsOthersOnItsObjectKeepsItsOwnWaits) {
    platform.frameTime = 0.1f;
    auto trace = std::make_shared<Trace>();
    GameObject* o = world.CreateObject("o");
    Frames(1);
    std::int64_t f0 = Time::frameCount;
    o->StartSequence("spawner", Spawner(o, trace, 6));
    Frames(4);
    // The six start in frame f0 + 1 and resume from the next; the spawner 0.25 s after f0 + 1.
    std::vector<std::int64_t> expected;
    for (std::int64_t f = f0 + 2; f <= f0 + 4; ++f) {
        if (f == f0 + 4) expected.push_back(-f);  // first in the object's list
        for (int i = 0; i < 6; ++i) expected.push_back(f);
    }
    EXPECT_EQ(trace->resumedAt, expected);
    EXPECT_EQ(o->RunningSequences(), 7u);
}

TEST_F(SequenceTest, ZeroWaitResumesInTheNextFrameNotTheSameOne) {
    auto trace = std::make_shared<Trace>();
    GameObject* o = world.CreateObject("o");
    Frames(1);
    std::int64_t f0 = Time::frameCount;
    o->StartSequence("tick", Ticker(trace, 0));
    Frames(3);
    EXPECT_EQ(trace->resumedAt, (std::vector<std::int64_t>{f0 + 1, f0 + 2, f0 + 3}));
}

TEST_F(SequenceTest, StoppingByNameEndsOnlyThatSequenceAndRunsItsDestructors) {
    auto a = std::make_shared<Trace>(), b = std::make_shared<Trace>();
    GameObject* o = world.CreateObject("o");
    o->StartSequence("a", Ticker(a, 0));
    o->StartSequence("b", Ticker(b, 0));
    Frames(2);
    o->StopSequence("a");
    EXPECT_TRUE(a->localsDestroyed);
    EXPECT_FALSE(o->IsSequenceRunning("a"));
    EXPECT_TRUE(o->IsSequenceRunning("b"));
    Frames(2);
    EXPECT_EQ(a->resumedAt.size(), 2u);
    EXPECT_EQ(b->resumedAt.size(), 4u);
}

TEST_F(SequenceTest, SequencesEndWithTheirObjectAndWhenItIsDeactivated) {
    auto gone = std::make_shared<Trace>(), hidden = std::make_shared<Trace>();
    GameObject* a = world.CreateObject("a");
    GameObject* parent = world.CreateObject("parent");
    GameObject* b = world.CreateObject("b", parent);
    a->StartSequence("t", Ticker(gone, 0));
    b->StartSequence("t", Ticker(hidden, 0));
    world.Destroy(a);
    Frames(1);
    EXPECT_TRUE(gone->localsDestroyed);
    parent->SetActive(false);
    EXPECT_TRUE(hidden->localsDestroyed) << "deactivating a parent stops its children's sequences";
    parent->SetActive(true);
    Frames(1);
    EXPECT_TRUE(hidden->resumedAt.empty() || hidden->resumedAt.size() == 1u);
    EXPECT_FALSE(b->IsSequenceRunning("t"));
}

TEST_F(SequenceTest, StartingOnAnInactiveObjectIsRefused) {
    auto trace = std::make_shared<Trace>();
    GameObject* o = world.CreateObject("o");
    o->SetActive(false);
    o->StartSequence("t", Ticker(trace, 0));
    EXPECT_EQ(o->RunningSequences(), 0u);
    o->SetActive(true);
    Frames(2);
    EXPECT_TRUE(trace->resumedAt.empty());
}

TEST_F(SequenceTest, TheFadeOutTakesTwentyStepsInSinglePrecision) {
    platform.frameTime = 0.02f;
    GameObject* o = world.CreateObject("found");
    auto* sr = o->AddComponent<SpriteRenderer>();
    ObjectRef ref = o->Ref();
    auto steps = std::make_shared<std::vector<float>>();
    o->StartSequence("FadeOut", FadeOut(sr, steps));
    int frames = 0;
    while (ref && frames < 100) {
        Frames(1);
        ++frames;
    }
    ASSERT_EQ(steps->size(), 20u) << "destroyed at the twentieth step";
    EXPECT_FLOAT_EQ(steps->front(), 1.0f);
    EXPECT_LT(steps->back(), 0.05f);
    EXPECT_GT(steps->back(), 0.0499f) << "the accumulated single-precision value, not 0";
    EXPECT_GE((*steps)[18], 0.05f);
    // 19 waits of 0.02 s at 0.02 s a frame; destruction lands at the end of that frame.
    EXPECT_EQ(frames, 19);
}

}  // namespace
}  // namespace gq
