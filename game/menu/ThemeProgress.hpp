#pragma once
// How far the player has come in one theme, shown on its menu card: the level the theme opens
// at ("Level 2 of 3") and a mark once the theme has been finished. It reads only what the game
// stores anyway: the theme's stored level, and the next theme's lock, which finishing opens.
// The last theme opens nothing, so it shows its level only.
#include <string>

#include "engine/Component.hpp"
#include "engine/ObjectRef.hpp"

namespace gq {

class ThemeProgress : public Component {
public:
    ObjectRef label;  // the "Level N of 3" pill (its text is this object's or a child's); hidden on a locked card
    ObjectRef mark;   // image: the finished mark, shown once the theme is done
    // Either left empty: the child of that name ("Level", "Done") is used.

    struct State {
        bool unlocked = false;
        bool finished = false;
        int level = 0;  // 0..2, the level the theme opens at
    };
    // The theme's progress from the stored levels and locks.
    static State Of(int theme);
    static std::string LevelLine(int level) { return "Level " + std::to_string(level + 1) + " of 3"; }

    void Start() override;
    void Load(FieldReader& f) override;
    // Shows the state of the theme of the MenuBtn on this object's parent.
    void Refresh();
};

}  // namespace gq
