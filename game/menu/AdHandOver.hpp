#pragma once
// Where the intro and level-complete buttons hand over to their rewarded-interstitial
// controllers ("StartBtnAds" in the menu, "LevelUpAds" in the play scenes). Until such a
// controller is registered and present on the referenced object, the buttons go on at once,
// as they do with ads switched off.
#include <string_view>

#include "engine/ObjectRef.hpp"

namespace gq {

// Runs `ShowAds` of the `controllerType` component on `holder`. False when there is none
// (the object, the component or its registered operation is missing): the caller goes on.
bool HandToAdController(ObjectRef holder, std::string_view controllerType);

}  // namespace gq
