#include "game/GameComponents.hpp"

#include "engine/ComponentRegistry.hpp"
#include "game/play/PlayComponents.hpp"

namespace gq {

void RegisterGameComponents() {
    RegisterEngineComponents();
    RegisterPlayComponents();
}

}  // namespace gq
