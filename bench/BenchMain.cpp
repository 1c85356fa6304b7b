// The benchmarks' own main: the game's allocation rules first, as the game's main sets them, so
// that what runs in this process allocates as it does in the game.
#include <benchmark/benchmark.h>

#include "platform/HeapPolicy.hpp"

int main(int argc, char** argv) {
    gq::SetHeapPolicy();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
