/*
 * Registers the two components that can put an ad before a scene change, each with its ShowAds as
 * an operation callable by name.
 */
#include "game/ads/AdComponents.hpp"

#include "engine/ComponentRegistry.hpp"
#include "game/ads/LevelUpAds.hpp"

namespace gq {

void RegisterAdComponents() {
    ComponentRegistry::Register<LevelUpAds>("LevelUpAds");
    ComponentRegistry::RegisterOperation<LevelUpAds>("LevelUpAds", "ShowAds", &LevelUpAds::ShowAds);
    ComponentRegistry::Register<StartBtnAds>("StartBtnAds");
    ComponentRegistry::RegisterOperation<StartBtnAds>("StartBtnAds", "ShowAds", &StartBtnAds::ShowAds);
}

}  // namespace gq
