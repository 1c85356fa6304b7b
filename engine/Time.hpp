#pragma once
// The frame clock. Set once per frame by the runtime before anything runs, and frozen for
// the whole frame, so every step of a frame (and every headless run) sees the same time.
#include <cstdint>

namespace gq {

struct Time {
    static inline double time = 0;         // seconds since the game started, at the start of this frame
    static inline float deltaTime = 0;     // seconds the previous frame took (a fixed step headless)
    static inline std::int64_t frameCount = 0;  // frames begun so far; the first frame is 1
};

// The platform the game believes it runs on. A desktop session can pretend to be a phone
// (the setting `platform`), since ads and decorations depend on it.
enum class RuntimePlatform { Android, IPhonePlayer, OSXEditor, LinuxPlayer };

struct Application {
    static inline RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
};

}  // namespace gq
