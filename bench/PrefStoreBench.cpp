// What one find costs the main thread in the preference store: a counter write, and the append
// of the found object's name to the level's record (read the old record, write it back longer).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "engine/Log.hpp"
#include "engine/PrefStore.hpp"
#include "BenchSupport.hpp"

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

// A setting read in the frame after a write (a find reads the sound setting, then writes).
void BM_PrefStoreGetIntAfterAWrite(benchmark::State& state) {
    BenchStore b;
    b.store->SetInt("soundSetting", 1);
    int value = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.store->SetInt("hunts", ++value);
        state.ResumeTiming();
        benchmark::DoNotOptimize(b.store->GetInt("soundSetting"));
    }
    if (b.store->Path().empty()) state.SkipWithError("no file store");
}
BENCHMARK(BM_PrefStoreGetIntAfterAWrite);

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

// The store work of one find, as the game does it, against one raw SQLite upsert of the same
// record with the store's pragmas (WAL, synchronous=NORMAL) on a table of the same shape.
// (What HiddenItem::Find writes: one appending write of the name and a comma.)
void FindStoreWork(PrefStore& store, const std::string& key, const std::string& name) {
    store.AppendString(key, name + ",");
}

struct RawStore {
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    explicit RawStore(const std::string& file) {
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value NOT NULL CHECK (typeof(value) IN "
                         "('integer', 'text'))) WITHOUT ROWID", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_prepare_v3(db, "INSERT INTO prefs (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = "
                               "excluded.value", -1, SQLITE_PREPARE_PERSISTENT, &upsert, nullptr);
    }
    ~RawStore() {
        sqlite3_finalize(upsert);
        sqlite3_close(db);
    }
    void Put(const std::string& key, const std::string& value) {
        sqlite3_bind_text64(upsert, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
        sqlite3_bind_text64(upsert, 2, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8);
        sqlite3_step(upsert);
        sqlite3_reset(upsert);
    }
};

void BM_FindStoreWorkVsRawUpsert(benchmark::State& state) {
    BenchStore b;
    RawStore raw(b.dir + "/raw.db");
    const std::string key = "3-1", name = "hidden_item_047";
    constexpr int kFindsPerLevel = 50;
    using Clock = std::chrono::steady_clock;
    auto us = [](Clock::time_point t0) { return std::chrono::duration<double, std::micro>(Clock::now() - t0).count(); };
    for (auto _ : state) {
        bench::Paired(state, 41,
            [&] {
                b.store->DeleteKey(key);
                auto t0 = Clock::now();
                for (int i = 0; i < kFindsPerLevel; ++i) FindStoreWork(*b.store, key, name);
                return us(t0) / kFindsPerLevel / 1000;
            },
            [&] {
                std::string record;
                auto t0 = Clock::now();
                for (int i = 0; i < kFindsPerLevel; ++i) {
                    record += name + ",";
                    raw.Put(key, record);
                }
                return us(t0) / kFindsPerLevel / 1000;
            });
    }
    state.counters["game_us"] = state.counters["game_ms"] * 1000;
    state.counters["baseline_us"] = state.counters["baseline_ms"] * 1000;
    state.counters.erase("game_ms");
    state.counters.erase("baseline_ms");
    state.counters["bar"] = 1.1;
    if (b.store->Path().empty()) state.SkipWithError("no file store");
}
BENCHMARK(BM_FindStoreWorkVsRawUpsert)->Iterations(1);

}  // namespace
}  // namespace gq
