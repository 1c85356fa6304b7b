#pragma once
// How the game's memory is allocated (glibc's allocator; elsewhere these do nothing).
#include <cstddef>
#include <cstdint>
#include <utility>

namespace gq {

// The rules for the whole run, set first thing in main: see HeapPolicy.cpp.
void SetHeapPolicy();

// From the window renderer's creation to the first frame shown, large blocks (the frame and
// the first scene's textures, some 30 MB the driver allocates) come from `bytes` of heap set
// aside on huge pages, where the system gives them on request. The span set aside (its whole
// 2 MiB pages are the huge ones), or {0, 0} when it could not be. EndStartHeap puts SetHeapPolicy's rules back; only the first call of
// each counts.
std::pair<std::uintptr_t, std::uintptr_t> BeginStartHeap(std::size_t bytes);
void EndStartHeap();

}  // namespace gq
