#pragma once
// Where the player bot puts its fingers: batches of input events, one batch per frame,
// delivered by the platform exactly as a person's presses would arrive. The app feeds them
// through AutoplayPlatform; tests through the headless platform's own queue.
#include <vector>

#include "engine/Input.hpp"

namespace gq {

class BotInput {
public:
    virtual ~BotInput() = default;
    // Adds one frame's events after every batch already queued.
    virtual void QueueFrame(std::vector<InputEvent> events) = 0;
    // Batches not yet delivered.
    virtual int PendingFrames() const = 0;
};

}  // namespace gq
