#pragma once
// Large blocks of memory (64 KiB or more: decoded pictures, the software renderer's textures,
// frames) as mappings of their own, whose pages are used again.
//
// A fresh mapping costs the thread that first writes it one page fault per 4 KiB, the kernel
// zeroing each page, and as much again to take down when freed. A scene load frees pictures
// and makes textures of the same sizes one after another, on the main thread: so a freed
// block's pages are kept, and the next large block is made of them (resized in place by the
// kernel, without copying), until `ReleaseKept` gives back what nobody took. The game gives
// back a few MB of them each frame, so that what a load leaves is gone within a few frames.
//
// Thread-safe. Where the system has no `mremap` (not Linux; the browser), nothing is served
// here (Allocate gives nullptr) and SDL keeps its own allocator.
#include <cstddef>
#include <cstdint>

namespace gq::large_blocks {

// Blocks of this size or more are served here.
constexpr std::size_t kMinBytes = std::size_t(64) << 10;
// At most this many bytes of freed blocks are kept at once; past it they go straight back.
constexpr std::size_t kMaxKeptBytes = std::size_t(96) << 20;

// A block of `bytes` (at least kMinBytes), aligned to 64 bytes; nullptr when the system has no
// memory. `zeroed` asks for its bytes to be zero (a fresh mapping already is).
void* Allocate(std::size_t bytes, bool zeroed = false);
// Whether `p` is a block from Allocate or Resize that is not yet freed.
bool Owns(const void* p);
// Frees a block of Owns(p): its pages are kept for the next Allocate.
void Free(void* p);
// A block of Owns(p) with room for `bytes` (at least kMinBytes), its contents kept up to the
// smaller size; nullptr, with `p` left as it was, when the system has no memory.
void* Resize(void* p, std::size_t bytes);
// Gives the pages of freed blocks back to the system, those freed first first: about `atMost`
// bytes of them (every one by default), leaving about `leave` bytes kept.
void ReleaseKept(std::size_t atMost = std::size_t(-1), std::size_t leave = 0);

struct Counts {
    std::size_t keptBytes = 0;     // freed and kept now
    std::uint64_t reusedBytes = 0;  // of blocks made from kept pages, so far
    std::uint64_t freshBytes = 0;   // of blocks mapped fresh, so far
};
Counts Stats();

// Routes SDL's allocations (its surfaces, the software renderer's textures, and those of the
// libraries on top of it) through large blocks where they are large. Call once, before any
// other thread calls SDL.
void UseForSdl();

}  // namespace gq::large_blocks
