#pragma once
// Something a backend draws over the whole game and that may take the player's presses
// first: the ad network's banner and full-screen ads. The runtime calls it at three points
// of the frame (see Runtime.hpp).
#include "Input.hpp"

namespace gq {

class RenderDevice;

class ScreenOverlay {
public:
    virtual ~ScreenOverlay() = default;
    // Step 1: sees this frame's input before the game does. True when the overlay keeps it;
    // the game then sees no press, hold, release, touch or wheel in this frame.
    virtual bool TakeInput(const InputState& input) = 0;
    // Step 2, before the queued callbacks run: moves the overlay's own clock on by `dt` seconds.
    virtual void Advance(float dt) = 0;
    // Step 7, after the canvases.
    virtual void Draw(RenderDevice& device) = 0;
};

}  // namespace gq
