#pragma once
// Probe of the pointer while the primary button is held: logs when a hidden object lies
// under it in the upper part of the screen (the item bar's 600 pixels do not count).
#include "engine/Component.hpp"

namespace gq {

class FindingItemCtrl final : public Component {
public:
    bool isMoving = false;  // the pointer was at or above 600 screen pixels on the last held frame

    static constexpr float kBarHeight = 600;     // screen pixels from the bottom edge
    static constexpr float kRayDistance = 100;   // world units

    void Update() override;
};

}  // namespace gq
