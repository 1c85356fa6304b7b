#pragma once
// The play scene's way back to the menu; progress of the level in play stays stored.
#include "engine/Component.hpp"

namespace gq {

class HomeBtn : public Component {
public:
    void ClickHomeBtn();
};

}  // namespace gq
