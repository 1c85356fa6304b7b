// A theme picture as the tools see it: every object of a scene fragment flattened to world
// space, in the order the game enumerates them, plus the play rules the pictures must meet.
#pragma once

#include <string>
#include <vector>

namespace gq {

// Screen and camera facts of a play scene, in screen pixels with y up from the bottom edge.
struct ScreenRect {
  float x0, y0, x1, y1;
};

struct PlayRules {
  static constexpr float kScreenW = 1080.f;      // pixels
  static constexpr float kScreenH = 1920.f;      // pixels
  static constexpr float kItemBarTop = 600.f;    // pixels: presses below pan nothing and the item bar covers it
  static constexpr float kZoomMin = 6.f;         // orthographic size, closest
  static constexpr float kZoomMax = 10.f;        // orthographic size, widest
  static constexpr float kZoomOpening = kZoomMax;  // orthographic size every level opens with
  static constexpr float kWideShift = 2.f;       // levels 1 and 2 move the doubled rectangle left by this
  // On-screen buttons of the play scene (home, hint with its count, settings) and the level
  // label between them, kept clear of finds: presses there never reach the picture.
  static const std::vector<std::pair<std::string, ScreenRect>>& Buttons();
};

struct PictureObject {
  std::string name;
  std::string tag;
  std::string path;        // object names from the root, joined by '/'
  std::string topGroup;    // name of the top-level object it sits under (itself when top-level)
  bool active = true;      // own flag and every parent's
  float x = 0, y = 0;      // world position
  float rotation = 0;      // world degrees, counter-clockwise
  float sx = 1, sy = 1;    // world scale
  // SpriteRenderer
  bool hasSprite = false;
  std::string sprite;      // resource path without extension
  int order = 0;
  float ppu = 100;
  float alpha = 1;
  float tint = 1;          // darkest of the colour's red, green and blue
  std::string place;       // the recipe place the generator put it in ("" when not told)
  // BoxHitArea
  bool hasHit = false;
  float hitW = 0, hitH = 0, hitOx = 0, hitOy = 0;  // local units; size 0 means "the sprite's size"
  // HiddenItem
  bool hasHiddenItem = false;
  int id = -1;
  bool namePanelTemplate = false;  // namePanelPrefab is {"template": "NamePanel"}
  // RectTransform
  bool hasRect = false;
  float rectW = 0, rectH = 0;
  int index = 0;           // enumeration order, depth first
};

struct Picture {
  std::vector<PictureObject> objects;
  std::vector<std::string> errors;  // format problems met while reading
};

// Reads a scene file (or fragment) under sceneDir, following includes.
Picture ReadPicture(const std::string& sceneDir, const std::string& file);

}  // namespace gq
