/*
 * Pairs each decoration class with the name it is registered under; the strings stand apart from
 * the class names, so renaming a class does not change them.
 */
#include "game/decor/DecorComponents.hpp"

#include "engine/ComponentRegistry.hpp"
#include "game/decor/MovingItem.hpp"
#include "game/decor/RotateItem.hpp"
#include "game/decor/ScaleItem.hpp"
#include "game/decor/ShakeItem.hpp"

namespace gq {

void RegisterDecorComponents() {
    ComponentRegistry::Register<MovingItem>("MovingItem");
    ComponentRegistry::Register<RotateItem>("RotateItem");
    ComponentRegistry::Register<ScaleItem>("ScaleItem");
    ComponentRegistry::Register<ShakeItem>("ShakeItem");
}

}  // namespace gq
