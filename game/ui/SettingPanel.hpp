#pragma once
// The settings panel: it drops in from above the screen and holds the music and sound
// switches. Both choices are stored as 1 (on) or 0 (off); switching the music off only turns
// the scene's music source down to 0, it keeps playing. The sound switch only changes the
// stored value, which the hidden objects read at every find.
#include "engine/ObjectRef.hpp"
#include "game/ui/DropDownPanel.hpp"

namespace gq {

class SettingPanel : public DropDownPanel {
public:
    ObjectRef bg;              // the object carrying the scene's music source
    ObjectRef musicSwitchBtn;  // music switch; its image shows the state
    ObjectRef soundSwitchBtn;  // sound switch; its image shows the state

    static inline const char* kSwitchOn = "Textures/button/switch_on";
    static inline const char* kSwitchOff = "Textures/button/switch_off";
    static constexpr float kMusicVolume = 0.5f;  // the music source's volume while music is on

    void Start() override { InitSetting(); }
    void Load(FieldReader& f) override;

    // Creates missing settings (both on) and shows the switches as stored.
    void InitSetting();
    void SwitchMusicSetting();
    void SwitchSoundSetting();

private:
    void SetMusicVolume(float v);
    static void ShowSwitch(ObjectRef btn, bool on);
};

// The settings button: drops the panel unless it is already out or still rising.
class SettingBtn : public Component {
public:
    ObjectRef settingPanel;  // the object carrying the SettingPanel
    void ClickSettingBtn();
    void Load(FieldReader& f) override;
};

// Sits on the object with the scene's music source and sets its volume from the stored music
// setting when the scene starts; the source plays by itself.
class MusicCtrl : public Component {
public:
    // Music the player switched off starts silent: the source began playing as it woke, and
    // a scene's first frame can take long enough to be heard.
    void Awake() override;
    void Start() override;
};

}  // namespace gq
