#pragma once
// The menu and play-scene pieces that show the player where they stand: theme progress on the
// menu cards, the answer to a press on a locked card, the level line of a play scene and the
// theme-complete note of the level-complete panel.
namespace gq {

void RegisterProgressComponents();

}  // namespace gq
