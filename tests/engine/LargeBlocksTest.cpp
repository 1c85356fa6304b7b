// Large blocks: a freed block's pages make the next ones (in front of a longer run, grown from a
// shorter one), contents survive a resize, a zeroed block is zero whatever pages it is made of,
// the pages kept stay within their cap and go back on request (some left, if asked), every
// block stays known as its own while threads allocate, resize and free beside each other, and
// SDL's allocations of pictures go through them.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "platform/LargeBlocks.hpp"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)

namespace gq {
namespace {

namespace lb = large_blocks;

constexpr std::size_t kMiB = std::size_t(1) << 20;

void Fill(void* p, std::size_t bytes, unsigned char seed) {
    auto* b = static_cast<unsigned char*>(p);
    for (std::size_t i = 0; i < bytes; i += 4096) b[i] = static_cast<unsigned char>(seed + i / 4096);
    b[bytes - 1] = seed;
}

// The marks Fill left at the start of each page below `bytes`.
bool HoldsPages(const void* p, std::size_t bytes, unsigned char seed) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < bytes; i += 4096)
        if (b[i] != static_cast<unsigned char>(seed + i / 4096)) return false;
    return true;
}

bool Holds(const void* p, std::size_t bytes, unsigned char seed) {
    return HoldsPages(p, bytes, seed) && static_cast<const unsigned char*>(p)[bytes - 1] == seed;
}

TEST(LargeBlocks, AFreedBlocksPagesMakeTheNextBlock) {
    struct Case {
        const char* what;
        std::size_t first, second;
    };
    for (const Case& c : {Case{"the same size", 3 * kMiB, 3 * kMiB}, Case{"smaller: the front of the run", 3 * kMiB, kMiB},
                          Case{"larger: the run grown", kMiB, 3 * kMiB}}) {
        SCOPED_TRACE(c.what);
        lb::ReleaseKept();
        void* a = lb::Allocate(c.first);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 64, 0u);
        Fill(a, c.first, 7);
        lb::Free(a);
        EXPECT_GE(lb::Stats().keptBytes, c.first);
        const lb::Counts before = lb::Stats();
        void* b = lb::Allocate(c.second);
        ASSERT_NE(b, nullptr);
        const lb::Counts after = lb::Stats();
        EXPECT_GE(after.reusedBytes - before.reusedBytes, c.second);
        EXPECT_EQ(after.freshBytes, before.freshBytes);
        Fill(b, c.second, 9);
        EXPECT_TRUE(Holds(b, c.second, 9));
        lb::Free(b);
    }
    lb::ReleaseKept();
    EXPECT_EQ(lb::Stats().keptBytes, 0u);
}

TEST(LargeBlocks, AZeroedBlockIsZeroWhateverPagesItIsMadeOf) {
    lb::ReleaseKept();
    void* a = lb::Allocate(2 * kMiB);
    ASSERT_NE(a, nullptr);
    std::memset(a, 0xAB, 2 * kMiB);
    lb::Free(a);
    // Longer than the run kept: its old pages are cleared, the new ones are fresh.
    auto* z = static_cast<unsigned char*>(lb::Allocate(3 * kMiB, true));
    ASSERT_NE(z, nullptr);
    EXPECT_TRUE(std::all_of(z, z + 3 * kMiB, [](unsigned char v) { return v == 0; }));
    lb::Free(z);
    lb::ReleaseKept();
}

TEST(LargeBlocks, AResizedBlockKeepsItsContents) {
    void* p = lb::Allocate(kMiB);
    ASSERT_NE(p, nullptr);
    Fill(p, kMiB, 3);
    void* grown = lb::Resize(p, 5 * kMiB);
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(Holds(grown, kMiB, 3));
    EXPECT_TRUE(lb::Owns(grown));
    if (grown != p) {
        EXPECT_FALSE(lb::Owns(p));
    }
    Fill(grown, 5 * kMiB, 4);
    void* shrunk = lb::Resize(grown, 2 * kMiB);
    ASSERT_NE(shrunk, nullptr);
    EXPECT_TRUE(HoldsPages(shrunk, 2 * kMiB, 4));
    lb::Free(shrunk);
    EXPECT_FALSE(lb::Owns(shrunk));
    lb::ReleaseKept();
}

TEST(LargeBlocks, OnlyItsOwnLiveBlocksAreItsOwn) {
    EXPECT_FALSE(lb::Owns(nullptr));
    std::vector<void*> heap;
    for (int i = 0; i < 64; ++i) heap.push_back(std::malloc(std::size_t(16 + 48 * i)));
    for (void* h : heap) EXPECT_FALSE(lb::Owns(h));
    for (void* h : heap) std::free(h);
    void* p = lb::Allocate(kMiB);
    EXPECT_TRUE(lb::Owns(p));
    EXPECT_FALSE(lb::Owns(static_cast<char*>(p) + 4096));
    lb::Free(p);
    EXPECT_FALSE(lb::Owns(p));
    lb::ReleaseKept();
}

