#pragma once

namespace gq {

// Registers the settings panel, its button, the music starter and the magnifier hint with
// its free-magnifier panel.
void RegisterPanelComponents();

}  // namespace gq
