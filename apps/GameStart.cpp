/*
 * Turns two start-up inputs into what the game runs on: a platform name, matched exactly, sets the
 * global platform, and the asset folder's JSON list becomes full scene paths.
 */
#include "GameStart.hpp"

#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/Log.hpp"
#include "engine/Time.hpp"

namespace gq {

bool ApplyPlatform(const std::string& name) {
    if (name.empty()) Application::platform = RuntimePlatform::LinuxPlayer;
    else if (name == "android") Application::platform = RuntimePlatform::Android;
    else if (name == "ios") Application::platform = RuntimePlatform::IPhonePlayer;
    else if (name == "editor-macos") Application::platform = RuntimePlatform::OSXEditor;
    else if (name == "linux") Application::platform = RuntimePlatform::LinuxPlayer;
    else return false;
    return true;
}

std::vector<std::string> ReadSceneList(const std::string& assetDir) {
    std::string file = assetDir + "/scenes/scenes.json";
    std::ifstream in(file);
    // With exceptions turned off, a missing or malformed file gives a discarded value, which fails
    // the is_object() test below.
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    std::vector<std::string> out;
    // Entries that are not strings are skipped and later ones close up: ["a", 5, "b"] gives two
    // paths, with "b" at index 1.
    if (in && j.is_object() && j.contains("scenes") && j["scenes"].is_array())
        for (const auto& s : j["scenes"])
            if (s.is_string()) out.push_back(assetDir + "/scenes/" + s.get<std::string>());
    if (out.empty()) Log::Error("no scene list in \"" + file + "\"");
    return out;
}

}  // namespace gq
