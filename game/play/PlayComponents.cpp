/*
 * Registers the level's component types with ComponentRegistry, each under a string equal to its
 * class name. The string is separate from the C++ type, so renaming a class leaves its registered
 * name unchanged until the string is edited too.
 */
#include "game/play/PlayComponents.hpp"

#include "engine/ComponentRegistry.hpp"
#include "game/play/FindingItemCtrl.hpp"
#include "game/play/HiddenItem.hpp"
#include "game/play/ListItem.hpp"
#include "game/play/NamePanel.hpp"
#include "game/play/SearchingItemList.hpp"
#include "game/play/ThemeScene.hpp"

namespace gq {

void RegisterPlayComponents() {
    ComponentRegistry::Register<SearchingItemList>("SearchingItemList");
    ComponentRegistry::Register<HiddenItem>("HiddenItem");
    ComponentRegistry::Register<ListItem>("ListItem");
    ComponentRegistry::Register<NamePanel>("NamePanel");
    ComponentRegistry::Register<FindingItemCtrl>("FindingItemCtrl");
    ComponentRegistry::Register<ThemeScene>("ThemeScene");
}

}  // namespace gq
