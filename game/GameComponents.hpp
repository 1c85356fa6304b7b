#pragma once

namespace gq {

// Registers every component type of the game (and the engine's) for the scene loader,
// with the operations its buttons call. Safe to call more than once.
void RegisterGameComponents();

}  // namespace gq
