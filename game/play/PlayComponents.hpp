#pragma once

namespace gq {

// Registers the level play components (controller, hidden objects, item bar entries, labels).
void RegisterPlayComponents();

}  // namespace gq
