#pragma once
// The motion shared by the panels that slide in from above the screen (settings, free
// magnifier). The first drop after a scene loads overshoots below the middle of the screen,
// bounces back up past it and settles; later drops go straight down. A close sends the panel
// up until it is well above the top edge. The mask behind the panel shows while it drops.
//
// A request always wins over the motion under way: a close while the panel is still dropping
// ends the drop and sends it up, and a drop while it is still rising ends the rise and brings
// it down, so the panel always ends shown at rest or hidden above the screen.
//
// The panels lie on the interface canvas, which the main camera sees as a plane in front of
// the picture: a world unit there is the camera's pixels per unit (96 at the widest zoom), and
// the panel's screen y is where its pivot shows, in pixels from the bottom edge.
#include <cstdint>

#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/ObjectRef.hpp"

namespace gq {

class DropDownPanel : public Component {
public:
    float dropSpeed = 50;         // speed along the panel's vertical axis, world units per second
    std::int32_t dropDnowStep = 0;  // phase of the drop: 0 falling past the middle, 1 bouncing up, 2 settling
    bool isDrop = false;          // a drop is under way
    ObjectRef settingMask;        // the mask behind the panel
    bool isShow = false;          // the panel is out (set by every drop step, cleared when a rise ends)
    bool isRise = false;          // a rise is under way

    // The driver: one drop step while dropping, then one rise step while rising.
    void Update() override;
    void StartDropPanel();
    void ClickCloseBtn();

    void ShowSettingPanel();  // one drop step
    void HideSettingPanel();  // one rise step

    // The panel's reference point on the screen: pixels from the bottom edge.
    float ScreenY() const;

protected:
    void LoadMotion(FieldReader& f);

private:
    // Moves the panel along its vertical axis by `worldUnits` (negative: down).
    void MoveUp(float worldUnits);
    // The panel's pivot onto the middle of the screen, where the canvas lies.
    void PutAtRest();
    void ShowMask(bool on);
    float PixelsPerWorldUnit() const;
};

}  // namespace gq
