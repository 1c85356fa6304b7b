#include "game/menu/LevelLabel.hpp"

#include "engine/GameObject.hpp"
#include "engine/Ui.hpp"
#include "game/menu/ThemeProgress.hpp"
#include "game/state/StaticClass.hpp"

namespace gq {

void LevelLabel::Start() {
    // The camera's wake step has set the level; one outside 0..2 plays as level 0.
    int level = StaticClass::currentLevel;
    if (level < 0 || level > 2) level = 0;
    if (Text* t = gameObject->GetComponent<Text>()) t->text = ThemeProgress::LevelLine(level);
}

}  // namespace gq
