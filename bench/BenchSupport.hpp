#pragma once
// Helpers the figure benchmarks share: medians and percentiles, paired timing of the game
// against a baseline measured in the same run, and whole child processes timed from outside
// (with their peak memory) on a display of their own when none is set.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace gq::bench {

double Percentile(std::vector<double> v, double p);  // p in 0..100; 0 for no values
inline double Median(std::vector<double> v) { return Percentile(std::move(v), 50); }

// Runs `game` and `baseline` in turn, `rounds` times each, A B A B ..., so that a drift in the
// machine's speed hits both alike; each returns the milliseconds it measured. Sets the counters
// game_ms, baseline_ms (medians) and ratio (the median of the pairwise ratios), and returns it.
template <class A, class B> double Paired(benchmark::State& state, int rounds, A game, B baseline);

// A finished child process: wall time from its start to its exit, its peak memory, its exit status.
struct ProcessRun {
    double wallMs = 0;
    double peakMb = 0;  // largest resident size, MiB
    int exitCode = -1;
};
// Runs `argv` (argv[0] a path) with stdout and stderr thrown away; extra environment entries
// ("NAME=value") are added to this process's.
ProcessRun RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
// The same, with the command's own peak memory: run from a small helper, since a child started
// straight from this (large) process is counted with this process's peak.
ProcessRun RunProcessForPeak(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

// A display for real windows: $DISPLAY when set, otherwise a private Xvfb started on first use
// and stopped at exit. Empty when neither is available.
std::string Display();

// A fresh temporary folder (removed at exit of the process).
std::string TempFolder(const std::string& tag);

// ---------------------------------------------------------------- template

template <class A, class B> double Paired(benchmark::State& state, int rounds, A game, B baseline) {
    std::vector<double> a, b, r;
    for (int i = 0; i < rounds; ++i) {
        double ta = game(), tb = baseline();
        a.push_back(ta);
        b.push_back(tb);
        if (tb > 0) r.push_back(ta / tb);
    }
    double ratio = Median(r);
    state.counters["game_ms"] = Median(a);
    state.counters["baseline_ms"] = Median(b);
    state.counters["ratio"] = ratio;
    return ratio;
}

}  // namespace gq::bench
