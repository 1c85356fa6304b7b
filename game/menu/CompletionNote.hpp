#pragma once
// Marks the level-complete panel of a theme's last level as the end of the theme: the message
// says the theme is done and which theme opens next (or that every theme is done), and a
// "Theme complete!" ribbon fades in with the panel. On the other levels the panel shows as laid out.
#include <string>

#include "engine/Component.hpp"
#include "engine/ObjectRef.hpp"

namespace gq {

class CompletionNote : public Component {
public:
    ObjectRef message;   // the panel's message text
    ObjectRef ribbon;    // image shown only when the theme is finished
    ObjectRef panel;     // the panel whose background alpha the ribbon follows
    float lastFontSize = 52;  // the theme's closing words are longer than the usual message

    // The closing words for finishing `theme`; empty when `level` is not the theme's last.
    static std::string ThemeDoneText(int theme, int level);

    void Start() override;
    void Update() override;
    void Load(FieldReader& f) override;
};

}  // namespace gq
