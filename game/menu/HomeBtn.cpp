/*
 * Passes the home button's press straight on to LevelFlow.
 */
#include "game/menu/HomeBtn.hpp"

#include "game/menu/LevelFlow.hpp"

namespace gq {

void HomeBtn::ClickHomeBtn() { LevelFlow::ClickHomeBtn(); }

}  // namespace gq
