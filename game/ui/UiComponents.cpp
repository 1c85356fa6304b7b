/*
 * Enters the panels, their buttons and the music starter in the component registry under string
 * names, together with the methods that can be looked up by name.
 */
#include "game/ui/UiComponents.hpp"

#include "engine/ComponentRegistry.hpp"
#include "game/hints/HintBtn.hpp"
#include "game/ui/SettingPanel.hpp"

namespace gq {

void RegisterPanelComponents() {
    using R = ComponentRegistry;
    R::Register<SettingPanel>("SettingPanel");
    // StartDropPanel is inherited, so this pointer has the type of a DropDownPanel member; the
    // explicit template argument ties the operation to SettingPanel.
    R::RegisterOperation<SettingPanel>("SettingPanel", "StartDropPanel", &SettingPanel::StartDropPanel);
    R::RegisterOperation<SettingPanel>("SettingPanel", "ClickCloseBtn", &SettingPanel::ClickCloseBtn);
    R::RegisterOperation<SettingPanel>("SettingPanel", "SwitchMusicSetting", &SettingPanel::SwitchMusicSetting);
    R::RegisterOperation<SettingPanel>("SettingPanel", "SwitchSoundSetting", &SettingPanel::SwitchSoundSetting);
    R::Register<SettingBtn>("SettingBtn");
    R::RegisterOperation<SettingBtn>("SettingBtn", "ClickSettingBtn", &SettingBtn::ClickSettingBtn);
    R::Register<MusicCtrl>("MusicCtrl");

    R::Register<HintBtn>("HintBtn");
    // The compiler checks the member pointer but not the strings, so renaming a method leaves its
    // registered name as it was.
    R::RegisterOperation<HintBtn>("HintBtn", "CheckHuntBtn", &HintBtn::CheckHuntBtn);
    R::Register<FreeMagnifierPanel>("FreeMagnifierPanel");
    R::RegisterOperation<FreeMagnifierPanel>("FreeMagnifierPanel", "StartDropPanel", &FreeMagnifierPanel::StartDropPanel);
    R::RegisterOperation<FreeMagnifierPanel>("FreeMagnifierPanel", "ClickCloseBtn", &FreeMagnifierPanel::ClickCloseBtn);
    R::RegisterOperation<FreeMagnifierPanel>("FreeMagnifierPanel", "GetFreeMagnifier", &FreeMagnifierPanel::GetFreeMagnifier);
}

}  // namespace gq
