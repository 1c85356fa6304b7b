// Pictures: the first load of a play scene against decoding its PNG pictures one after another
// in the same run, and drawing one play frame against one full-screen texture drawn through the
// same 1080 x 1920 target.
#include <SDL.h>
#include <SDL_image.h>

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "BenchSupport.hpp"
#include "engine/Camera.hpp"
#include "engine/Log.hpp"
#include "engine/PrefStore.hpp"
#include "engine/Runtime.hpp"
#include "engine/Time.hpp"
#include "engine/World.hpp"
#include "game/GameComponents.hpp"
#include "game/state/Constants.hpp"
#include "game/state/StaticClass.hpp"
#include "platform/Backends.hpp"
#include "tests/support/TestHost.hpp"

namespace gq {
namespace {

using Clock = std::chrono::steady_clock;
double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void ResetProcess() {
    StaticClass::ResetForTests();
    Constants::ResetForTests();
}

// Every picture a play scene's first load decodes: the sprites its files name (includes
// followed) and the bar icons of its first level.
std::vector<std::string> ScenePictures(int theme) {
    std::string dir = std::string(GQ_ASSET_DIR) + "/scenes/";
    std::set<std::string> paths;
    std::vector<int> items;
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
        if (j.is_object()) {
            for (auto it = j.begin(); it != j.end(); ++it) {
                if (it.key() == "include" && it->is_string()) {
                    std::ifstream in(dir + it->get<std::string>());
                    walk(nlohmann::json::parse(in, nullptr, false));
                } else if (it.key() == "listItems" && it->is_array()) {
                    for (const auto& id : *it) items.push_back(id.get<int>());
                } else {
                    walk(*it);
                }
            }
        } else if (j.is_array()) {
            for (const auto& e : j) walk(e);
        } else if (j.is_string() && j.get<std::string>().rfind("Textures/", 0) == 0) {
            paths.insert(j.get<std::string>());
        }
    };
    std::ifstream in(dir + "play" + std::to_string(theme) + ".json");
    walk(nlohmann::json::parse(in, nullptr, false));
    Constants::FillThemeLists();
    if (const Constants::ThemeList* list = Constants::ThemeListFor(theme); list && !list->empty()) items = (*list)[0];
    for (int id : items) paths.insert("Textures/hidden_item_icon/hidden_item_icon_" + std::to_string(id));
    std::vector<std::string> files;
    for (const std::string& p : paths) {
        std::string f = std::string(GQ_ASSET_DIR) + "/" + p + ".png";
        if (std::ifstream(f).good()) files.push_back(f);
    }
    return files;
}

// From a game with nothing loaded yet (a new process) to the end of the play scene's first frame.
void BM_FirstPlaySceneLoadVsSerialPngDecode(benchmark::State& state) {
    Log::SetConsole(false);
    int theme = int(state.range(0));
    std::vector<std::string> files = ScenePictures(theme);
    for (auto _ : state) {
        bench::Paired(state, 5,
            [&] {
                ResetProcess();
                test::TestHost host;
                StaticClass::currentScene = theme;
                auto t0 = Clock::now();
                host.LoadScene(theme + 1);
                host.Step();
                return MsSince(t0);
            },
            [&] {
                auto t0 = Clock::now();
                for (const std::string& f : files) SDL_FreeSurface(IMG_Load(f.c_str()));
                return MsSince(t0);
            });
    }
    state.counters["pictures"] = double(files.size());
    state.counters["bar"] = 0.35;
    Log::SetConsole(true);
}
BENCHMARK(BM_FirstPlaySceneLoadVsSerialPngDecode)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(1);

// The play scene of theme 0 on a backend of its own: headless (SDL's software renderer) or a
// real window (the renderer a window gets by default).
struct DrawnScene {
    test::TempDir data;
    std::unique_ptr<PrefStore> store = PrefStore::Open(data.Path() + "/prefs.db");
    std::unique_ptr<Platform> platform;
    std::unique_ptr<Resources> resources;
    std::unique_ptr<World> world;
    std::unique_ptr<Runtime> runtime;

