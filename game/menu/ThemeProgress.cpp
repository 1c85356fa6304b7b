/*
 * Works out a theme's lock, opening level and finished mark, and shows them on its menu card.
 * Start runs Refresh once, which reaches the card's MenuBtn through the parent, asks Of for the
 * state and applies it to the label and mark.
 */
#include "game/menu/ThemeProgress.hpp"

#include "engine/FieldReader.hpp"
#include "engine/GameObject.hpp"
#include "engine/PrefStore.hpp"
#include "engine/Ui.hpp"
#include "game/menu/LevelFlow.hpp"
#include "game/menu/MenuBtn.hpp"
#include "game/state/Constants.hpp"

namespace gq {

ThemeProgress::State ThemeProgress::Of(int theme) {
    State s;
    int themes = int(Constants::menuTitle.size());
    // An index outside the catalogue keeps the defaults: locked, unfinished, level 0.
    if (theme < 0 || theme >= themes) return s;
    s.unlocked = LevelFlow::IsUnlocked(theme);
    // A stored level outside 0..2 plays level 0, and so shows as level 1.
    int stored = Prefs().GetInt(LevelFlow::StoredLevelKey(theme), 0);
    s.level = stored >= 0 && stored <= 2 ? stored : 0;
    s.finished = s.unlocked && theme + 1 < themes && LevelFlow::IsUnlocked(theme + 1);
    return s;
}

void ThemeProgress::Start() { Refresh(); }

void ThemeProgress::Refresh() {
    GameObject* card = gameObject->Parent();
    MenuBtn* btn = card ? card->GetComponent<MenuBtn>() : nullptr;
    // A missing card, a missing MenuBtn or a disabled one passes -1, which Of answers as locked,
    // so label and mark are both hidden.
    State s = Of(btn && btn->isEnable ? btn->index : -1);
    // Without references (a card made from the template), the children named Level and Done.
    GameObject* l = label.Get() ? label.Get() : gameObject->FindChild("Level");
    GameObject* m = mark.Get() ? mark.Get() : gameObject->FindChild("Done");
    if (l) {
        l->SetActive(s.unlocked);
        if (Text* t = l->GetComponentInChildren<Text>()) t->text = LevelLine(s.level);
    }
    if (m) m->SetActive(s.finished);
}

void ThemeProgress::Load(FieldReader& f) {
    f.Get("label", label);
    f.Get("mark", mark);
}

}  // namespace gq
