// What level play costs the main thread, on the largest level (theme 3, level 2: 10 items,
// 50 slots): one frame of play with fifteen name labels fading, the controller's own per-frame
// step, and setting the level up with a record naming 49 found objects.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/Log.hpp"
#include "engine/World.hpp"
#include "game/play/NamePanel.hpp"
#include "game/play/SearchingItemList.hpp"
#include "game/state/Constants.hpp"
#include "game/state/StaticClass.hpp"
#include "tests/game/PlayFixture.hpp"
#include "tests/support/TestHost.hpp"

namespace gq {
namespace {

constexpr int kLargestTheme = 3;
constexpr int kLabels = 15;

SearchingItemList* Controller(World& w) {
    for (GameObject* o : w.Objects())
        if (auto* c = o->GetComponent<SearchingItemList>()) return c;
    return nullptr;
}

// Sets up the largest level (50 slots); its controller, or nullptr with the benchmark skipped.
SearchingItemList* StartLargestLevel(test::TestHost& host, benchmark::State& state) {
    StaticClass::ResetForTests();
    Constants::ResetForTests();
    StaticClass::currentScene = kLargestTheme;
    host.Store().SetInt(std::to_string(kLargestTheme) + "levels", 2);
    host.LoadScene(kLargestTheme + 1);
    host.Step();
    SearchingItemList* c = Controller(host.GetWorld());
    if (!c || c->SlotCount() != 50) {
        state.SkipWithError("largest level did not set up");
        return nullptr;
    }
    return c;
}

// Keeps fifteen labels on their way out, each fading from full opacity.
void TopUpLabels(World& w) {
    int have = int(w.FindObjectsWithTag("name_panel").size());
    GameObject* group = w.Find("hidden_item_group");
    for (; have < kLabels; ++have) {
        GameObject* label = w.Instantiate(w.FindTemplate("NamePanel"), group);
        if (!label) return;
        label->localPosition = {float(have % 5) * 2.0f - 4.0f, float(have / 5) * 2.0f, 0};
        label->GetComponent<NamePanel>()->HidePanel();
    }
}

void BM_LevelFrameWithFifteenLabelsFading(benchmark::State& state) {
    Log::SetConsole(false);
    test::TestHost host;
    SearchingItemList* c = StartLargestLevel(host, state);
    if (!c) return;
    for (auto _ : state) {
        state.PauseTiming();
        TopUpLabels(host.GetWorld());
        state.ResumeTiming();
        host.Step();
    }
}
BENCHMARK(BM_LevelFrameWithFifteenLabelsFading)->Unit(benchmark::kMicrosecond);

void BM_ControllerStep(benchmark::State& state) {
    Log::SetConsole(false);
    test::TestHost host;
    SearchingItemList* c = StartLargestLevel(host, state);
    if (!c) return;
    // Five left in the window: the refill is considered on every step.
    c->visibleLeft = 5;
    c->showAdsInterval = 1e9f;
    for (auto _ : state) {
        c->Update();
        benchmark::DoNotOptimize(c->visibleLeft);
        c->visibleLeft = 5;
    }
}
BENCHMARK(BM_ControllerStep);

// Scene load alone, to tell the setup's share from the loading of the picture.
void BM_LargestLevelLoadOnly(benchmark::State& state) {
    Log::SetConsole(false);
    test::TestHost host;
    StaticClass::currentScene = kLargestTheme;
    host.Store().SetInt(std::to_string(kLargestTheme) + "levels", 2);
    for (auto _ : state) host.LoadScene(kLargestTheme + 1);
}
BENCHMARK(BM_LargestLevelLoadOnly)->Unit(benchmark::kMicrosecond);

void BM_LargestLevelSetupWith49Found(benchmark::State& state) {
    Log::SetConsole(false);
    test::TestHost host;
    SearchingItemList* c = StartLargestLevel(host, state);
    if (!c) return;
    std::string record;
    for (int k = 0; k < 49; ++k) record += c->hiddenItemList[std::size_t(k)].Get()->name + ",";
    const std::string key = std::to_string(kLargestTheme) + "-2";
    host.Store().SetString(key, record);
    for (auto _ : state) {
        StaticClass::currentScene = kLargestTheme;
        host.LoadScene(kLargestTheme + 1);
        host.Step();  // the first frame: the controller's setup
    }
    c = Controller(host.GetWorld());
    if (!c || c->count != 49) state.SkipWithError("record was not reapplied");
}
BENCHMARK(BM_LargestLevelSetupWith49Found)->Unit(benchmark::kMicrosecond);

// The frame of a press that finds a hidden object (the find itself, its label, its record in
// the store, the rays), on the largest level, over a whole level of finds.
void BM_FindFrame(benchmark::State& state) {
    Log::SetConsole(false);
    test::ResetGameState();
    test::PlayHost p;
    StaticClass::currentScene = kLargestTheme;
    p.host.Store().SetInt(std::to_string(kLargestTheme) + "levels", 2);
    p.Play(kLargestTheme);
    for (auto _ : state) {
        state.PauseTiming();
        GameObject* next = p.NextInWindow();
        if (!next) {
            // The level is done: the same level again, from the start.
            p.host.Store().DeleteKey(std::to_string(kLargestTheme) + "-2");
            p.Play(kLargestTheme);
            next = p.NextInWindow();
        }
        Vec2 at = p.Aim(next);
        p.host.Platform().QueueFrame({{InputEvent::Kind::PointerMove, at}, {InputEvent::Kind::PointerDown, at}});
        state.ResumeTiming();
        p.host.Step();
        state.PauseTiming();
        if (!next->GetComponent<HiddenItem>()->isFound) state.SkipWithError("the press found nothing");
        p.host.Release(at);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FindFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace gq
