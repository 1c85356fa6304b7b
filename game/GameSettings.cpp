/*
 * Holds one process-wide settings object, built with its defaults on first use.
 */
#include "game/GameSettings.hpp"

namespace gq {

GameSettings& GameSettings::Current() {
    static GameSettings s;
    return s;
}

}  // namespace gq
