// What one find costs the main thread in the preference store: a counter write, and the append
// of the found object's name to the level's record (read the old record, write it back longer).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "engine/Log.hpp"
#include "engine/PrefStore.hpp"

namespace gq {
namespace {

// A file store in its own temporary folder, removed with it.
struct BenchStore {
    std::string dir;
    std::unique_ptr<PrefStore> store;
    BenchStore() {
        Log::SetConsole(false);
        char pattern[] = "/tmp/gq-prefbench-XXXXXX";
        if (mkdtemp(pattern)) dir = pattern;
        store = PrefStore::Open(dir + "/prefs.db");
    }
    ~BenchStore() {
        store.reset();
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

void BM_PrefStoreSetInt(benchmark::State& state) {
    BenchStore b;
    int value = 0;
    for (auto _ : state) b.store->SetInt("hunts", ++value);
    if (b.store->Path().empty()) state.SkipWithError("no file store");
}
BENCHMARK(BM_PrefStoreSetInt);

void BM_PrefStoreAppendString(benchmark::State& state) {
    BenchStore b;
    // A level holds at most a few dozen objects; start the record afresh at that size so it
    // stays as long as the game's records get.
    constexpr int kFindsPerLevel = 50;
    int finds = 0;
    for (auto _ : state) {
        b.store->SetString("3-1", b.store->GetString("3-1") + "hidden_item_047,");
        if (++finds == kFindsPerLevel) {
            state.PauseTiming();
            b.store->DeleteKey("3-1");
            finds = 0;
            state.ResumeTiming();
        }
    }
    if (b.store->Path().empty()) state.SkipWithError("no file store");
}
BENCHMARK(BM_PrefStoreAppendString);

}  // namespace
}  // namespace gq
