#pragma once
// What the page shows, as JSON, for the browser test and for a developer at the console
// (`Module.gqProbe()`): the scene, theme and level, what can be pressed and where on the
// canvas (CSS pixels from its top left), the camera, and the level's finds. It reads the game
// and changes nothing.
#include <string>

namespace gq {

class World;
class WebPlatform;
struct FrameStats;

std::string ProbeJson(const World& world, const WebPlatform& platform, const FrameStats& stats);

}  // namespace gq
