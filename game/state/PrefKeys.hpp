#pragma once
// Every key the game keeps in the preference store, and how its value is encoded. Numbers
// inside keys are decimal without leading zeros. Keys are case-sensitive.
#include <string>

namespace gq {

struct PrefKeys {
    PrefKeys() = delete;

    // Integer, 0 and up: magnifiers held. Created as 3 by the first menu start.
    static inline const std::string hunts = "hunts";
    // Integer, 1 on / 0 off. Created as 1 by the first settings panel start.
    static inline const std::string musicSetting = "music_setting";
    // Integer, 1 on / 0 off; a find plays its sound only when it is exactly 1.
    static inline const std::string soundSetting = "sound_setting";

    // Integer, 1 unlocked / anything else locked: "scene<t>lock".
    static std::string SceneLock(int theme) { return "scene" + std::to_string(theme) + "lock"; }
    // Integer 0..2, the level of the theme played next: "<t>levels". Created as 0 by level setup.
    static std::string StoredLevel(int theme) { return std::to_string(theme) + "levels"; }
    // String, the found-items record of a level: "<t>-<l>", the found objects' names in the
    // order found, each followed by ",". Kept when the level completes; deleted when the player
    // continues past it, together with the stored level's step.
    static std::string FoundItems(int theme, int level) {
        return std::to_string(theme) + "-" + std::to_string(level);
    }
};

}  // namespace gq
