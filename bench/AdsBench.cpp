// What the ads and the remote configuration cost the main thread: a menu frame while the
// configuration fetch is in flight (against one without), applying a reply, and drawing the
// banner over a frame.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/Http.hpp"
#include "engine/Log.hpp"
#include "engine/Time.hpp"
#include "game/GameSettings.hpp"
#include "game/remote/RemoteConfig.hpp"
#include "game/state/Constants.hpp"
#include "game/state/StaticClass.hpp"
#include "tests/support/TestHost.hpp"

namespace gq {
namespace {

// A loopback port that takes connections into its backlog and never answers: a fetch to it
// stays in flight (its TLS handshake waits) for as long as the benchmark runs.
class SilentListener {
public:
    SilentListener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd_, 16) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            host_ = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    }
    ~SilentListener() {
        if (fd_ >= 0) close(fd_);
    }
    const std::string& Host() const { return host_; }

private:
    int fd_ = -1;
    std::string host_;
};

// The menu, started on a fresh store as Android, with or without a fetch in flight.
void BM_MenuFrame(benchmark::State& state) {
    const bool fetching = state.range(0) != 0;
    Log::SetConsole(false);
    StaticClass::ResetForTests();
    Constants::ResetForTests();
    SilentListener silent;
    GameSettings saved = GameSettings::Current();
    GameSettings::Current().remoteHost = silent.Host();
    HttpSettings settings;
    settings.connectTimeoutMs = 600000;
    settings.totalTimeoutMs = 600000;
    HttpClient http(settings);
    Application::platform = RuntimePlatform::Android;
    {
        test::TestHost host;
        if (fetching) {
            HttpClient::SetCurrent(&http);
            host.GetRuntime().SetNetworkPoll([&http] { http.Poll(); });
        }
        host.LoadScene(0);
        host.Step(3);  // started, request sent and connecting
        for (auto _ : state) host.Step();
        state.counters["in flight"] = double(http.InFlight());
        HttpClient::SetCurrent(nullptr);
    }
    Application::platform = RuntimePlatform::LinuxPlayer;
    GameSettings::Current() = saved;
    StaticClass::ResetForTests();
}
BENCHMARK(BM_MenuFrame)->ArgName("fetching")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What the fetch does in the frame its reply lands: read the body into the record, set the
// switches, copy the 30 counts (the menu's and the level controller's follow-up).
void BM_ApplyConfigurationReply(benchmark::State& state) {
    std::string body = "{\"Ios\": true, \"Android\": true";
    for (int s = 0; s < 10; ++s)
        for (int l = 0; l < 3; ++l)
            body += ", \"scene" + std::to_string(s) + "level" + std::to_string(l) + "\": " + std::to_string(3 + s + l);
    body += "}";
    for (auto _ : state) {
        std::optional<AdsValue> ads = ReadJsonRecord<AdsValue>(body);
        StaticClass::isShowAdsIOS = ads->Ios;
        StaticClass::isShowAdsAndroid = ads->Android;
        RemoteConfig::InitAdsCount(*ads);
        benchmark::DoNotOptimize(StaticClass::scene9level2);
    }
    state.counters["bytes"] = double(body.size());
    StaticClass::ResetForTests();
}
BENCHMARK(BM_ApplyConfigurationReply)->Unit(benchmark::kMicrosecond);

// The overlay's part of a drawn frame: the banner over the menu (software renderer, 1080 x 1920).
void BM_DrawBannerOverlay(benchmark::State& state) {
    Log::SetConsole(false);
    StaticClass::ResetForTests();
    {
        test::TestHost host;
        host.Ads().Settings().latencySeconds = 0;
        host.LoadScene(0);
        auto banner = std::make_shared<BannerView>("bench", AdSize::Banner(), AdPosition::Bottom);
        banner->LoadAd(AdRequest{});
        host.Step(2);
        RenderDevice& device = host.Platform().Renderer();
        for (auto _ : state) host.Ads().Draw(device);
        state.counters["shown"] = host.Ads().BannerShown();
    }
    StaticClass::ResetForTests();
}
BENCHMARK(BM_DrawBannerOverlay)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace gq