TEST(LargeBlocks, PagesKeptStayWithinTheirCap) {
    lb::ReleaseKept();
    // Mappings never written take no memory, so this holds little for all its size.
    std::vector<void*> blocks;
    const std::size_t each = 16 * kMiB;
    for (std::size_t total = 0; total <= lb::kMaxKeptBytes + each; total += each) blocks.push_back(lb::Allocate(each));
    for (void* b : blocks) lb::Free(b);
    EXPECT_LE(lb::Stats().keptBytes, lb::kMaxKeptBytes);
    EXPECT_GT(lb::Stats().keptBytes, lb::kMaxKeptBytes - each - 4096);
    lb::ReleaseKept(each);  // about one block's worth
    EXPECT_LE(lb::Stats().keptBytes, lb::kMaxKeptBytes - each);
    lb::ReleaseKept(std::size_t(-1), 2 * each);  // all but about two blocks' worth
    EXPECT_LE(lb::Stats().keptBytes, 2 * each + 2 * 4096);
    EXPECT_GT(lb::Stats().keptBytes, each);
    lb::ReleaseKept();
    EXPECT_EQ(lb::Stats().keptBytes, 0u);
}

// Decoders allocate, grow (while reading a file) and free pictures beside the main thread, which
// frees them and gives pages back each frame. A block moved by a resize frees its old address
// for the system to map again for another thread's block; that block must stay its owner's.
TEST(LargeBlocks, ThreadsAllocatingResizingAndFreeingTogetherKeepEveryBlockTheirOwn) {
    std::atomic<int> strays{0}, corrupt{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 12; ++t) {
        workers.emplace_back([&, t] {
            std::mt19937 rng(unsigned(t) * 7919u + 1u);
            std::vector<std::pair<void*, std::size_t>> held;
            for (int i = 0; i < 1000; ++i) {
                const auto seed = static_cast<unsigned char>(t * 31 + i);
                // Fresh mappings, most of them: they land where others were just moved from.
                if (rng() % 2) lb::ReleaseKept();
                std::size_t n = lb::kMinBytes * (1 + rng() % 4);
                void* p = lb::Allocate(n);
                if (!p) continue;
                Fill(p, n, seed);
                std::size_t m = n + lb::kMinBytes * (1 + rng() % 4);
                if (void* q = lb::Resize(p, m)) {  // grown past its neighbours: moved
                    if (!HoldsPages(q, n, seed)) ++corrupt;
                    p = q;
                    n = m;
                    Fill(p, n, seed);
                }
                held.push_back({p, n});
                if (held.size() > 3) {
                    auto [old, bytes] = held.front();
                    held.erase(held.begin());
                    if (!lb::Owns(old)) {
                        ++strays;
                        continue;  // not known as a block any more: left as it is
                    }
                    if (!Holds(old, bytes, static_cast<const unsigned char*>(old)[bytes - 1])) ++corrupt;
                    lb::Free(old);
                }
            }
            for (auto [p, bytes] : held) {
                if (lb::Owns(p)) lb::Free(p);
                else ++strays;
            }
        });
    }
    for (std::thread& w : workers) w.join();
    EXPECT_EQ(strays.load(), 0) << "blocks no longer known as their own";
    EXPECT_EQ(corrupt.load(), 0);
    lb::ReleaseKept();
}

// SDL's surfaces (decoded pictures, the software renderer's textures) are large blocks: one freed
// gives its pages to the next. SDL's small allocations stay in the heap, and all of them free,
// grow and shrink as before.
TEST(LargeBlocks, SdlPicturesAreLargeBlocks) {
    lb::UseForSdl();
    lb::ReleaseKept();
    SDL_Surface* a = SDL_CreateRGBSurfaceWithFormat(0, 1080, 1920, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(a, nullptr);
    SDL_FreeSurface(a);
    const lb::Counts before = lb::Stats();
    SDL_Surface* b = SDL_CreateRGBSurfaceWithFormat(0, 1000, 1000, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(b, nullptr);
    EXPECT_GE(lb::Stats().reusedBytes - before.reusedBytes, std::size_t(1000) * 1000 * 4);
    SDL_FreeSurface(b);

    auto* small = static_cast<unsigned char*>(SDL_malloc(100));
    ASSERT_NE(small, nullptr);
    EXPECT_FALSE(lb::Owns(small));
    SDL_free(small);
    auto* large = static_cast<unsigned char*>(SDL_malloc(2 * kMiB));
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(lb::Owns(large));
    std::memset(large, 5, 2 * kMiB);
    auto* larger = static_cast<unsigned char*>(SDL_realloc(large, 4 * kMiB));  // a file read growing its buffer
    ASSERT_NE(larger, nullptr);
    EXPECT_TRUE(lb::Owns(larger));
    EXPECT_EQ(larger[2 * kMiB - 1], 5);
    auto* back = static_cast<unsigned char*>(SDL_realloc(larger, 50));  // shrunk into the heap
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(lb::Owns(back));
    EXPECT_EQ(back[49], 5);
    SDL_free(back);
    auto* zeroed = static_cast<unsigned char*>(SDL_calloc(3, kMiB));
    ASSERT_NE(zeroed, nullptr);
    EXPECT_TRUE(lb::Owns(zeroed));
    EXPECT_TRUE(std::all_of(zeroed, zeroed + 3 * kMiB, [](unsigned char v) { return v == 0; }));
    SDL_free(zeroed);
    lb::ReleaseKept();
}

}  // namespace
}  // namespace gq

#endif
