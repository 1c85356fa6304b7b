#pragma once
// The continue button of the level-complete panel: it rocks every two seconds, and its press
// starts the panel's fade-out and hands over to the level-up ad controller, which goes on to
// the next level.
#include "engine/Component.hpp"
#include "engine/ObjectRef.hpp"

namespace gq {

class LevelPanel;

class LevelBtn : public Component {
public:
    float count = 1;        // seconds since the last shake
    float interval = 2;     // seconds between shakes
    ObjectRef levelPanel;   // the object of the LevelPanel this button belongs to; set by the panel's start
    ObjectRef levelUpItem;  // the object carrying the level-up rewarded-interstitial controller

    void Update() override;
    void Load(FieldReader& f) override;
    void ShowAds();
    LevelPanel* Panel() const;
};

}  // namespace gq
