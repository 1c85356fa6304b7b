#include "game/bot/AutoplayPlatform.hpp"

namespace gq {

void AutoplayPlatform::PollInput(InputAccumulator& input) {
    inner_.PollInput(input);  // starts the frame and folds in the backend's own events
    if (pending_.empty()) return;
    for (const InputEvent& e : pending_.front()) input.Apply(e);
    pending_.pop_front();
}

}  // namespace gq
