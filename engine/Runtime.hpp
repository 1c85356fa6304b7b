#pragma once
// Runs the game one frame at a time. The order of a frame is a contract the game relies on
// ("between frames", "the first frame after", "at the end of its fade"):
//
//   1. Platform events become this frame's input state; the frame clock advances. The
//      overlay sees the input first: while it keeps it (a full-screen ad is up, a press
//      began on the banner) the game sees no presses in this frame.
//   2. The network is polled and the overlay's clock moves on, then callbacks queued for
//      the main thread run (HTTP completions, ad events); one whose target object is gone
//      is dropped.
//   3. Start steps that are due (components of objects active for the first time).
//   4. Button presses, the pointer-over notification, then every per-frame step, in
//      enumeration order.
//   5. Timed sequences whose wait is over resume.
//   6. End of frame: destroyed objects go (references to them now read empty); a requested
//      scene load replaces the scene, and the new scene's objects wake.
//   7. Drawing: world sprites through the camera, then the canvases, then the overlay
//      (banner, full-screen ads); then present, once the frame's store writes, made on the
//      store's own thread while the frame is drawn, are in the file (a find's record). Pictures decoded since the last frame become
//      textures first, a little each frame (also in a run that draws nothing). Last, the
//      housekeeping that need not hold up the drawing (memory given back after a load).
#include <cstdint>
#include <functional>

#include "Input.hpp"
#include "Platform.hpp"
#include "ScreenOverlay.hpp"
#include "World.hpp"

namespace gq {

struct FrameStats {
    std::int64_t frames = 0;     // frames run
    double simulatedSeconds = 0; // sum of frame times
    double longestStepMs = 0;    // the slowest frame's steps 1-7, wall clock
    double totalStepMs = 0;      // all frames' steps, wall clock
    double lastLogicMs = 0;      // the last frame's steps 1-6 (all but drawing), wall clock
};

class Runtime {
public:
    Runtime(Platform& platform, World& world);

    // Runs one frame. Returns false once the window has been closed.
    bool Frame();
    // Draws the current state and presents it (what a screenshot of "now" shows).
    void DrawNow();
    // Headless runs draw only the frames someone looks at.
    void SetDrawEveryFrame(bool on) { drawEveryFrame_ = on; }
    // Called in step 2, before the queued callbacks (the HTTP client's poll).
    void SetNetworkPoll(std::function<void()> poll) { networkPoll_ = std::move(poll); }
    // Drawn over everything and asked for input first (the ad network's); null for none.
    void SetOverlay(ScreenOverlay* overlay) { overlay_ = overlay; }
    const FrameStats& Stats() const { return stats_; }
    InputAccumulator& Input() { return input_; }

private:
    Platform& platform_;
    World& world_;
    InputAccumulator input_;
    bool drawEveryFrame_ = true;
    std::function<void()> networkPoll_;
    ScreenOverlay* overlay_ = nullptr;
    FrameStats stats_;
};

}  // namespace gq
