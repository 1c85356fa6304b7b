/*
 * Finds the controller by type name at run time, so this code needs no header of it.
 */
#include "game/menu/AdHandOver.hpp"

#include "engine/ComponentRegistry.hpp"
#include "engine/GameObject.hpp"

namespace gq {

bool HandToAdController(ObjectRef holder, std::string_view controllerType) {
    GameObject* obj = holder.Get();
    if (!obj) return false;
    Component* controller = obj->GetComponentByName(controllerType);
    const ComponentRegistry::Operation* showAds = ComponentRegistry::FindOperation(controllerType, "ShowAds");
    if (!controller || !showAds) return false;
    (*showAds)(*controller);
    // True says only that ShowAds was called, not that an ad came up.
    return true;
}

}  // namespace gq
