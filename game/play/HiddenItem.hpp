#pragma once
// A hidden object of the picture. Pressing it finds it: the find sound, the item bar's
// counter, a floating name label, the found-items record, and a fade-out that ends with the
// object's destruction (which empties its slot in the level's slot table).
#include "engine/Component.hpp"
#include "engine/FieldReader.hpp"
#include "engine/ObjectRef.hpp"

namespace gq {

class SearchingItemList;

class HiddenItem final : public Component {
public:
    int id = 0;                                     // item id, set in the scene
    SearchingItemList* searchingItemList = nullptr; // the level controller, set by level setup when the id is listed
    bool isFound = false;                           // found: further presses do nothing
    Template namePanelPrefab;                       // template of the name label

    static constexpr float kLabelRise = 1.0f;  // world units the label appears above the object

    // Runs the find when the primary press (or first touch) began in this frame.
    void OnPointerOver() override;
    static constexpr bool kPointerOverOnPressOnly = true;  // the world looks under the pointer only then
    // The find itself, as a press triggers it.
    void Find();

    void Load(FieldReader& f) override;

private:
    ObjectRef controllerObj_;  // owner of searchingItemList, so a dead controller is never touched
    friend class SearchingItemList;
};

}  // namespace gq
