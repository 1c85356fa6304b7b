// GlimmerQuest in a browser: page address -> settings -> browser backend -> game.
//
// The same game as apps/main.cpp, with what a page changes: the browser calls each frame
// (requestAnimationFrame) instead of a loop here, the assets come packed with the page
// (/assets), progress lives in /data, which pre.js has filled from the browser's storage
// before main() runs and copies back after every frame that wrote to it, and the log goes to
// the browser's console only.
//
// Options come from the page's address, as key=value pairs after '?':
//   platform=android|ios|editor-macos|linux   behave as that platform (ads and decorations)
//   scene=N                                   start in scene N (0 the menu, 1..7 play scenes)
//   remote_host=HOST[:PORT]                   host of the remote ad configuration (HTTPS; it
//                                             must allow the page's origin, see README)
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "apps/GameStart.hpp"
#include "apps/SettingsFile.hpp"
#include "apps/web/WebProbe.hpp"
#include "engine/Ads.hpp"
#include "engine/Http.hpp"
#include "engine/Log.hpp"
#include "engine/PrefStore.hpp"
#include "engine/Resources.hpp"
#include "engine/Runtime.hpp"
#include "engine/Time.hpp"
#include "engine/World.hpp"
#include "game/GameComponents.hpp"
#include "game/GameSettings.hpp"
#include "platform/adsim/SimAdNetwork.hpp"
#include "platform/web/WebPlatform.hpp"
#include "platform/web/WebStorage.hpp"

using namespace gq;

namespace {

const std::string kAssetDir = "/assets";
const std::string kDataDir = "/data";  // kept by the browser (see pre.js)

// A link could carry any text here; only a host name or address and a port reach the URL.
bool IsHostAndPort(const std::string& s) {
    if (s.empty() || s.size() > 255) return false;
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
                  c == ':' || c == '[' || c == ']';
        if (!ok) return false;
    }
    return true;
}

// Everything the running game owns. The browser keeps calling Frame() after main() has
// returned, so none of it may live on main()'s stack.
struct WebGame {
    std::unique_ptr<PrefStore> store;
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<WebPlatform> platform;
    std::unique_ptr<Resources> resources;
    std::unique_ptr<World> world;
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<SimAdNetwork> ads;
};
WebGame* g_game = nullptr;
bool g_ready = false;  // main() has set everything up

void Frame() {
    if (!g_ready) return;
    WebGame& game = *g_game;
    game.runtime->Frame();
    // Every write of this frame is committed; the browser's copy of /data follows now.
    SyncStoredProgress();
    // Milliseconds from the page's start to its first drawn frame (the benchmark reads it).
    if (game.runtime->Stats().frames == 1) EM_ASM({ Module.gqFirstFrameMs = performance.now(); });
}

}  // namespace

// Module.gqProbe() in pre.js: what the page shows now, as JSON (see WebProbe.hpp).
extern "C" EMSCRIPTEN_KEEPALIVE const char* gq_probe() {
    static std::string text;
    text = g_ready ? ProbeJson(*g_game->world, *g_game->platform, g_game->runtime->Stats()) : std::string("null");
    return text.c_str();
}

int main(int argc, char** argv) {
    std::string platformName, remoteHost;
    int startScene = 0;
    bool platformGiven = false;
    std::vector<std::string> bad;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto eq = arg.find('=');
        std::string key = arg.substr(0, eq), value = eq == std::string::npos ? "" : arg.substr(eq + 1);
        if (key == "platform") {
            platformName = value;
            platformGiven = true;
        } else if (key == "remote_host" && IsHostAndPort(value)) {
            remoteHost = value;
        } else if (key == "scene" && value.size() == 1 && value[0] >= '0' && value[0] <= '7') {
            startScene = value[0] - '0';
        } else if (!key.empty()) {
            bad.push_back(arg);
        }
    }

    GameSettings& settings = GameSettings::Current();
    std::string settingsError;
    const std::string configFile = kAssetDir + "/settings.toml";
    bool settingsRead = ReadSettingsFile(configFile, settings, settingsError);
    if (platformGiven) settings.platform = platformName;
    if (!remoteHost.empty()) settings.remoteHost = remoteHost;
    AdSimSettings adSim;
    std::string adSimError;
    bool adSimRead = !settingsRead || ReadAdSimSettings(configFile, adSim, adSimError);
    if (!settingsRead) Log::Error("settings file \"" + configFile + "\" not read: " + settingsError);
    if (!adSimRead) Log::Error("settings file \"" + configFile + "\": " + adSimError);
    for (const std::string& b : bad) Log::Error("page option \"" + b + "\" not understood (platform=..., scene=0..7, remote_host=...)");
    if (!ApplyPlatform(settings.platform)) {
        Log::Error("unknown platform \"" + settings.platform + "\" (android, ios, editor-macos or linux)");
        settings.platform.clear();
        ApplyPlatform("");
    }

    g_game = new WebGame;
    WebGame& game = *g_game;
    game.store = PrefStore::Open(kDataDir + "/prefs.db");
    SetPrefs(game.store.get());
    if (!StoredProgressIsKept())
        Log::Error("this browser keeps no storage for the page: progress of this session will not be saved");

    game.http = std::make_unique<HttpClient>(HttpSettings{});
    HttpClient::SetCurrent(game.http.get());
    // No ads SDK runs in a page: the simulated network shows its test ads on the canvas, as
    // in the desktop window.
    game.ads = std::make_unique<SimAdNetwork>(adSim);
    AdNetwork::SetCurrent(game.ads.get());

    // The browser calls Frame() before every repaint, from the next one on; main() returns once
    // the game is set up and the game lives on in g_game. The loop is set first because SDL
    // sets its pace while it opens the canvas, which needs a loop to exist.
    emscripten_set_main_loop(Frame, 0, false);
    game.platform = WebPlatform::Create(kAssetDir + "/Fonts/Comfortaa-Bold.ttf");
    if (!game.platform) {
        emscripten_cancel_main_loop();
        return 1;
    }
    RegisterGameComponents();
    game.resources = std::make_unique<Resources>(kAssetDir, &game.platform->Renderer(), &game.platform->Audio());
    game.world = std::make_unique<World>(game.resources.get());
    game.world->SetSceneList(ReadSceneList(kAssetDir));
    game.runtime = std::make_unique<Runtime>(*game.platform, *game.world);
    HttpClient* http = game.http.get();
    game.runtime->SetNetworkPoll([http] { http->Poll(); });
    game.runtime->SetOverlay(game.ads.get());
    game.runtime->SetDrawEveryFrame(true);
    game.world->LoadSceneNow(startScene);
    Log::Info(std::string("page: drawing with ") + game.platform->RendererKind());
    g_ready = true;
    return 0;
}
