#include "game/menu/MenuBtn.hpp"

#include <string>

#include "engine/FieldReader.hpp"
#include "engine/GameObject.hpp"
#include "engine/PrefStore.hpp"
#include "engine/Resources.hpp"
#include "engine/World.hpp"
#include "engine/Ui.hpp"
#include "game/menu/CardFeedback.hpp"
#include "game/menu/LevelFlow.hpp"
#include "game/menu/MaskCtrl.hpp"
#include "game/state/StaticClass.hpp"

namespace gq {

void MenuBtn::Awake() {
    // On a fresh store the menu's start unlocks the first theme before this button's start.
    bool shown = LevelFlow::IsUnlocked(index) || (index == 0 && !Prefs().HasKey(LevelFlow::LockKey(0)));
    Resources* res = gameObject->GetWorld().Res();
    if (shown && res) res->Prefetch({"Textures/menu/menu_item_" + std::to_string(index)});
}

void MenuBtn::Start() {
    themePicturesAsked_ = false;  // the menu has just loaded
    // The lock is read afresh each time the menu starts: a theme unlocked in play shows here.
    if (!LevelFlow::IsUnlocked(index)) return;
    if (Image* image = gameObject->GetComponent<Image>()) image->SetSprite("Textures/menu/menu_item_" + std::to_string(index));
    isEnable = true;
}

void MenuBtn::ClickMenuBtn() {
    // A card that cannot be played changes nothing, but answers the press (it shakes and says why).
    if (!isEnable || !LevelFlow::IsUnlocked(index)) {
        if (CardFeedback* feedback = gameObject->GetComponent<CardFeedback>()) feedback->Refuse();
        return;
    }
    StaticClass::currentScene = index;
    // The theme's scene files are read while its intro panel is up.
    gameObject->GetWorld().PrepareScene(index + 1);
    // And its pictures decode and become textures while the panel is up, so that Start loads
    // the theme at once; for one theme a menu visit, as a player who looks at several panels
    // would otherwise hold all of their pictures until the next load.
    if (!themePicturesAsked_) {
        themePicturesAsked_ = true;
        gameObject->GetWorld().PrefetchSceneSoon(index + 1);
    }
    if (GameObject* panel = mask.Get()) {
        panel->SetActive(true);
        if (MaskCtrl* ctrl = panel->GetComponent<MaskCtrl>()) ctrl->isShowPanel = true;
    }
}

void MenuBtn::Load(FieldReader& f) {
    f.Get("index", index);
    f.Get("mask", mask);
    f.Get("isEnable", isEnable);
}

}  // namespace gq
