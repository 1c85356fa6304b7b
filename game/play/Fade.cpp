/*
 * Lowers an object's alpha in timed steps and ends as soon as FadeStepDestroys has destroyed it.
 */
#include "game/play/Fade.hpp"

#include "game/play/NamePanel.hpp"

namespace gq {

Sequence FadeOutAndDestroy(GameObject* o) {
    for (float a = 1.0f; a >= -0.05f; a -= NamePanel::kFadeStep) {
        if (FadeStepDestroys(o, a)) co_return;
        co_await Wait{NamePanel::kFadeOutWait};
    }
}

}  // namespace gq
