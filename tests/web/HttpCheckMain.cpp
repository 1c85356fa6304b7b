// The engine's HTTP client on the browser's fetch(), checked in a real browser against the
// test's HTTPS host (tests/web/smoke.mjs serves it). The page runs each case through the same
// frame loop as the game (Poll once per frame) and publishes the outcomes as JSON in
// Module.gqHttpResults; the test compares them with what the desktop client gives.
//
// The host's address comes from the page's address: http-check.html?https://127.0.0.1:PORT
#include <emscripten.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Http.hpp"

using namespace gq;

namespace {

struct Case {
    std::string name;
    std::function<std::shared_ptr<HttpRequest>(HttpClient&, const std::string& host)> start;
};

struct Check {
    std::string host;
    std::unique_ptr<HttpClient> client;
    std::vector<Case> cases;
    std::size_t next = 0;
    std::shared_ptr<HttpRequest> running;
    nlohmann::json results = nlohmann::json::object();
    int waitFrames = 0;
};
Check* g_check = nullptr;

nlohmann::json Outcome(const HttpRequest& r) {
    return {{"done", r.IsDone()}, {"ok", r.Succeeded()}, {"status", r.Status()}, {"body", r.Body()}, {"error", r.Error()}};
}

std::shared_ptr<HttpRequest> Get(HttpClient& c, const std::string& url) {
    auto r = c.CreateRequest(url, HttpMethod::GET);
    r->SetHeader("Content-Type", "application/json");
    r->KeepWholeBody();
    r->Send();
    return r;
}

void Frame() {
    Check& k = *g_check;
    k.client->Poll();
    if (k.waitFrames > 0) {
        --k.waitFrames;
        return;
    }
    if (k.running && !k.running->IsDone()) return;
    if (k.running) {
        k.results[k.cases[k.next - 1].name] = Outcome(*k.running);
        k.running.reset();
    }
    if (k.next == k.cases.size()) {
        emscripten_cancel_main_loop();
        std::string text = k.results.dump();
        EM_ASM({ Module.gqHttpResults = JSON.parse(UTF8ToString($0)); }, text.c_str());
        return;
    }
    const Case& c = k.cases[k.next++];
    k.running = c.start(*k.client, k.host);
}

}  // namespace

int main(int argc, char** argv) {
    g_check = new Check;
    Check& k = *g_check;
    k.host = argc > 1 ? argv[1] : "";
    HttpSettings settings;
    settings.connectTimeoutMs = 700;
    settings.totalTimeoutMs = 1500;
    settings.maxBodyBytes = 1000;
    k.client = std::make_unique<HttpClient>(settings);

    k.cases = {
        {"ok", [](HttpClient& c, const std::string& h) { return Get(c, h + "/ok"); }},
        {"not-found", [](HttpClient& c, const std::string& h) { return Get(c, h + "/missing"); }},
        {"too-large-announced", [](HttpClient& c, const std::string& h) { return Get(c, h + "/big"); }},
        {"too-large-streamed", [](HttpClient& c, const std::string& h) { return Get(c, h + "/big-chunked"); }},
        {"exactly-the-cap", [](HttpClient& c, const std::string& h) { return Get(c, h + "/cap"); }},
        {"slow-headers", [](HttpClient& c, const std::string& h) { return Get(c, h + "/slow-headers"); }},
        {"slow-body", [](HttpClient& c, const std::string& h) { return Get(c, h + "/slow-body"); }},
        {"plain-http", [](HttpClient& c, const std::string& h) {
             std::string plain = h;
             plain.replace(0, 5, "http");
             return Get(c, plain + "/ok");
         }},
        {"bad-header", [](HttpClient& c, const std::string& h) {
             auto r = c.CreateRequest(h + "/ok", HttpMethod::GET);
             r->SetHeader("X-Bad", "a\r\nInjected: yes");
             r->Send();
             return r;
         }},
        {"put-with-body", [](HttpClient& c, const std::string& h) {
             auto r = c.CreateRequest(h + "/echo", HttpMethod::PUT);
             r->SetHeader("Content-Type", "application/json");
             r->SetRawBody("{\"x\":1}");
             r->Send();
             return r;
         }},
        // A client that goes first ends what it still has in flight as failed.
        {"client-gone", [](HttpClient&, const std::string& h) {
             auto own = std::make_unique<HttpClient>();
             auto r = Get(*own, h + "/slow-body");
             own.reset();
             return r;
         }},
    };
    // Dropping the last reference cancels the transfer on the spot.
    {
        auto r = Get(*k.client, k.host + "/slow-body");
        const std::size_t before = k.client->InFlight();
        r.reset();
        k.results["dropped"] = {{"before", before}, {"after", k.client->InFlight()}};
    }
    emscripten_set_main_loop(Frame, 0, false);
    return 0;
}
