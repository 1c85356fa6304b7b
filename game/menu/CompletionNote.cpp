/*
 * Writes a theme's closing words on the level-complete panel. Start builds them once from the
 * current theme and level, and an empty result hides the ribbon and leaves the message alone.
 * Update then copies the panel's alpha to the ribbon each frame.
 */
#include "game/menu/CompletionNote.hpp"

#include "engine/FieldReader.hpp"
#include "engine/GameObject.hpp"
#include "engine/Ui.hpp"
#include "game/menu/ThemeNames.hpp"
#include "game/state/Constants.hpp"
#include "game/state/StaticClass.hpp"

namespace gq {

std::string CompletionNote::ThemeDoneText(int theme, int level) {
    int themes = int(Constants::menuTitle.size());
    // Levels count from 0, so level 2 is the last; levels 0 and 1 give no text.
    if (level < 2 || theme < 0 || theme >= themes) return "";
    std::string done = ThemeName(theme) + " is complete!";
    // Keeps the next name inside the catalogue: with 3 titles, theme 1 announces theme 2, and
    // theme 2 ends here.
    if (theme + 1 >= themes) return done + "\nYou have finished every theme.";
    return done + "\n" + ThemeName(theme + 1) + " is now open.";
}

void CompletionNote::Start() {
    std::string text = ThemeDoneText(StaticClass::currentScene, StaticClass::currentLevel);
    if (GameObject* r = ribbon.Get()) r->SetActive(!text.empty());
    if (text.empty()) return;
    if (Text* t = message.Get() ? message.Get()->GetComponent<Text>() : nullptr) {
        t->text = text;
        t->fontSize = lastFontSize;
    }
}

void CompletionNote::Update() {
    // The ribbon fades in and out with the panel it lies on.
    GameObject* r = ribbon.Get();
    GameObject* p = panel.Get();
    Image* img = r ? r->GetComponent<Image>() : nullptr;
    Image* bg = p ? p->GetComponent<Image>() : nullptr;
    if (img && bg) img->color.a = bg->color.a;
}

void CompletionNote::Load(FieldReader& f) {
    f.Get("message", message);
    f.Get("ribbon", ribbon);
    f.Get("panel", panel);
    f.Get("lastFontSize", lastFontSize);
}

}  // namespace gq
