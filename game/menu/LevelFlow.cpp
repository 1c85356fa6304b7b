#include "game/menu/LevelFlow.hpp"

#include "engine/PrefStore.hpp"
#include "engine/World.hpp"
#include "game/state/Constants.hpp"
#include "game/state/StaticClass.hpp"

namespace gq {

namespace {
void LoadScene(int index) {
    if (World* w = World::Current()) w->LoadScene(index);
}
}  // namespace

bool LevelFlow::IsUnlocked(int theme) { return Prefs().GetInt(LockKey(theme)) == 1; }

void LevelFlow::ClickStartBtn() { LoadScene(StaticClass::currentScene + 1); }

void LevelFlow::ClickNextLevel() {
    int t = StaticClass::currentScene;
    int level = StaticClass::currentLevel;
    std::string key = StoredLevelKey(t);
    if (level <= 1) {
        StaticClass::currentLevel = level + 1;
        // Raised, never lowered; a missing key stays missing (level setup creates it).
        if (Prefs().HasKey(key) && Prefs().GetInt(key) < StaticClass::currentLevel)
            Prefs().SetInt(key, StaticClass::currentLevel);
        LoadScene(t + 1);
        return;
    }
    // The last level of the theme: it opens at level 0 next time. currentLevel keeps its value
    // until the next play scene reads the stored level.
    Prefs().SetInt(key, 0);
    int lastTheme = int(Constants::menuTitle.size()) - 1;
    if (t >= lastTheme) {
        StaticClass::currentScene = 0;
        LoadScene(0);
        return;
    }
    StaticClass::currentScene = t + 1;
    Prefs().SetInt(LockKey(t + 1), 1);
    LoadScene(t + 2);
}

void LevelFlow::ClickHomeBtn() {
    StaticClass::currentScene = -1;
    LoadScene(0);
}

}  // namespace gq
