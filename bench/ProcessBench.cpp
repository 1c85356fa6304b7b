// Whole processes timed from outside: the cold start of the game in a real window against a
// bare SDL program's first present, and the peak memory of a whole playthrough.
#include <string>

#include "BenchSupport.hpp"

namespace gq {
namespace {

// From the game's start to the end of its first drawn menu frame (it quits after that frame),
// against the bare program, both on the same display.
void BM_ColdStartWindowVsBareSdl(benchmark::State& state) {
    if (bench::Display().empty()) {
        state.SkipWithError("no display and no Xvfb");
        return;
    }
    for (auto _ : state) {
        bench::Paired(state, 7,
            [] {
                std::string data = bench::TempFolder("start");
                return bench::RunProcess({GQ_GAME_EXE, "--frames", "1", "--data-dir", data}).wallMs;
            },
            [] { return bench::RunProcess({GQ_BARE_SDL_EXE}).wallMs; });
    }
    state.counters["bar"] = 1.5;
}
BENCHMARK(BM_ColdStartWindowVsBareSdl)->Unit(benchmark::kMillisecond)->Iterations(1);

// The bot's playthrough of all 21 levels on a fresh store: headless (0) or in a real window (1).
void BM_PlaythroughPeakMemory(benchmark::State& state) {
    bool window = state.range(0) == 1;
    if (window && bench::Display().empty()) {
        state.SkipWithError("no display and no Xvfb");
        return;
    }
    bench::ProcessRun run;
    for (auto _ : state) {
        std::string data = bench::TempFolder("memory");
        std::vector<std::string> argv{GQ_GAME_EXE, "--autoplay", "--data-dir", data};
        if (!window) argv.push_back("--headless");
        run = bench::RunProcessForPeak(argv);
    }
    if (run.exitCode != 0) state.SkipWithError("the playthrough did not finish");
    state.counters["peak_mb"] = run.peakMb;
    state.counters["wall_s"] = run.wallMs / 1000;
    state.counters["bar_mb"] = window ? 150 : 120;
}
BENCHMARK(BM_PlaythroughPeakMemory)->Arg(0)->Arg(1)->ArgName("window")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace gq
