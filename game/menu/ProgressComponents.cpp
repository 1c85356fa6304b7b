/*
 * Registers the four progress components in one call, each under a string equal to its class name,
 * which is the name the registry then knows it by.
 */
#include "game/menu/ProgressComponents.hpp"

#include "engine/ComponentRegistry.hpp"
#include "game/menu/CardFeedback.hpp"
#include "game/menu/CompletionNote.hpp"
#include "game/menu/LevelLabel.hpp"
#include "game/menu/ThemeProgress.hpp"

namespace gq {

void RegisterProgressComponents() {
    ComponentRegistry::Register<ThemeProgress>("ThemeProgress");
    ComponentRegistry::Register<CardFeedback>("CardFeedback");
    ComponentRegistry::Register<LevelLabel>("LevelLabel");
    ComponentRegistry::Register<CompletionNote>("CompletionNote");
}

}  // namespace gq
