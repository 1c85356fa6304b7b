// The road's costs: cold start to the first drawn menu frame, loading a play scene, and the
// player bot's whole playthrough of the 21 levels (wall time and the slowest frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "engine/Log.hpp"
#include "game/bot/Autoplay.hpp"
#include "game/state/Constants.hpp"
#include "game/state/StaticClass.hpp"
#include "tests/game/BotHostInput.hpp"

namespace gq {
namespace {

void ResetProcess() {
    StaticClass::ResetForTests();
    Constants::ResetForTests();
}

// From nothing (store, backend, resources, world) to the menu's first frame on the screen.
void BM_ColdStartToFirstMenuFrame(benchmark::State& state) {
    Log::SetConsole(false);
    for (auto _ : state) {
        ResetProcess();
        test::TestHost host;
        host.LoadScene(0);
        host.Step();
        host.GetRuntime().DrawNow();
    }
    Log::SetConsole(true);
}
BENCHMARK(BM_ColdStartToFirstMenuFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

// Loading a theme's play scene and running its first frame (level setup).
void BM_PlaySceneLoad(benchmark::State& state) {
    Log::SetConsole(false);
    ResetProcess();
    test::TestHost host;
    int theme = int(state.range(0));
    for (auto _ : state) {
        StaticClass::currentScene = theme;
        host.LoadScene(theme + 1);
        host.Step();
    }
    Log::SetConsole(true);
}
BENCHMARK(BM_PlaySceneLoad)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond);

// All 21 levels by the bot on a fresh store, headless (no drawing, fixed frame time).
void BM_BotPlaythrough(benchmark::State& state) {
    Log::SetConsole(false);
    double longestMs = 0;
    double frames = 0;
    for (auto _ : state) {
        ResetProcess();
        test::TestHost host;
        test::BotHostInput fingers(host);
        Autoplay bot(fingers);
        host.LoadScene(0);
        while (!bot.Finished() && !bot.Stuck() && host.GetRuntime().Stats().frames < 200000) {
            host.Step();
            bot.Tick(host.GetWorld());
        }
        if (!bot.Finished()) state.SkipWithError("the bot did not finish");
        longestMs = std::max(longestMs, host.GetRuntime().Stats().longestStepMs);
        frames = double(host.GetRuntime().Stats().frames);
    }
    state.counters["frames"] = frames;
    state.counters["longest_frame_ms"] = longestMs;
    Log::SetConsole(true);
}
BENCHMARK(BM_BotPlaythrough)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace gq
