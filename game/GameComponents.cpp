#include "game/GameComponents.hpp"

#include "engine/ComponentRegistry.hpp"

namespace gq {

void RegisterGameComponents() {
    RegisterEngineComponents();
}

}  // namespace gq
