#pragma once
// This frame's pointer and touch state, filled by the backend before anything else runs.
// Positions are in pixels of the virtual 1080 x 1920 screen, measured from its bottom-left corner.
#include <vector>

#include "Math.hpp"

namespace gq {

struct Touch {
    int fingerId = 0;  // stable while the finger stays down; the mouse is finger 0
    Vec2 position;     // current position, screen pixels
    Vec2 delta;        // movement since the last frame, screen pixels
};

struct InputState {
    bool primaryDown = false;  // the primary button (or the first finger) went down this frame
    bool primaryHeld = false;  // the primary button (or a finger) is down now
    bool primaryUp = false;    // the primary button (or the last finger) was released this frame
    Vec2 pointer;              // pointer position (first finger on a touch screen), screen pixels
    std::vector<Touch> touches;  // fingers on the screen, in the order they went down
    float wheel = 0;           // mouse wheel notches this frame, positive away from the user
    bool quit = false;         // the window was closed
};

// One input event as a backend or a test delivers it. The backend folds a frame's events
// into the InputState in arrival order.
struct InputEvent {
    enum class Kind { PointerDown, PointerMove, PointerUp, FingerDown, FingerMove, FingerUp, Wheel, Quit };
    Kind kind = Kind::PointerMove;
    Vec2 position;   // screen pixels (not used by Wheel and Quit)
    int fingerId = 0;
    float wheel = 0;
};

// Folds events into the frame's input state, keeping what persists between frames
// (held buttons, fingers down). Shared by both backends so they report input alike.
class InputAccumulator {
public:
    // Starts a new frame: clears the per-frame flags and deltas.
    void BeginFrame();
    void Apply(const InputEvent& e);
    const InputState& State() const { return state_; }

private:
    InputState state_;
    bool mouseHeld_ = false;
};

}  // namespace gq
