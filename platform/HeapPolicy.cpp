#include "HeapPolicy.hpp"

#include "LargeBlocks.hpp"

#include <cstdint>
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#include <sys/mman.h>
#endif

namespace gq {
namespace {

// Blocks of this size or more are mappings of their own (see SetHeapPolicy).
constexpr int kOwnMappingBytes = 1 << 20;
// After the window's start, the free top of the heap is given back past this much (headless,
// glibc's own 128 KiB holds, which keeps its peak down). The window's GL driver frees and
// allocates some hundreds of KB at the heap's top every frame: at glibc's own 128 KiB, each
// frame gave them back and faulted them in again (a third of the main thread's drawing in a
// window). What a load's released pictures left goes back some frames after it (malloc_trim),
// whatever this is.
constexpr int kTrimBytes = 16 << 20;
bool g_startHeapBegun = false, g_startHeapOn = false;

}  // namespace

void SetHeapPolicy() {
#ifdef __GLIBC__
    // Pictures are decoded on worker threads and freed on the main one; one heap shared by
    // the workers (beside the main thread's) keeps their memory in one place to be used again,
    // instead of a heap per worker each holding on to the largest pictures it decoded.
    mallopt(M_ARENA_MAX, 2);
    // Blocks of a MiB or more (the larger pictures, and the driver's copies of them) are
    // mappings of their own, which go back to the system the moment they are freed. Left to
    // itself the allocator raises this bar to the largest block freed so far; the pictures a
    // scene change gives up then stay in the heap as holes that the next scene's pictures, of
    // other sizes, do not fit into, and the process grows by the best part of a scene. Smaller
    // pictures stay in the heap, where reusing memory spares the page faults of new mappings.
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
#endif
    // SDL's large blocks (pictures, the software renderer's textures) reuse freed pages.
    large_blocks::UseForSdl();
}

std::pair<std::uintptr_t, std::uintptr_t> BeginStartHeap(std::size_t bytes) {
    if (g_startHeapBegun) return {0, 0};
    g_startHeapBegun = true;
#ifdef __GLIBC__
    // A fresh mapping of a few MB takes one page fault per 4 KiB as it is first written, on the
    // main thread, and as many pages to take down at exit: a fifth of the window's start went
    // there. Served from the heap instead, the blocks of the start share one stretch that is
    // advised for huge pages, which fault in 2 MiB at a time.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);  // the stretch stays, freed, at the heap's top
    g_startHeapOn = true;
    void* block = std::malloc(bytes);
    if (!block) return {0, 0};
    const std::uintptr_t huge = std::uintptr_t(2) << 20;
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    std::free(block);
    const std::uintptr_t begin = (at + huge - 1) & ~(huge - 1), end = (at + bytes) & ~(huge - 1);
    if (end <= begin || madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE) != 0) return {0, 0};
    return {at, at + bytes};
#else
    (void)bytes;
    return {0, 0};
#endif
}

void EndStartHeap() {
#ifdef __GLIBC__
    if (!g_startHeapOn) return;
    g_startHeapOn = false;
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
    mallopt(M_TRIM_THRESHOLD, kTrimBytes);
    malloc_trim(0);  // what the start did not use goes back
#endif
}

}  // namespace gq
