/*
 * Drives the HTTP client against a local HTTPS server, with short sleeps between polls in place of
 * a game's frames. A request is created by a client, configured, handed over by Send, and then
 * completes through the client's Poll, after which its status, body and error are read. Tests hold
 * requests by shared_ptr, and letting go of the last one cancels the transfer, so a test must keep
 * its pointer for as long as it wants the reply. One server is shared by the whole suite, while
 * clients are made per test or per case because their settings are fixed at construction.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/Http.hpp"
#include "tests/support/HttpsTestServer.hpp"

namespace gq {
namespace {

using namespace std::chrono_literals;
using test::HttpsTestServer;

// Frames until the request is done, as the game loop would, bounded so a fault cannot hang the run.
bool PollUntilDone(HttpClient& client, const HttpRequest& request) {
    // The steady clock does not jump when the system time is set, so the bound stays ten seconds
    // of real waiting.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!request.IsDone() && std::chrono::steady_clock::now() < deadline) {
        client.Poll();
        std::this_thread::sleep_for(1ms);
    }
    // Asked again rather than assumed: the loop also ends on the deadline, and a reply taken by
    // the very last poll still counts as done.
    return request.IsDone();
}

// For states that have no completion to wait for, such as a transfer in mid-flight or one that
// must not progress. It gives the client that many polls, at least a millisecond apart, and
// promises nothing about how far a transfer got.
void PollFrames(HttpClient& client, int frames) {
    for (int i = 0; i < frames; ++i) {
        client.Poll();
        std::this_thread::sleep_for(1ms);
    }
}

class HttpTest : public ::testing::Test {
protected:
    // Started once for the suite, so the tests share its addresses and certificate file. Nothing a
    // test does to its own client carries over to the next one.
    static void SetUpTestSuite() { server_ = std::make_unique<HttpsTestServer>(); }
    static void TearDownTestSuite() { server_.reset(); }
    // A fatal failure in SetUp makes the framework skip the test body, so a server that could not
    // start is reported once with its reason instead of as a string of failed requests.
    void SetUp() override { ASSERT_TRUE(server_->Ready()) << server_->Failure(); }

    // Adds the server's own authority to the trusted ones. Certificate checks stay on: the
    // untrusted and wrong-host cases below fail with these very settings.
    static HttpSettings Trusting() {
        HttpSettings settings;
        settings.extraCaFile = server_->CaFile();
        return settings;
    }
    // The request the game makes for its remote configuration.
    static std::shared_ptr<HttpRequest> JsonGet(HttpClient& client, const std::string& url) {
        auto request = client.CreateRequest(url, HttpMethod::GET);
        request->KeepWholeBody();
        request->SetHeader("Content-Type", "application/json");
        return request;
    }

    // Reset in TearDownTestSuite, so the server stops while the test run is still in order and not
    // during static destruction.
    static inline std::unique_ptr<HttpsTestServer> server_;
};

TEST_F(HttpTest, GetKeepsTheBodyAndSendsTheHeader) {
    HttpClient client(Trusting());
    auto request = JsonGet(client, server_->TrustedUrl("/ok.json"));
    request->Send();
    EXPECT_FALSE(request->IsDone());  // Send only hands the transfer over
    EXPECT_EQ(client.InFlight(), 1u);

    ASSERT_TRUE(PollUntilDone(client, *request));
    EXPECT_TRUE(request->Succeeded()) << request->Error();
    EXPECT_EQ(request->Status(), 200);
    EXPECT_EQ(request->Error(), "");
    // With false as the last argument the parser returns a discarded value instead of throwing, so
    // a broken body fails the is_object check and is printed.
    const auto body = nlohmann::json::parse(request->Body(), nullptr, false);
    ASSERT_TRUE(body.is_object()) << request->Body();
    EXPECT_EQ(body["receivedContentType"], "application/json");
    EXPECT_EQ(body["scene2level1"], 4);
    EXPECT_EQ(client.InFlight(), 0u);
}

TEST_F(HttpTest, MethodsSendTheirNameAndRawBody) {
    struct Case {
        HttpMethod method;
        std::string body;
    };
    // POST appears with and without a body. In the empty cases SetRawBody is never called, so the
    // server must see an empty body under the right method name.
    const Case cases[] = {
        {HttpMethod::GET, ""},
        {HttpMethod::POST, R"({"Ios":true})"},
        {HttpMethod::POST, ""},
        {HttpMethod::PUT, R"({"scene0level0":3})"},
    };
    // One client serves the cases in turn, so a header or body left over from an earlier request
    // would show up in a later echo.
    HttpClient client(Trusting());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(MethodName(c.method)) + " " + c.body);
        auto request = client.CreateRequest(server_->TrustedUrl("/echo"), c.method);
        request->SetHeader("Content-Type", "text/plain");
        // The two names differ only in case, so this also requires header names to be matched
        // without regard to it.
        request->SetHeader("content-type", "application/json");  // the later value of a name wins
        if (!c.body.empty()) request->SetRawBody(c.body);
        request->Send();
        ASSERT_TRUE(PollUntilDone(client, *request));
        ASSERT_TRUE(request->Succeeded()) << request->Error();
        const auto echo = nlohmann::json::parse(request->Body(), nullptr, false);
        ASSERT_TRUE(echo.is_object()) << request->Body();
        EXPECT_EQ(echo["method"], MethodName(c.method));
        EXPECT_EQ(echo["body"], c.body);
        EXPECT_EQ(echo["contentType"], "application/json");
    }
}

// Succeeded speaks of the transfer and Status of the server's answer. A 404 page arrives whole, so
// it succeeds with its body kept and no error; a caller that wants a usable reply has to check the
// status as well.
TEST_F(HttpTest, ErrorPageIsACompletedTransfer) {
    HttpClient client(Trusting());
    auto request = JsonGet(client, server_->TrustedUrl("/missing"));
    request->Send();
    ASSERT_TRUE(PollUntilDone(client, *request));
    EXPECT_TRUE(request->Succeeded()) << request->Error();
    EXPECT_EQ(request->Status(), 404);
    EXPECT_EQ(request->Body(), "<html><body><h1>404 Not Found</h1></body></html>");
    EXPECT_EQ(request->Error(), "");
}

TEST_F(HttpTest, RedirectsAndBodiesWithinTheLimitsArrive) {
    struct Case {
        const char* path;
        std::size_t bodyBytes;  // 0: the JSON of /ok.json
    };
    // The accepted side of the limits that FailuresAreDoneWithoutABody crosses. Three redirects
    // are followed here and four fail there; the same 65536-byte bodies pass under the default
    // size limit and fail there under one of 4096. The two big paths cover a body with a declared
    // length and one without.
    const Case cases[] = {{"/redirect/3", 0}, {"/big", 64 * 1024}, {"/big-stream", 64 * 1024}};
    HttpClient client(Trusting());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto request = JsonGet(client, server_->TrustedUrl(c.path));
        request->Send();
        ASSERT_TRUE(PollUntilDone(client, *request));
        EXPECT_TRUE(request->Succeeded()) << request->Error();
        EXPECT_EQ(request->Status(), 200);
        if (c.bodyBytes) {
            EXPECT_EQ(request->Body().size(), c.bodyBytes);
        } else {
            EXPECT_TRUE(nlohmann::json::parse(request->Body(), nullptr, false).is_object()) << request->Body();
        }
    }
}

// Every way a fetch can go wrong ends the same for the game: done, not succeeded, no body.
TEST_F(HttpTest, FailuresAreDoneWithoutABody) {
    struct Case {
        const char* what;
        std::string url;
        // Where a reply had begun, the request may already hold a status, so the test demands 0
        // only when this is false.
        bool replied;  // a reply began before the failure
        // Cases that leave this out get ten seconds. The server that never answers is given 500
        // ms, so its timeout ends the request well before PollUntilDone gives up.
        long totalTimeoutMs = 10000;
    };
    const Case cases[] = {
        {"connection refused", server_->ClosedUrl("/ok.json"), false},
        {"untrusted certificate", server_->UntrustedUrl("/ok.json"), false},
        {"certificate for another host", server_->WrongHostUrl("/ok.json"), false},
        {"plain http", server_->PlainUrl("/ok.json"), false},
        {"redirect to plain http", server_->TrustedUrl("/redirect-plain"), true},
        {"more than three redirects", server_->TrustedUrl("/redirect/4"), true},
        {"oversized body with a length", server_->TrustedUrl("/big"), true},
        {"oversized body without a length", server_->TrustedUrl("/big-stream"), true},
        {"server never answers", server_->TrustedUrl("/hang"), false, 500},
        {"not an address", "not a url at all", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpSettings settings = Trusting();
        // Far below the 65536 bytes of the big bodies, so the transfer must be broken off after
        // the reply has begun, and the part already received must not be left in Body.
        settings.maxBodyBytes = 4096;
        settings.totalTimeoutMs = c.totalTimeoutMs;
        HttpClient client(settings);
        auto request = JsonGet(client, c.url);
        request->Send();
        ASSERT_TRUE(PollUntilDone(client, *request));
        EXPECT_FALSE(request->Succeeded()) << "status " << request->Status();
        EXPECT_TRUE(request->Body().empty()) << request->Body().size() << " bytes kept";
        EXPECT_NE(request->Error(), "");
        if (!c.replied) {
            EXPECT_EQ(request->Status(), 0);
        }
        EXPECT_EQ(client.InFlight(), 0u);
    }
}

TEST_F(HttpTest, RequestThatCannotStartIsDoneAtOnce) {
    HttpClient client(Trusting());
    auto request = JsonGet(client, server_->TrustedUrl("/echo"));
    // The line break would end this header and begin another one. Such a value is refused inside
    // Send: the request is done with an error before any poll and never counts as in flight.
    request->SetHeader("X-Note", "a\r\nX-Injected: 1");
    request->Send();
    EXPECT_TRUE(request->IsDone());
    EXPECT_FALSE(request->Succeeded());
    EXPECT_NE(request->Error(), "");
    EXPECT_EQ(client.InFlight(), 0u);
}

TEST_F(HttpTest, DroppingARequestInFlightCancelsIt) {
    HttpClient client(Trusting());
    auto hanging = JsonGet(client, server_->TrustedUrl("/hang"));
    auto streaming = JsonGet(client, server_->TrustedUrl("/big-stream"));
    auto kept = JsonGet(client, server_->TrustedUrl("/ok.json"));
    hanging->Send();
    streaming->Send();
    PollFrames(client, 5);  // connections are up and bytes are arriving
    kept->Send();
    // All three were sent, but the stream may already have finished during the five polls. Only
    // the hanging request and the one just sent are certain to be counted.
    EXPECT_GE(client.InFlight(), 2u);

    hanging.reset();  // their owners went away mid-transfer
    streaming.reset();
    // Exact again, and without a poll in between: dropping the last pointer takes a request out of
    // the count at once.
    EXPECT_EQ(client.InFlight(), 1u);
    ASSERT_TRUE(PollUntilDone(client, *kept));
    EXPECT_TRUE(kept->Succeeded()) << kept->Error();
    EXPECT_EQ(client.InFlight(), 0u);
    // More polls after the last request is done, so anything the dropped transfers left behind
    // would surface here, while the client still exists.
    PollFrames(client, 5);
}

// The transfers move beside the frames: a request goes out at the first frame's poll after it
// was sent, and a reply that came in while no frame ran is there at the next one. (Moved by the
// frames, its connection and handshake alone would take several.)
TEST_F(HttpTest, AReplyTravelsBetweenFramesAndIsTakenAtTheNextPoll) {
    HttpClient client(Trusting());
    auto first = JsonGet(client, server_->TrustedUrl("/ok.json"));
    first->Send();
    ASSERT_TRUE(PollUntilDone(client, *first));  // the transport is up
    auto request = JsonGet(client, server_->TrustedUrl("/ok.json"));
    request->Send();
    // Just two polls surround the pause: this one lets the request go out and the next takes the
    // reply. Three seconds leave ample room for a local reply, and a transfer that needed a poll
    // for each step would not be done.
    client.Poll();
    std::this_thread::sleep_for(3s);
    client.Poll();
    ASSERT_TRUE(request->IsDone());
    EXPECT_TRUE(request->Succeeded()) << request->Error();
    EXPECT_FALSE(request->Body().empty());
    EXPECT_EQ(client.InFlight(), 0u);
}

// The windowed game loads the transport only after its first frame: what is sent before waits
// for it, counts as in flight, and goes out once the transport is there.
TEST_F(HttpTest, RequestsSentBeforeTheTransportWaitForIt) {
    HttpSettings settings = Trusting();
    settings.transportLater = true;
    HttpClient client(settings);
    auto early = JsonGet(client, server_->TrustedUrl("/ok.json"));
    auto dropped = JsonGet(client, server_->TrustedUrl("/ok.json"));
    early->Send();
    dropped->Send();
    PollFrames(client, 20);
    EXPECT_FALSE(early->IsDone());  // nothing has started the transport
    EXPECT_EQ(client.InFlight(), 2u);
    // A request still waiting for the transport is cancelled in the same way as one under way, so
    // StartTransport finds only the other one to send.
    dropped.reset();
    EXPECT_EQ(client.InFlight(), 1u);

    client.StartTransport();
    client.StartTransport();  // only the first call counts
    ASSERT_TRUE(PollUntilDone(client, *early));
    EXPECT_TRUE(early->Succeeded()) << early->Error();
    EXPECT_EQ(early->Status(), 200);
    EXPECT_FALSE(early->Body().empty());
    EXPECT_EQ(client.InFlight(), 0u);

    // Sent once the transport is there: goes out as usual.
    auto late = JsonGet(client, server_->TrustedUrl("/ok.json"));
    late->Send();
    ASSERT_TRUE(PollUntilDone(client, *late));
    EXPECT_TRUE(late->Succeeded()) << late->Error();
}

TEST_F(HttpTest, ClientShutdownEndsRequestsWaitingForTheTransport) {
    HttpSettings settings = Trusting();
    settings.transportLater = true;
    // Declared outside the block so that it outlives the client. The client's end must complete
    // the request, or whoever waits on it would wait forever.
    std::shared_ptr<HttpRequest> waiting;
    {
        HttpClient client(settings);
        waiting = JsonGet(client, server_->TrustedUrl("/ok.json"));
        waiting->Send();
        // A poll without a transport must neither finish the request nor start it.
        client.Poll();
    }
    EXPECT_TRUE(waiting->IsDone());
    EXPECT_FALSE(waiting->Succeeded());
    EXPECT_NE(waiting->Error(), "");
}

TEST_F(HttpTest, ClientShutdownEndsRequestsStillInFlight) {
    std::shared_ptr<HttpRequest> inFlight;
    std::shared_ptr<HttpRequest> neverSent;
    {
        HttpClient client(Trusting());
        HttpClient::SetCurrent(&client);
        EXPECT_EQ(HttpClient::Current(), &client);
        inFlight = JsonGet(client, server_->TrustedUrl("/hang"));
        // Created by the client but sent only after the client is gone, which checks that a
        // request does not rely on its maker still being there.
        neverSent = JsonGet(client, server_->TrustedUrl("/ok.json"));
        inFlight->Send();
        PollFrames(client, 5);
    }
    // The test never clears the current client itself, so it is the client's destruction that must
    // have done so.
    EXPECT_EQ(HttpClient::Current(), nullptr);  // no dangling game client
    EXPECT_TRUE(inFlight->IsDone());
    EXPECT_FALSE(inFlight->Succeeded());
    EXPECT_NE(inFlight->Error(), "");

    // With no client left to carry it, Send ends the request on the spot as failed.
    neverSent->Send();
    EXPECT_TRUE(neverSent->IsDone());
    EXPECT_FALSE(neverSent->Succeeded());
}

}  // namespace
}  // namespace gq
