#pragma once
// The road between the menu, the themes and their levels. Progress lives in two kinds of
// stored keys: the stored level of each theme ("<t>levels") and the lock of each theme
// ("scene<t>lock"). Each operation ends by asking for a scene: 0 the menu, t + 1 theme t.
#include <string>

namespace gq {

struct LevelFlow {
    // Enters the chosen theme (currentScene) at its stored level.
    static void ClickStartBtn();
    // Goes on after a completed level: the next level, the next theme, or the menu after the last.
    // The completed level's found-items record goes with the step, in one transaction.
    static void ClickNextLevel();
    // Leaves a level for the menu; nothing stored changes, so the level resumes where it was.
    static void ClickHomeBtn();

    static std::string StoredLevelKey(int theme) { return std::to_string(theme) + "levels"; }
    static std::string LockKey(int theme) { return "scene" + std::to_string(theme) + "lock"; }
    // Only the exact value 1 unlocks a theme.
    static bool IsUnlocked(int theme);
};

}  // namespace gq
