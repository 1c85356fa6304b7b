/*
 * Makes the global theme index agree with the scene's own `theme` on waking; when the two already
 * match, nothing changes.
 */
#include "game/play/ThemeScene.hpp"

#include "engine/FieldReader.hpp"
#include "engine/Log.hpp"
#include "game/state/StaticClass.hpp"

namespace gq {

void ThemeScene::Awake() {
    if (StaticClass::currentScene == theme) return;
    Log::Info("play scene of theme " + std::to_string(theme) + " opened without the menu");
    StaticClass::currentScene = theme;
}

void ThemeScene::Load(FieldReader& f) { f.Get("theme", theme); }

}  // namespace gq
