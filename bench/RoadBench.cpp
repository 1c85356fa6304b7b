// The road's costs: cold start to the first drawn menu frame, loading a play scene, and the
// player bot's whole playthrough of the 21 levels (wall time and the slowest frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include "BenchSupport.hpp"
#include "engine/Log.hpp"
#include "engine/World.hpp"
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

// All 21 levels by the bot on a fresh store, headless (no drawing, fixed frame time). Each
// frame's steps are timed on their own (the bot's look at the screen is not part of a frame).
// A frame in which a scene was replaced is a load frame: the first load of a scene in the
// process decodes its pictures, a later one (the next level of a theme) should find them kept.
// Figures: p50 and p99 of every other frame, the count of frames over 16.7 ms other than first
// loads, the slowest first load and reload, and the p99 of the heaviest play scene's frames:
// all their steps, and their game logic alone (steps 1-6: without the drawing step, which
// headless turns decoded pictures into textures).
void BM_BotPlaythrough(benchmark::State& state) {
    Log::SetConsole(false);
    std::vector<double> play, heaviest, heaviestLogic;
    double longestFirstLoad = 0, longestReload = 0, longestOther = 0;
    int over = 0, frames = 0, firstLoads = 0;
    for (auto _ : state) {
        ResetProcess();
        test::TestHost host;
        test::BotHostInput fingers(host);
        Autoplay bot(fingers);
        host.LoadScene(0);
        std::set<int> seen{0};
        std::map<int, std::size_t> objectsOf;
        ObjectRef marker = host.GetWorld().Objects().empty() ? ObjectRef{} : host.GetWorld().Objects().front()->Ref();
        struct SceneFrame {
            int scene;
            double us, logicUs;
        };
        std::vector<SceneFrame> sceneFrames;
        while (!bot.Finished() && !bot.Stuck() && frames < 200000) {
            auto t0 = std::chrono::steady_clock::now();
            host.Step();
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            ++frames;
            World& w = host.GetWorld();
            bool loaded = !marker.Get();
            if (loaded) {
                marker = w.Objects().empty() ? ObjectRef{} : w.Objects().front()->Ref();
                bool first = seen.insert(w.ActiveSceneIndex()).second;
                if (first) {
                    ++firstLoads;
                    longestFirstLoad = std::max(longestFirstLoad, ms);
                } else {
                    longestReload = std::max(longestReload, ms);
                    if (ms > 1000.0 / 60) ++over;
                }
            } else {
                play.push_back(ms * 1000);
                longestOther = std::max(longestOther, ms);
                if (ms > 1000.0 / 60) ++over;
                sceneFrames.push_back({w.ActiveSceneIndex(), ms * 1000, host.GetRuntime().Stats().lastLogicMs * 1000});
            }
            objectsOf[w.ActiveSceneIndex()] = std::max(objectsOf[w.ActiveSceneIndex()], w.Objects().size());
            bot.Tick(w);
        }
        if (!bot.Finished()) state.SkipWithError("the bot did not finish");
        int heavy = 1;
        for (auto [scene, n] : objectsOf)
            if (scene > 0 && n > objectsOf[heavy]) heavy = scene;
        for (const SceneFrame& f : sceneFrames)
            if (f.scene == heavy) {
                heaviest.push_back(f.us);
                heaviestLogic.push_back(f.logicUs);
            }
        state.counters["heaviest_scene"] = heavy;
    }
    state.counters["frames"] = frames;
    state.counters["p50_us"] = bench::Percentile(play, 50);
    state.counters["p99_us"] = bench::Percentile(play, 99);
    state.counters["heaviest_p99_us"] = bench::Percentile(heaviest, 99);
    state.counters["heaviest_logic_p99_us"] = bench::Percentile(heaviestLogic, 99);
    state.counters["longest_other_ms"] = longestOther;
    state.counters["over_16_7ms"] = over;
    state.counters["first_loads"] = firstLoads;
    state.counters["longest_first_load_ms"] = longestFirstLoad;
    state.counters["longest_reload_ms"] = longestReload;
    Log::SetConsole(true);
}
BENCHMARK(BM_BotPlaythrough)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace gq
