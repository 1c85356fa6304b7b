#pragma once
// The brief rock of the intro's start button and the level-complete panel's continue button:
// four turns of 3 degrees a tenth of a second apart, coming to rest at 1 degree.
#include "engine/ObjectRef.hpp"
#include "engine/Sequence.hpp"

namespace gq {

Sequence Shake(ObjectRef target);

}  // namespace gq
