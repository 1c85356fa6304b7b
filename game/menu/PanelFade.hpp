#pragma once
// The fade-in the intro and level-complete panels share: background and texts rise together
// at `opacity` alpha per second until the background shows fully.
#include "engine/Math.hpp"
#include "engine/Time.hpp"

namespace gq {

// One frame of it. `shownAlpha` is the background's alpha as drawn now. Returns false once the
// fade is over; both colours then sit at exactly 1.
inline bool PanelFadeInStep(float shownAlpha, Color& panel, Color& text, float opacity) {
    if (shownAlpha < 1) {
        float x = panel.a + opacity * Time::deltaTime;
        panel.a = x;
        text.a = x;
        return true;
    }
    panel.a = 1;
    text.a = 1;
    return false;
}

}  // namespace gq