    explicit DrawnScene(bool window) {
        SetPrefs(store.get());
        BackendOptions options;
        options.fontFile = std::string(GQ_ASSET_DIR) + "/Fonts/Comfortaa-Bold.ttf";
        // Frames are timed, not shown: waiting for the display's refresh would hide their cost.
        if (window) setenv("SDL_RENDER_VSYNC", "0", 1);
        if (window) platform = CreateDesktopPlatform(options);
        else platform = CreateHeadlessPlatform(options);
        if (!platform) return;
        resources = std::make_unique<Resources>(GQ_ASSET_DIR, &platform->Renderer(), &platform->Audio());
        RegisterGameComponents();
        world = std::make_unique<World>(resources.get());
        std::vector<std::string> scenes;
        for (const char* f : {"menu", "play0"}) scenes.push_back(std::string(GQ_ASSET_DIR) + "/scenes/" + f + ".json");
        world->SetSceneList(scenes);
        runtime = std::make_unique<Runtime>(*platform, *world);
        ResetProcess();
        StaticClass::currentScene = 0;
        world->LoadSceneNow(1);
        runtime->SetDrawEveryFrame(false);
        runtime->Frame();
    }
    ~DrawnScene() {
        runtime.reset();
        world.reset();
        resources.reset();
        platform.reset();
        SetPrefs(nullptr);
    }
};

// One play frame at the scene's opening view, or zoomed in as far as the player can, against
// one opaque full-screen texture drawn through the same target. The game runs in these frames
// (its decorations turn, rock and fly), with the camera still, panning by a few pixels each
// frame as a drag moves it, or zooming a little each frame as a pinch does (every sprite then
// lands somewhere new, so all of the world is drawn).
void BM_PlayFrameDrawVsOneFullScreenTexture(benchmark::State& state) {
    Log::SetConsole(false);
    bool window = state.range(0) == 1, zoomed = state.range(1) == 1, panning = state.range(2) == 1;
    bool zooming = state.range(2) == 2;
    if (window && bench::Display().empty()) {
        state.SkipWithError("no display and no Xvfb");
        return;
    }
    test::TempDir scratch;
    DrawnScene scene(window);
    if (!scene.runtime) {
        state.SkipWithError("no backend");
        return;
    }
    Camera* cam = scene.world->MainCamera();
    if (zoomed && cam) cam->orthographicSize = 6;
    RenderDevice& r = scene.platform->Renderer();
    // The full-screen picture: a frame of the scene itself, saved and loaded back.
    scene.runtime->DrawNow();
    std::string shot = scratch.Path() + "/full.png";
    r.SaveScreenshot(shot);
    TextureInfo full = r.LoadTexture(shot);
    // The decorations begin to move a moment after the scene starts (the butterfly at the top
    // of the opening view after 1.5 s): the measured frames come later.
    for (double until = Time::time + 2.5; Time::time < until;) scene.runtime->Frame();
    scene.runtime->SetDrawEveryFrame(true);
    const Vec3 home = cam ? cam->Position() : Vec3{};
    const float size = cam ? cam->orthographicSize : 0;
    int frame = 0;
    const int kFrames = window ? 20 : 5;
    for (auto _ : state) {
        bench::Paired(state, 7,
            [&] {
                // The baseline's frame is on the screen: one frame first, not timed, replaces it.
                scene.runtime->Frame();
                auto t0 = Clock::now();
                for (int i = 0; i < kFrames; ++i, ++frame) {
                    // Back and forth over a world unit, 0.05 units (5 to 8 pixels) a frame.
                    if (panning && cam) cam->SetPosition(home + Vec3{0.05f * float(10 - std::abs(frame % 40 - 20)), 0, 0});
                    // In and out by a hundredth of a unit of the view's half height a frame.
                    if (zooming && cam) cam->orthographicSize = size + 0.01f * float(10 - std::abs(frame % 40 - 20));
                    scene.runtime->Frame();
                }
                return MsSince(t0) / kFrames;
            },
            [&] {
                auto t0 = Clock::now();
                for (int i = 0; i < kFrames; ++i) {
                    r.InvalidateFrame();  // drawn in full every time, as an unchanged frame would not be
                    r.Clear({0, 0, 0, 1});
                    r.DrawTexture(full, {0, 0, float(kScreenWidth), float(kScreenHeight)}, 0, {1, 1, 1, 1});
                    scene.platform->Present();
                }
                return MsSince(t0) / kFrames;
            });
    }
    state.counters["bar"] = 1.5;
    Log::SetConsole(true);
}
BENCHMARK(BM_PlayFrameDrawVsOneFullScreenTexture)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1, 2}})
    ->ArgNames({"window", "zoomed", "camera"})  // camera: 0 still, 1 panning, 2 zooming
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace gq
