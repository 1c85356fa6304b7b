/*
 * Rocks the continue button on a timer and, on its press, starts the panel's fade-out and the step
 * to the next level.
 */
#include "game/menu/LevelBtn.hpp"

#include "engine/FieldReader.hpp"
#include "engine/GameObject.hpp"
#include "engine/Time.hpp"
#include "game/menu/AdHandOver.hpp"
#include "game/menu/LevelFlow.hpp"
#include "game/menu/LevelPanel.hpp"
#include "game/menu/Shake.hpp"

namespace gq {

LevelPanel* LevelBtn::Panel() const {
    GameObject* o = levelPanel.Get();
    return o ? o->GetComponent<LevelPanel>() : nullptr;
}

void LevelBtn::Update() {
    // With count at 1 and interval at 2, the first shake comes after about one second.
    count += Time::deltaTime;
    if (count >= interval) {
        count = 0;
        StartSequence("Shake", Shake(gameObject->Ref()));
    }
}

void LevelBtn::ShowAds() {
    if (LevelPanel* p = Panel()) p->isHidePanel = true;
    // A false return means no hand-over took place, so the step is taken here.
    if (!HandToAdController(levelUpItem, "LevelUpAds")) LevelFlow::ClickNextLevel();
}

void LevelBtn::Load(FieldReader& f) {
    f.Get("count", count);
    f.Get("interval", interval);
    f.Get("levelUpItem", levelUpItem);
}

}  // namespace gq
