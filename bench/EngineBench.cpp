// The engine's own costs: a busy headless frame, and loading a scene file.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "engine/Log.hpp"
#include "engine/Runtime.hpp"
#include "engine/SpriteRenderer.hpp"
#include "engine/World.hpp"
#include "game/GameComponents.hpp"
#include "platform/headless/HeadlessPlatform.hpp"
#include "tests/support/TestHost.hpp"

namespace gq {
namespace {

// Never finishes by itself: the alpha drops by 0.05 every 0.02 s and jumps back to 1 near the
// bottom, a cycle of about 0.4 s. The renderer must stay alive as long as the sequence runs, since
// only its pointer is held.
Sequence Pulse(SpriteRenderer* sr) {
    for (float a = 1.0f;; a = a > 0.05f ? a - 0.05f : 1.0f) {
        sr->color.a = a;
        co_await Wait{0.02f};
    }
}

// 500 objects (a camera, 100 sprites with a running sequence each, 399 plain objects in groups).
nlohmann::json BusyScene() {
    nlohmann::json objects = nlohmann::json::array();
    objects.push_back({{"name", "Main Camera"}, {"tag", "MainCamera"}, {"position", {0, 0, -10}},
                       {"components", {{{"type", "Camera"}, {"orthographicSize", 10}}}}});
    // Lays the sprites on a 10 by 10 grid with draw orders 0 to 6: i = 37 lands at (2, -2) with
    // order 2.
    for (int i = 0; i < 100; ++i)
        objects.push_back({{"name", "sprite_" + std::to_string(i)}, {"tag", "hidden_item"},
                           {"position", {(i % 10) - 5.0, (i / 10) - 5.0, 0}},
                           {"components", {{{"type", "SpriteRenderer"}, {"sprite", "bench/box"}, {"order", i % 7}},
                                           {{"type", "BoxHitArea"}, {"size", {0.8, 0.8}}}}}});
    for (int g = 0; g < 57; ++g) {
        nlohmann::json kids = nlohmann::json::array();
        for (int k = 0; k < 6; ++k) kids.push_back({{"name", "leaf_" + std::to_string(k)}});
        objects.push_back({{"name", "group_" + std::to_string(g)}, {"children", kids}});
    }
    return {{"objects", objects}};  // 1 + 100 + 57 * 7 = 500
}

// The member order matters: resources uses the folder and the platform, world uses resources, and
// runtime uses platform and world. Destruction runs in reverse, so each goes before what it refers
// to.
struct BusyWorld {
    test::TempDir dir;
    std::unique_ptr<HeadlessPlatform> platform = HeadlessPlatform::Create(std::string(GQ_ASSET_DIR) + "/Fonts/Comfortaa-Bold.ttf");
    Resources resources{dir.Path(), &platform->Renderer(), &platform->Audio()};
    World world{&resources};
    Runtime runtime{*platform, world};

    BusyWorld() {
        Log::SetConsole(false);
        RegisterGameComponents();
        // A 100 x 100 picture for the sprites: draw one and keep it.
        std::filesystem::create_directories(dir.Path() + "/bench");
        platform->Renderer().Clear({0.9f, 0.5f, 0.2f, 1});
        platform->Present();
        platform->Renderer().SaveScreenshot(dir.Path() + "/bench/box.png");
        // Loaded only after box.png is written, because the sprites name that picture.
        world.LoadSceneJson(BusyScene());
        for (GameObject* o : world.FindObjectsWithTag("hidden_item")) {
            auto* sr = o->GetComponent<SpriteRenderer>();
            sr->pixelsPerUnit = 1080;  // the screenshot is 1080 px wide: one unit on screen
            sr->sprite.pixelsPerUnit = 1080;
            o->StartSequence("Pulse", Pulse(sr));
        }
        // Drawing is off by default here, and BM_HeadlessFrameDrawn turns it back on for its own
        // frames.
        runtime.SetDrawEveryFrame(false);
        runtime.Frame();  // start steps done
    }
};

void BM_HeadlessFrame(benchmark::State& state) {
    // Built outside the timed loop, so scene setup and the first frame are not measured.
    BusyWorld w;
    for (auto _ : state) w.runtime.Frame();
    // Reported so that a reader can check the frame really ran over the 500 objects of BusyScene.
    state.counters["objects"] = double(w.world.Objects().size());
}
BENCHMARK(BM_HeadlessFrame)->Unit(benchmark::kMicrosecond);

void BM_HeadlessFrameDrawn(benchmark::State& state) {
    BusyWorld w;
    w.runtime.SetDrawEveryFrame(true);
    for (auto _ : state) w.runtime.Frame();
}
BENCHMARK(BM_HeadlessFrameDrawn)->Unit(benchmark::kMillisecond);

void BM_SceneLoad(benchmark::State& state) {
    BusyWorld w;
    // The JSON is built once up front, which keeps its construction out of the measured load.
    nlohmann::json scene = BusyScene();
    // The constructor has already loaded this scene once, so even the first iteration loads into a
    // world that has been populated.
    for (auto _ : state) w.world.LoadSceneJson(scene);
}
BENCHMARK(BM_SceneLoad)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace gq
