#pragma once
// Names the theme a play scene belongs to. The menu sets the theme before it loads the scene;
// a play scene opened straight from the command line has had no menu, so the first object of
// the scene puts the theme in place on waking, before the camera and the level controller
// read it.
#include "engine/Component.hpp"

namespace gq {

class ThemeScene : public Component {
public:
    int theme = 0;  // theme index 0..6 of this play scene (its build index minus 1)

    void Awake() override;
    void Load(FieldReader& f) override;
};

}  // namespace gq
