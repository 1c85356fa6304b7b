#pragma once
// The fade shared by found objects and name labels: only the alpha of the object's sprite
// tint changes; red, green and blue stay as they are.
#include "engine/GameObject.hpp"
#include "engine/Sequence.hpp"
#include "engine/SpriteRenderer.hpp"
#include "engine/World.hpp"

namespace gq {

inline void SetSpriteAlpha(GameObject* o, float a) {
    if (SpriteRenderer* sr = o->GetComponent<SpriteRenderer>()) sr->color.a = a;
}

// One fade-out step: sets the alpha, and destroys the object once it is below 0.05 (the
// twentieth step from 1.0 in single precision). True when the object is now gone.
inline bool FadeStepDestroys(GameObject* o, float a) {
    SetSpriteAlpha(o, a);
    if (a < 0.05f) {
        o->GetWorld().Destroy(o);
        return true;
    }
    return false;
}

// The fade-out of a found object and of a hidden label: alpha from 1.0 down by 0.05 every
// 0.02 s, the object destroyed at the step whose alpha is below 0.05. The sequence belongs to
// the object it fades, so it ends with it.
Sequence FadeOutAndDestroy(GameObject* o);

}  // namespace gq
