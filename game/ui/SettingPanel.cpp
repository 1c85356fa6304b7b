/*
 * Keeps the stored music and sound choices, the switch images and the music source's volume in
 * agreement. InitSetting brings the images in line with the store at the start, and the two Switch
 * methods each flip one stored value and its image. SettingBtn opens the panel through the
 * inherited drop motion, while MusicCtrl applies the stored music choice to the source on its own
 * object, without going through the panel.
 */
#include "game/ui/SettingPanel.hpp"

#include "engine/FieldReader.hpp"
#include "engine/GameObject.hpp"
#include "engine/PrefStore.hpp"
#include "engine/Ui.hpp"
#include "game/state/PrefKeys.hpp"

namespace gq {

void SettingPanel::InitSetting() {
    PrefStore& store = Prefs();
    // The first start creates both settings in one transaction; the steps below then read them.
    if (!store.HasKey(PrefKeys::musicSetting) || !store.HasKey(PrefKeys::soundSetting))
        store.WriteTogether([&store] {
            for (const std::string& key : {PrefKeys::musicSetting, PrefKeys::soundSetting})
                if (!store.HasKey(key)) store.SetInt(key, 1);
        });
    bool musicOn = true;
    if (!store.HasKey(PrefKeys::musicSetting)) {
        store.SetInt(PrefKeys::musicSetting, 1);
    } else if (store.GetInt(PrefKeys::musicSetting) == 0) {
        // Only the off state touches the volume here; MusicCtrl::Start or a later switch sets the
        // volume for music that is on.
        SetMusicVolume(0);
        musicOn = false;
    }
    ShowSwitch(musicSwitchBtn, musicOn);

    bool soundOn = true;
    if (store.HasKey(PrefKeys::soundSetting)) soundOn = store.GetInt(PrefKeys::soundSetting) != 0;
    else store.SetInt(PrefKeys::soundSetting, 1);
    ShowSwitch(soundSwitchBtn, soundOn);
}

void SettingPanel::SwitchMusicSetting() {
    PrefStore& store = Prefs();
    if (store.GetInt(PrefKeys::musicSetting) != 0) {
        SetMusicVolume(0);
        ShowSwitch(musicSwitchBtn, false);
        store.SetInt(PrefKeys::musicSetting, 0);
    } else {
        SetMusicVolume(kMusicVolume);
        ShowSwitch(musicSwitchBtn, true);
        store.SetInt(PrefKeys::musicSetting, 1);
    }
}

void SettingPanel::SwitchSoundSetting() {
    PrefStore& store = Prefs();
    int was = store.GetInt(PrefKeys::soundSetting);
    // The new state is the opposite of the stored one: 0 becomes on and is stored as 1, and
    // anything else becomes off and is stored as 0.
    ShowSwitch(soundSwitchBtn, was == 0);
    store.SetInt(PrefKeys::soundSetting, was == 0 ? 1 : 0);
}

void SettingPanel::SetMusicVolume(float v) {
    GameObject* o = bg.Get();
    if (AudioSource* music = o ? o->GetComponent<AudioSource>() : nullptr) music->SetVolume(v);
}

void SettingPanel::ShowSwitch(ObjectRef btn, bool on) {
    GameObject* o = btn.Get();
    if (Image* img = o ? o->GetComponent<Image>() : nullptr) img->SetSprite(on ? kSwitchOn : kSwitchOff);
}

void SettingPanel::Load(FieldReader& f) {
    LoadMotion(f);
    f.Get("bg", bg);
    f.Get("musicSwitchBtn", musicSwitchBtn);
    f.Get("soundSwitchBtn", soundSwitchBtn);
}

void SettingBtn::ClickSettingBtn() {
    GameObject* o = settingPanel.Get();
    SettingPanel* panel = o ? o->GetComponent<SettingPanel>() : nullptr;
    // isShow is set by the first drop step, not by the request, so a second click before the next
    // Update gets through and merely sets the same flags again.
    if (panel && !panel->isShow) panel->StartDropPanel();
}

void SettingBtn::Load(FieldReader& f) { f.Get("settingPanel", settingPanel); }

void MusicCtrl::Awake() {
    PrefStore& store = Prefs();
    // The HasKey test keeps a setting not yet created from being taken for music switched off.
    if (store.HasKey(PrefKeys::musicSetting) && store.GetInt(PrefKeys::musicSetting) == 0)
        if (AudioSource* music = gameObject->GetComponent<AudioSource>()) music->SetVolume(0);
}

void MusicCtrl::Start() {
    if (AudioSource* music = gameObject->GetComponent<AudioSource>())
        music->SetVolume(Prefs().GetInt(PrefKeys::musicSetting) != 0 ? SettingPanel::kMusicVolume : 0.0f);
}

}  // namespace gq
