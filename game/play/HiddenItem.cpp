#include "game/play/HiddenItem.hpp"

#include "engine/GameObject.hpp"
#include "engine/Log.hpp"
#include "engine/PrefStore.hpp"
#include "engine/SpriteRenderer.hpp"
#include "engine/Ui.hpp"
#include "engine/World.hpp"
#include "game/play/Fade.hpp"
#include "game/play/ListItem.hpp"
#include "game/play/NamePanel.hpp"
#include "game/play/SearchingItemList.hpp"
#include "game/state/PrefKeys.hpp"
#include "game/state/StaticClass.hpp"

namespace gq {

void HiddenItem::OnPointerOver() {
    if (!gameObject->GetWorld().Input().primaryDown) return;
    Find();
}

void HiddenItem::Find() {
    if (isFound) return;
    isFound = true;
    World& world = gameObject->GetWorld();
    SearchingItemList* ctrl = controllerObj_.Get() ? searchingItemList : nullptr;

    // A missing or non-integer setting reads as 0: silent.
    if (ctrl && Prefs().GetInt(PrefKeys::soundSetting) == 1)
        if (AudioSource* sound = ctrl->gameObject->GetComponent<AudioSource>()) sound->Play();

    for (GameObject* o : world.FindObjectsWithTag("name_panel"))
        if (NamePanel* p = o->GetComponent<NamePanel>()) p->HidePanel();

    std::string d = "1";
    for (GameObject* o : world.FindObjectsWithTag("list_item")) {
        ListItem* entry = o->GetComponent<ListItem>();
        if (!entry || entry->id != id) continue;
        entry->UpdateText();
        std::string digit = entry->CounterDigit();
        if (!digit.empty()) d = digit;
    }

    if (ctrl) {
        ctrl->count += 1;
        ctrl->visibleLeft -= 1;
    }

    if (GameObject* label = world.Instantiate(namePanelPrefab, gameObject)) {
        Vec3 p = gameObject->Position();
        label->SetPosition({p.x, p.y + kLabelRise, p.z});
        // Under the group the label outlives this object's fade; without one it stays in
        // the scene at the root rather than going with this object.
        label->SetParent(world.Find("hidden_item_group"), true);
        label->SetEulerAngles({0, 0, 0});
        label->localScale = {0.5f, 0.5f, 1};
        if (NamePanel* panel = label->GetComponent<NamePanel>()) {
            panel->text = d;
            if (SpriteRenderer* sr = label->GetComponent<SpriteRenderer>())
                sr->SetSprite("Textures/name_panel/name_panel_" + std::to_string(id));
            if (GameObject* number = panel->textObj.Get())
                if (SpriteRenderer* sr = number->GetComponent<SpriteRenderer>())
                    sr->SetSprite("Textures/button/" + d + "_text");
            panel->FitNumberToName();
            panel->KeepOnScreen();
            panel->Show();
        }
    }

    std::string key = PrefKeys::FoundItems(StaticClass::currentScene, StaticClass::currentLevel);
    // One appending write: the old record followed by this name and a comma, or the name
    // and a comma when there is no record yet. It is made on the store's thread while the
    // frame is drawn, and is in the file before the frame is shown.
    Prefs().AppendStringSoon(key, gameObject->name + ",");

    StartSequence("FadeOut", FadeOutAndDestroy(gameObject));
}

void HiddenItem::Load(FieldReader& f) {
    f.Get("id", id);
    f.Get("namePanelPrefab", namePanelPrefab);
}

}  // namespace gq
