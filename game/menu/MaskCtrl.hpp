#pragma once
// The level intro panel of the menu: the chosen theme's title and description, a fade in from
// the colours it was laid out with, and a start button that rocks every two seconds. While it
// is shown it lies over the menu and, with its `blocker` (a screen-wide button laid out just
// before the panel), takes every press, so no second theme can be chosen behind it. A press on
// its close button, or outside the panel on the blocker, closes it and leaves the menu as it
// was; choosing a theme again opens it afresh with that theme's texts.
#include <string>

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
    ObjectRef closeBtn;     // image: the close button, faded in with the panel (optional)

    void Start() override;
    void Update() override;
    void Load(FieldReader& f) override;
    // The start press: through the intro's ad controller, or straight into the theme.
    void ShowAds();
    // The close press (the close button, or a press outside the panel).
    void ClickCloseBtn();

private:
    void ApplyColors();
    void FillTexts(int theme);
    int shownTheme_ = -1;            // the theme whose texts the panel shows
    float laidOutPanelAlpha_ = 0;    // alphas the panel was laid out with, to fade from again
    float laidOutTextAlpha_ = 0;
    std::string laidOutStartSprite_; // the start button's own picture, for themes other than 0
};

}  // namespace gq
