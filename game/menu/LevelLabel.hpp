#pragma once
// The play scene's line saying which level of the theme this is ("Level 2 of 3"), filled once
// the camera has read the stored level.
#include "engine/Component.hpp"

namespace gq {

class LevelLabel : public Component {
public:
    void Start() override;
};

}  // namespace gq
