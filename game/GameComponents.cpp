/*
 * Fills the component registry with the type names a scene uses and the operations that can be
 * called on them by name. Engine types go in first, then the play, panel, decor and progress
 * groups through their own functions. The camera and menu types are registered here directly, and
 * the ad group comes last.
 */
#include "game/GameComponents.hpp"

#include "engine/ComponentRegistry.hpp"
#include "game/ads/AdComponents.hpp"
#include "game/play/PlayComponents.hpp"
#include "game/camera/PanZoom.hpp"
#include "game/decor/DecorComponents.hpp"
#include "game/menu/HomeBtn.hpp"
#include "game/menu/LevelBtn.hpp"
#include "game/menu/LevelPanel.hpp"
#include "game/menu/MaskCtrl.hpp"
#include "game/menu/MenuBtn.hpp"
#include "game/menu/MenuCtrl.hpp"
#include "game/menu/ProgressComponents.hpp"
#include "game/ui/UiComponents.hpp"

namespace gq {

void RegisterGameComponents() {
    RegisterEngineComponents();
    RegisterPlayComponents();
    RegisterPanelComponents();
    RegisterDecorComponents();
    RegisterProgressComponents();

    // Camera, menu and the road between levels.
    ComponentRegistry::Register<PanZoom>("PanZoom");
    ComponentRegistry::Register<MenuCtrl>("MenuCtrl");
    // The name string is separate from the member pointer: renaming the C++ method leaves the
    // registered name as it was, so data that refers to it keeps working.
    ComponentRegistry::RegisterOperation<MenuCtrl>("MenuCtrl", "InitMenuBtn", &MenuCtrl::InitMenuBtn);
    ComponentRegistry::Register<MenuBtn>("MenuBtn");
    ComponentRegistry::RegisterOperation<MenuBtn>("MenuBtn", "ClickMenuBtn", &MenuBtn::ClickMenuBtn);
    ComponentRegistry::Register<MaskCtrl>("MaskCtrl");
    ComponentRegistry::RegisterOperation<MaskCtrl>("MaskCtrl", "ShowAds", &MaskCtrl::ShowAds);
    ComponentRegistry::RegisterOperation<MaskCtrl>("MaskCtrl", "ClickCloseBtn", &MaskCtrl::ClickCloseBtn);
    ComponentRegistry::Register<LevelPanel>("LevelPanel");
    ComponentRegistry::Register<LevelBtn>("LevelBtn");
    ComponentRegistry::RegisterOperation<LevelBtn>("LevelBtn", "ShowAds", &LevelBtn::ShowAds);
    ComponentRegistry::Register<HomeBtn>("HomeBtn");
    ComponentRegistry::RegisterOperation<HomeBtn>("HomeBtn", "ClickHomeBtn", &HomeBtn::ClickHomeBtn);

    RegisterAdComponents();
}

}  // namespace gq
