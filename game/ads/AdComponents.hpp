#pragma once

namespace gq {

// Registers the advertising components and the operations their buttons and panels call.
void RegisterAdComponents();

}  // namespace gq
