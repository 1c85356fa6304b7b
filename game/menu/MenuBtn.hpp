#pragma once
// One theme button of the menu. An unlocked theme's button chooses the theme and brings up
// the level intro panel; a locked one, and the coming-soon button, ignore presses (a
// CardFeedback beside it, if any, shows the player why).
#include "engine/Component.hpp"
#include "engine/ObjectRef.hpp"

namespace gq {

class MenuBtn : public Component {
public:
    int index = 0;         // the theme 0..6 the button stands for
    ObjectRef mask;        // the level intro panel (carries MaskCtrl)
    bool isEnable = true;  // the button may react to a press

    // Starts decoding the open theme's picture while the menu loads (Start shows it).
    void Awake() override;
    void Start() override;
    void Load(FieldReader& f) override;
    void ClickMenuBtn();

private:
    // A theme's pictures have been asked for in this visit of the menu (by any of its buttons).
    static inline bool themePicturesAsked_ = false;
};

}  // namespace gq
