#include "LargeBlocks.hpp"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_set>
#include <vector>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#include <unistd.h>
#define GQ_LARGE_BLOCKS 1
#endif

namespace gq::large_blocks {

#ifdef GQ_LARGE_BLOCKS
namespace {

// A block lies this far into its mapping; the mapping's first bytes say how long it is.
constexpr std::size_t kHeader = 64;

struct Kept {
    void* base;
    std::size_t length;
};

std::mutex g_mutex;
std::unordered_set<std::uintptr_t> g_live;  // bases of the mappings handed out
std::vector<Kept> g_kept;
std::size_t g_keptBytes = 0;
std::atomic<std::uint64_t> g_reused{0}, g_fresh{0};

std::size_t PageSize() {
    static const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    return page;
}

// The mapping for a block of `bytes`, or 0 where it cannot be that large.
std::size_t MappingFor(std::size_t bytes) {
    const std::size_t page = PageSize();
    if (bytes > std::numeric_limits<std::size_t>::max() / 2) return 0;
    return (bytes + kHeader + page - 1) / page * page;
}

char* BaseOf(const void* p) { return static_cast<char*>(const_cast<void*>(p)) - kHeader; }

void Hand(char* base, std::size_t length) {
    std::memcpy(base, &length, sizeof length);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_live.insert(reinterpret_cast<std::uintptr_t>(base));
}

std::size_t LengthOf(const char* base) {
    std::size_t length;
    std::memcpy(&length, base, sizeof length);
    return length;
}

// Kept pages to make a block of `length` from: the front of the smallest kept run that is long
// enough (the rest of it stays kept), or else the longest run, to be grown. {nullptr, 0} when
// nothing is kept.
Kept TakeKept(std::size_t length) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_kept.empty()) return {nullptr, 0};
    auto best = g_kept.end(), longest = g_kept.begin();
    for (auto it = g_kept.begin(); it != g_kept.end(); ++it) {
        if (it->length >= length && (best == g_kept.end() || it->length < best->length)) best = it;
        if (it->length > longest->length) longest = it;
    }
    if (best != g_kept.end()) {
        Kept k{best->base, length};
        if (best->length == length) {
            *best = g_kept.back();
            g_kept.pop_back();
        } else {
            best->base = static_cast<char*>(best->base) + length;
            best->length -= length;
        }
        g_keptBytes -= length;
        return k;
    }
    Kept k = *longest;
    *longest = g_kept.back();
    g_kept.pop_back();
    g_keptBytes -= k.length;
    return k;
}

}  // namespace

void* Allocate(std::size_t bytes, bool zeroed) {
    const std::size_t length = MappingFor(bytes);
    if (length == 0) return nullptr;
    Kept k = TakeKept(length);
    char* base = nullptr;
    if (k.base) {
        void* moved = k.length == length ? k.base : mremap(k.base, k.length, length, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED) {
            munmap(k.base, k.length);
        } else {
            base = static_cast<char*>(moved);
            // Pages past the old length are fresh, and so zero already.
            if (zeroed) std::memset(base + kHeader, 0, std::min(k.length, length) - kHeader);
            g_reused += length;
        }
    }
    if (!base) {
        void* fresh = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (fresh == MAP_FAILED) return nullptr;
        base = static_cast<char*>(fresh);
        g_fresh += length;
    }
    Hand(base, length);
    return base + kHeader;
}

bool Owns(const void* p) {
    // Blocks lie kHeader bytes into a page: anything else is not one, without a look-up.
    if (!p || reinterpret_cast<std::uintptr_t>(p) % PageSize() != kHeader) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_live.count(reinterpret_cast<std::uintptr_t>(BaseOf(p))) != 0;
}

void Free(void* p) {
    char* base = BaseOf(p);
    const std::size_t length = LengthOf(base);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_live.erase(reinterpret_cast<std::uintptr_t>(base));
        if (g_keptBytes + length <= kMaxKeptBytes) {
            g_kept.push_back({base, length});
            g_keptBytes += length;
            return;
        }
    }
    munmap(base, length);
}

void* Resize(void* p, std::size_t bytes) {
    char* base = BaseOf(p);
    const std::size_t had = LengthOf(base), length = MappingFor(bytes);
    if (length == 0) return nullptr;
    if (length == had) return p;
    // Out of the list before the move: once moved, the system may map the old address for
    // another thread's block, whose entry must not be the one taken out.
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_live.erase(reinterpret_cast<std::uintptr_t>(base));
    }
    void* moved = mremap(base, had, length, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) {
        Hand(base, had);
        return nullptr;
    }
    Hand(static_cast<char*>(moved), length);
    return static_cast<char*>(moved) + kHeader;
}

void ReleaseKept(std::size_t atMost, std::size_t leave) {
    std::vector<Kept> gone;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        std::size_t bytes = 0;
        // The pages freed first go first; the latest are the likeliest to be asked for again.
        std::size_t n = 0;
        while (n < g_kept.size() && bytes < atMost && g_keptBytes - bytes > leave) bytes += g_kept[n++].length;
        gone.assign(g_kept.begin(), g_kept.begin() + std::ptrdiff_t(n));
        g_kept.erase(g_kept.begin(), g_kept.begin() + std::ptrdiff_t(n));
        g_keptBytes -= bytes;
    }
    for (const Kept& k : gone) munmap(k.base, k.length);
}

Counts Stats() {
    Counts c;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        c.keptBytes = g_keptBytes;
    }
    c.reusedBytes = g_reused;
    c.freshBytes = g_fresh;
    return c;
}

namespace {

void* SdlMalloc(std::size_t bytes) {
    if (bytes >= kMinBytes)
        if (void* p = Allocate(bytes)) return p;
    return std::malloc(bytes);
}

void* SdlCalloc(std::size_t count, std::size_t size) {
    if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size) return nullptr;
    if (count * size >= kMinBytes)
        if (void* p = Allocate(count * size, true)) return p;
    return std::calloc(count, size);
}

void* SdlRealloc(void* p, std::size_t bytes) {
    if (!Owns(p)) return std::realloc(p, bytes);
    if (bytes >= kMinBytes) return Resize(p, bytes);
    // Shrunk below a large block: into the heap.
    void* small = std::malloc(bytes == 0 ? 1 : bytes);
    if (!small) return nullptr;
    std::memcpy(small, p, bytes);
    Free(p);
    return small;
}

void SdlFree(void* p) {
    if (Owns(p)) Free(p);
    else std::free(p);
}

}  // namespace

void UseForSdl() {
    static std::once_flag once;
    // SDL's own functions are the C library's, so what it allocated before is freed right.
    std::call_once(once, [] { SDL_SetMemoryFunctions(SdlMalloc, SdlCalloc, SdlRealloc, SdlFree); });
}

#else  // no mremap: SDL keeps its own allocator, and nothing is served here

void* Allocate(std::size_t, bool) { return nullptr; }
bool Owns(const void*) { return false; }
void Free(void*) {}
void* Resize(void*, std::size_t) { return nullptr; }
void ReleaseKept(std::size_t, std::size_t) {}
Counts Stats() { return {}; }
void UseForSdl() {}

#endif

}  // namespace gq::large_blocks
