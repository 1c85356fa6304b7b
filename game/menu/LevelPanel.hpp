#pragma once
// The level-complete panel of a play scene: it fades in when the last item is found, offers
// the continue button, and fades out and switches itself off once continue is pressed. It is
// laid out inactive: isShowPanel starts true, so an active panel would fade in at once.
#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/ObjectRef.hpp"

namespace gq {

class LevelPanel : public Component {
public:
    ObjectRef text;            // text: the panel's message, shown as laid out
    ObjectRef btn;             // the continue button (image + LevelBtn)
    float opacity = 0;         // fade speed, alpha per second; 1.5 from the start step
    Color panelColor;          // working colour of the background and the button, taken at start
    Color textColor;           // working colour of the message, taken at start
    bool isShowPanel = true;   // the fade-in is running; set again by level completion
    bool isHidePanel = false;  // the fade-out is running; set by the continue press

    void Start() override;
    void Update() override;
    void Load(FieldReader& f) override;

private:
    void ApplyColors();
    float BackgroundAlpha() const;
};

}  // namespace gq
