// GlimmerQuest: command line -> settings -> backend -> game.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "GameStart.hpp"
#include "SettingsFile.hpp"
#include "engine/Ads.hpp"
#include "engine/FrameLog.hpp"
#include "engine/Http.hpp"
#include "engine/Log.hpp"
#include "engine/PrefStore.hpp"
#include "engine/Resources.hpp"
#include "engine/Runtime.hpp"
#include "engine/Time.hpp"
#include "engine/World.hpp"
#include "game/GameComponents.hpp"
#include "game/GameSettings.hpp"
#include "game/bot/Autoplay.hpp"
#include "game/bot/AutoplayPlatform.hpp"
#include "game/state/StaticClass.hpp"
#include "platform/Backends.hpp"

namespace fs = std::filesystem;
using namespace gq;

namespace {

std::string ExecutableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

// The per-user data folder the store and the log live in.
std::string DefaultDataDir() {
    char* p = SDL_GetPrefPath("GlimmerQuest", "GlimmerQuest");
    std::string dir = p ? p : "";
    SDL_free(p);
    if (!dir.empty() && dir.back() == '/') dir.pop_back();
    return dir.empty() ? std::string(".") : dir;
}

// The bot's view of the simulated network's full-screen test ads.
class SimAdScreen final : public AdScreen {
public:
    explicit SimAdScreen(const SimAdNetwork& ads) : ads_(ads) {}
    std::optional<FullScreen> Showing() const override {
        if (!ads_.Showing()) return std::nullopt;
        return FullScreen{ads_.ShowingFinished(), SimAdNetwork::CloseButtonRect()};
    }

private:
    const SimAdNetwork& ads_;
};

}  // namespace

