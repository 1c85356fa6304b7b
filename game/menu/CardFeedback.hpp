#pragma once
// The answer to a press on a theme card that cannot be played: the card shakes and a short
// line on it says why ("Finish Oceana first", or that more themes are coming). It changes no
// state of the game; the button itself still ignores the press.
#include <string>

#include "engine/Component.hpp"
#include "engine/ObjectRef.hpp"

namespace gq {

class CardFeedback : public Component {
public:
    ObjectRef toast;        // the shared message: an image with a text child, moved over the card
    float showTime = 1.6f;  // seconds the message stays fully shown
    float fadeTime = 0.4f;  // seconds it then takes to fade out
    float lineDrop = 100;   // canvas units the message sits below the card's middle

    // What the line says for the card of `theme`; a theme past the catalogue is the coming one.
    static std::string Reason(int theme);
    // The press on a card that is locked or not enabled.
    void Refuse();
    void Load(FieldReader& f) override;
};

}  // namespace gq
