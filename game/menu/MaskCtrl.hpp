#pragma once
// The level intro panel of the menu: the chosen theme's title and description, a fade in from
// the colours it was laid out with, and a start button that rocks every two seconds. While it
// is shown it lies over the menu and, with its `blocker` (a screen-wide button bound to
// nothing, laid out just before the panel), takes every press, so no second theme can be
// chosen behind it.
#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/ObjectRef.hpp"

namespace gq {

class MaskCtrl : public Component {
public:
    ObjectRef title;        // text: the theme's title
    ObjectRef desc;         // text: the theme's description
    ObjectRef startBtn;     // image: the start button; its press runs ShowAds
    bool isShowPanel = false;  // the fade-in is running; set by the theme button
    Color panelColor;       // working colour of the background and the start button, taken at start
    Color textColor;        // working colour of both texts, taken at start
    ObjectRef StartBtnAds;  // the object carrying the intro's rewarded-interstitial controller
    float count = 1;        // seconds since the last shake
    float interval = 2;     // seconds between shakes
    float opacity = 0;      // fade speed, alpha per second; 1.5 from the start step
    ObjectRef blocker;      // screen-wide shield under the panel, switched on with it (optional)

    void Start() override;
    void Update() override;
    void Load(FieldReader& f) override;
    // The start press: through the intro's ad controller, or straight into the theme.
    void ShowAds();

private:
    void ApplyColors();
};

}  // namespace gq
