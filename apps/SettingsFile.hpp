#pragma once
#include <string>

#include "game/GameSettings.hpp"
#include "platform/adsim/SimAdNetwork.hpp"

namespace gq {

// Reads a settings file (TOML) over `settings`. A missing key keeps its value; a file that
// cannot be read or parsed is reported in `error` and changes nothing.
bool ReadSettingsFile(const std::string& file, GameSettings& settings, std::string& error);

// Reads the [adsim] table (how the simulated ad network answers) over `sim`. A missing key
// keeps its value; a value that makes no sense keeps it too and is named in `error`, as is a
// file that cannot be read. True when everything present was taken.
bool ReadAdSimSettings(const std::string& file, AdSimSettings& sim, std::string& error);

}  // namespace gq
