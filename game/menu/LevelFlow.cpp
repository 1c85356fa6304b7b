#include "game/menu/LevelFlow.hpp"

#include "engine/PrefStore.hpp"
#include "engine/World.hpp"
#include "game/state/Constants.hpp"
#include "game/state/PrefKeys.hpp"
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
    PrefStore& store = Prefs();
    // The completed level's record is kept until now, so that a kill, a quit or home on the
    // level-complete panel reopens the level complete rather than empty. It goes in the same
    // transaction as the step past the level: a kill leaves either both or neither.
    std::string record = PrefKeys::FoundItems(t, level);
    if (level <= 1) {
        StaticClass::currentLevel = level + 1;
        store.WriteTogether([&] {
            if (store.HasKey(record)) store.DeleteKey(record);
            // Raised, never lowered; a missing key stays missing (level setup creates it).
            if (store.HasKey(key) && store.GetInt(key) < StaticClass::currentLevel)
                store.SetInt(key, StaticClass::currentLevel);
        });
        LoadScene(t + 1);
        return;
    }
    // The last level of the theme: it opens at level 0 next time, and the next theme opens.
    // currentLevel keeps its value until the next play scene reads the stored level.
    int lastTheme = int(Constants::menuTitle.size()) - 1;
    bool lastOfGame = t >= lastTheme;
    store.WriteTogether([&] {
        if (store.HasKey(record)) store.DeleteKey(record);
        store.SetInt(key, 0);
        if (!lastOfGame) store.SetInt(LockKey(t + 1), 1);
    });
    if (lastOfGame) {
        StaticClass::currentScene = 0;
        LoadScene(0);
        return;
    }
    StaticClass::currentScene = t + 1;
    LoadScene(t + 2);
}

void LevelFlow::ClickHomeBtn() {
    StaticClass::currentScene = -1;
    LoadScene(0);
}

}  // namespace gq
