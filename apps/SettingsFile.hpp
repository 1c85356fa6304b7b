#pragma once
#include <string>

#include "game/GameSettings.hpp"

namespace gq {

// Reads a settings file (TOML) over `settings`. A missing key keeps its value; a file that
// cannot be read or parsed is reported in `error` and changes nothing.
bool ReadSettingsFile(const std::string& file, GameSettings& settings, std::string& error);

}  // namespace gq
