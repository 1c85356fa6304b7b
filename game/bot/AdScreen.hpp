#pragma once
// What the player bot sees of a full-screen ad, as a person sees it on the screen: that one
// covers the game, whether it has run its course (its card says the reward is earned or the
// ad has finished), and where its close button is. The app and the tests give the bot a view
// of their ad network; without one the bot plays as if no ad ever came up.
#include <optional>

#include "engine/Math.hpp"

namespace gq {

class AdScreen {
public:
    virtual ~AdScreen() = default;
    struct FullScreen {
        bool finished = false;  // the countdown has run out: closing now loses nothing
        Rect closeButton;       // screen pixels, y up
    };
    // The full-screen ad on the screen, if any.
    virtual std::optional<FullScreen> Showing() const = 0;
};

}  // namespace gq
