// A timed sequence waiting for a reply across frames, as the game's configuration fetch does.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/Http.hpp"
#include "engine/Runtime.hpp"
#include "engine/Time.hpp"
#include "engine/World.hpp"
#include "tests/support/FakePlatform.hpp"
#include "tests/support/HttpsTestServer.hpp"

namespace gq {
namespace {

// The sequence and the test share this through a shared_ptr, so it can be read whether the
// sequence finished or was destroyed midway. A failed request also ends with status 0 and an empty
// body, so only resumed tells a finished wait from one that never ended.
struct Outcome {
    bool resumed = false;
    long status = 0;
    std::string body;
};

// Both parameters are taken by value because the coroutine outlives the call: references to the
// caller's temporaries would dangle once it suspends.
Sequence Fetch(std::string url, std::shared_ptr<Outcome> out) {
    std::shared_ptr<HttpRequest> req = HttpClient::Current()->CreateRequest(url, HttpMethod::GET);
    req->SetHeader("Content-Type", "application/json");
    req->KeepWholeBody();
    req->Send();
    // The awaiter gets a bare pointer. What keeps the request alive is req in the coroutine's
    // frame, so destroying the suspended sequence also drops the request.
    co_await WaitForReply{req.get()};
    out->resumed = true;
    out->status = req->Status();
    out->body = req->Body();
}

class HttpSequenceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = std::make_unique<test::HttpsTestServer>(); }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override {
        ASSERT_TRUE(server_->Ready()) << server_->Failure();
        HttpSettings s;
        s.extraCaFile = server_->CaFile();
        // Shorter than the five seconds of FramesUntil, so a request that runs out of time still
        // resumes its sequence before the test stops waiting.
        s.totalTimeoutMs = 3000;
        client = std::make_unique<HttpClient>(s);
        HttpClient::SetCurrent(client.get());
        runtime.SetNetworkPoll([this] { client->Poll(); });
    }
    void TearDown() override { HttpClient::SetCurrent(nullptr); }
    // Frames with a short real pause each, until `done` or five seconds have passed.
    template <class F> bool FramesUntil(F done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < end) {
            runtime.Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    static inline std::unique_ptr<test::HttpsTestServer> server_;
    // Members are destroyed in reverse order: the runtime goes before the platform and world it
    // refers to, and the client outlasts the world, whose sequences may still hold requests.
    std::unique_ptr<HttpClient> client;
    test::FakePlatform platform;
    World world;
    Runtime runtime{platform, world};
};

TEST_F(HttpSequenceTest, TheSequenceResumesInALaterFrameWithTheWholeReply) {
    auto out = std::make_shared<Outcome>();
    GameObject* owner = world.CreateObject("owner");
    std::int64_t started = Time::frameCount;
    owner->StartSequence("MakeRequests", Fetch(server_->TrustedUrl("/ok.json"), out));
    EXPECT_FALSE(out->resumed) << "the request never blocks the frame it was sent in";
    ASSERT_TRUE(FramesUntil([&] { return out->resumed; }));
    EXPECT_GT(Time::frameCount, started);
    EXPECT_EQ(out->status, 200);
    EXPECT_FALSE(out->body.empty());
}

TEST_F(HttpSequenceTest, AFailedRequestResumesTooWithAnEmptyBody) {
    auto out = std::make_shared<Outcome>();
    world.CreateObject("owner")->StartSequence("MakeRequests", Fetch(server_->ClosedUrl("/ok.json"), out));
    ASSERT_TRUE(FramesUntil([&] { return out->resumed; }));
    // Outcome starts with these same values, so the wait on resumed above is what gives both
    // checks their meaning.
    EXPECT_EQ(out->status, 0);
    EXPECT_TRUE(out->body.empty());
}

TEST_F(HttpSequenceTest, TheReplyIsDroppedWhenItsOwnerIsGone) {
    auto out = std::make_shared<Outcome>();
    GameObject* owner = world.CreateObject("owner");
    owner->StartSequence("MakeRequests", Fetch(server_->TrustedUrl("/hang"), out));
    EXPECT_EQ(client->InFlight(), 1u);
    world.Destroy(owner);  // the scene changes before the reply comes
    runtime.Frame();
    EXPECT_EQ(client->InFlight(), 0u) << "the request went with its sequence";
    // Further frames would reveal a sequence that was still scheduled after its owner had gone.
    for (int i = 0; i < 5; ++i) runtime.Frame();
    EXPECT_FALSE(out->resumed);
}

}  // namespace
}  // namespace gq
