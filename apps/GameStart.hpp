#pragma once
// What the desktop game (apps/main.cpp) and the page (apps/web/WebMain.cpp) do alike on start-up.
#include <string>
#include <vector>

namespace gq {

// Sets Application::platform from the settings' platform name: "android", "ios", "editor-macos",
// "linux", or empty for linux. False (and nothing set) for any other name.
bool ApplyPlatform(const std::string& name);

// The play order of the scene files listed in the assets' scenes/scenes.json, as paths; empty
// (and an error line) when there is no such list.
std::vector<std::string> ReadSceneList(const std::string& assetDir);

}  // namespace gq