int main(int argc, char** argv) {
    SetHeapPolicy();
    CLI::App cli{"GlimmerQuest, a hidden-object game"};
    std::string configFile, dataDir, platformName, screenshot, assetDir, remoteHost, caFile;
    long frames = -1;
    bool headless = false;
    bool autoplay = false;
    int startScene = 0;
    cli.add_option("--config", configFile, "Settings file (default: settings.toml among the game's assets)");
    cli.add_option("--data-dir", dataDir, "Folder for saved progress and the log (default: the per-user data folder)");
    cli.add_option("--platform", platformName, "Behave as this platform: android, ios, editor-macos, linux");
    cli.add_option("--remote-host", remoteHost, "Host (and port) of the remote ad configuration, over HTTPS");
    cli.add_option("--ca-file", caFile, "Also trust the certificate authorities in this PEM file for HTTPS");
    cli.add_flag("--headless", headless, "No window and no sound device; fixed frame time");
    cli.add_flag("--autoplay", autoplay,
                 "A bot plays through the real input path; without --frames it plays every level and quits");
    cli.add_option("--frames", frames, "Stop after this many frames")->check(CLI::PositiveNumber);
    cli.add_option("--screenshot", screenshot, "Write a PNG of the last frame to this file");
    cli.add_option("--scene", startScene, "Start in this scene (0 the menu, 1..7 the play scenes of themes 0..6)")
        ->check(CLI::Range(0, 7).description(""));
    cli.add_option("--assets", assetDir, "Folder of the game's assets (default: next to the executable)");
    std::string frameLog;
    cli.add_option("--frame-log", frameLog,
                   "Write each frame's step times, scene loads and picture decodes to this file (tab-separated)");
    CLI11_PARSE(cli, argc, argv);

    if (assetDir.empty()) assetDir = ExecutableDir() + "/assets";
    if (configFile.empty()) configFile = assetDir + "/settings.toml";

    GameSettings& settings = GameSettings::Current();
    std::string settingsError;
    bool settingsRead = ReadSettingsFile(configFile, settings, settingsError);
    if (!platformName.empty()) settings.platform = platformName;
    if (!remoteHost.empty()) settings.remoteHost = remoteHost;
    if (!caFile.empty()) settings.caFile = caFile;
    AdSimSettings adSim;
    std::string adSimError;
    bool adSimRead = !settingsRead || ReadAdSimSettings(configFile, adSim, adSimError);

    if (dataDir.empty()) dataDir = DefaultDataDir();
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (!Log::OpenFile(dataDir + "/glimmerquest.log")) Log::Error("cannot write the log file in \"" + dataDir + "\"");
    if (!frameLog.empty() && !FrameLog::Open(frameLog)) Log::Error("cannot write the frame log \"" + frameLog + "\"");
    if (!settingsRead) Log::Error("settings file \"" + configFile + "\" not read: " + settingsError);
    if (!adSimRead) Log::Error("settings file \"" + configFile + "\": " + adSimError);
    if (!ApplyPlatform(settings.platform)) {
        Log::Error("unknown platform \"" + settings.platform + "\" (android, ios, editor-macos or linux)");
        return 2;
    }

    // The store opens beside the window (making a new one waits on the disk); it is in place
    // before the first scene loads, the first thing that reads it. Its few log lines are plain
    // writes to the console and the log file, which are safe from either thread.
    std::unique_ptr<PrefStore> store;
    std::thread storeOpening;
    try {
        storeOpening = std::thread([&store, file = dataDir + "/prefs.db"] { store = PrefStore::Open(file); });
    } catch (const std::system_error&) {
        store = PrefStore::Open(dataDir + "/prefs.db");  // no threads: open it here
    }
    auto storeReady = [&] {
        if (storeOpening.joinable()) storeOpening.join();
        SetPrefs(store.get());
    };

    HttpSettings httpSettings;
    httpSettings.extraCaFile = settings.caFile;
    // In a window, the HTTPS library loads once the first frames are up (see the loop below).
    httpSettings.transportLater = !headless;
    HttpClient http(httpSettings);
    HttpClient::SetCurrent(&http);
    // No ads SDK runs on the desktop: the simulated network shows test ads in the window.
    SimAdNetwork ads(adSim);
    AdNetwork::SetCurrent(&ads);

    BackendOptions backend;
    backend.fontFile = assetDir + "/Fonts/Comfortaa-Bold.ttf";
    std::vector<std::string> scenes = ReadSceneList(assetDir);
    if (startScene < int(scenes.size()))
        backend.firstPictures = Resources::PictureFilesOfScene(assetDir, scenes[std::size_t(startScene)]);
    std::unique_ptr<Platform> platform;
    if (headless) platform = CreateHeadlessPlatform(backend);
    else platform = CreateDesktopPlatform(backend);
    storeReady();
    if (!platform) return 1;

    RegisterGameComponents();
    int exitCode = 0;
    {
        Resources resources(assetDir, &platform->Renderer(), &platform->Audio());
        resources.SetPictureBudget(std::size_t(settings.pictureBudgetMb) << 20);
        World world(&resources);
        world.SetSceneList(scenes);
        // The bot's presses join the backend's input inside PollInput, like a player's.
        AutoplayPlatform botPlatform(*platform);
        std::unique_ptr<Autoplay> bot;
        SimAdScreen adScreen(ads);
        if (autoplay) bot = std::make_unique<Autoplay>(botPlatform, &adScreen);
        Runtime runtime(autoplay ? static_cast<Platform&>(botPlatform) : *platform, world);
        runtime.SetNetworkPoll([&http] { http.Poll(); });
        runtime.SetOverlay(&ads);
        runtime.SetDrawEveryFrame(!headless);
        world.LoadSceneNow(startScene);

        while (runtime.Frame()) {
            // A request sent earlier waits for the transport.
            if (runtime.Stats().frames >= kFramesBeforeLateLibraries) http.StartTransport();
            if (bot) {
                bot->Tick(world);
                if (bot->Finished() || bot->Stuck()) break;
            }
            if (frames > 0 && runtime.Stats().frames >= frames) break;
        }
        if (bot && bot->Stuck()) exitCode = 1;
        if (!screenshot.empty()) {
            if (headless) runtime.DrawNow();
            if (!platform->Renderer().SaveScreenshot(screenshot)) {
                Log::Error("screenshot \"" + screenshot + "\" could not be written");
                exitCode = 1;
            }
        }
        const FrameStats& st = runtime.Stats();
        char line[200];
        std::snprintf(line, sizeof line, "frames %lld, simulated %.2f s, mean frame %.3f ms, longest frame %.3f ms",
                      static_cast<long long>(st.frames), st.simulatedSeconds,
                      st.frames ? st.totalStepMs / double(st.frames) : 0.0, st.longestStepMs);
        Log::Info(line);
    }
    // The banner of the process outlives every scene; it goes before its network does.
    StaticClass::bannerAd.reset();
    AdNetwork::SetCurrent(nullptr);
    HttpClient::SetCurrent(nullptr);
    SetPrefs(nullptr);
    FrameLog::Open("");
    // The window, its renderer and the sound device are left for the system to take back:
    // taking them down one by one (the driver's threads, the mixer's) would make the exit
    // longer than the menu's start. So are the libraries' own exit handlers, once everything
    // of the game's own is closed: the store first, then the log written out.
    platform.release();
    store.reset();
    Log::Flush();
    Log::OpenFile("");
    std::fflush(nullptr);
    std::_Exit(exitCode);
}
