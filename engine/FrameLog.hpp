#pragma once
// The frame log: with `--frame-log FILE` the game writes how long each step of every frame
// took, each scene load and each picture decode, so that anyone can see a playthrough's frame
// times. Off (no file open), nothing is timed and every call returns at once.
//
// The file is tab-separated text. A line per frame, after the events of that frame:
//   frame <n> <total_us> <input_us> <callbacks_us> <start_us> <update_us> <sequences_us> <end_us> <draw_us>
// (the steps in the order of engine/Runtime.hpp), and a line per event:
//   load    scene <index>, <k> pictures decoded   <ms>   (the whole load, its pictures' decoding included)
//   decode       <file>  <ms>   (decoded beside the main thread; ms includes making its texture)
//   decode-main  <file>  <ms>   (the main thread waited for it)
//   release      <file>         (its pixels given up to keep within the picture budget)
//   bands        <file>: <k>    (a window made its texture in k bands of rows, over frames)
//   trim         <m> MB of pictures released   (their memory given back to the system)
//   redraw       whole | <k> regions, <p> pixels | <k> calls drawn over, ...
//                (what the frame drew again; none: it changed nothing)
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace gq {

class FrameLog {
public:
    // Steps of a frame, as the runtime runs them.
    enum Step { kInput, kCallbacks, kStart, kUpdate, kSequences, kEnd, kDraw, kSteps };

    // Starts writing to `file` (replacing it); false when it cannot be written. Empty closes.
    static bool Open(const std::string& file);
    static bool On() { return file_ != nullptr; }
    static void Frame(std::int64_t frame, const double (&stepMs)[kSteps]);
    static void Event(std::string_view kind, std::string_view what, double ms);
    static void Event(std::string_view kind, std::string_view what);

private:
    static inline std::FILE* file_ = nullptr;
};

}  // namespace gq
