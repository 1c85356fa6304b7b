#pragma once

namespace gq {

// Registers the animated decorations (MovingItem, RotateItem, ScaleItem, ShakeItem) for the
// scene loader.
void RegisterDecorComponents();

}  // namespace gq
