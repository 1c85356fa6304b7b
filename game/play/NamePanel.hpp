#pragma once
// The label that floats above a found object: the item's name picture (its own sprite) and
// the find number (the sprite of textObj). It fades in, holds, and fades out; a newer find
// sends it straight to fading out.
#include <string>

#include "engine/Component.hpp"
#include "engine/ObjectRef.hpp"

namespace gq {

class NamePanel final : public Component {
public:
    std::string text;   // the find number, "1" to "5", given by the hidden object
    ObjectRef textObj;  // child whose sprite shows the find number

    static constexpr float kFadeStep = 0.05f;     // alpha per step, both ways
    static constexpr float kFadeInWait = 0.01f;   // seconds between fade-in steps
    static constexpr float kFadeOutWait = 0.02f;  // seconds between fade-out steps
    static constexpr float kHold = 1.5f;          // seconds at full opacity

    // Starts the show sequence FadeInFadeOut (fade in, hold, fade out).
    void Show();
    // Fades the label out now, whatever it was doing.
    void HidePanel();
    // Sets the find number at the right end of the name picture, so a long name is not
    // covered by it. Leaves it where the template put it while the name has no picture.
    void FitNumberToName();
    // Moves the label, name and number, just enough to lie inside the screen as the main camera
    // shows it now (a label over an object at the picture's edge would run off it).
    void KeepOnScreen();

    void Load(FieldReader& f) override;
};

}  // namespace gq
