// Checks that a theme picture can be played at every level of its theme: five findable hidden
// objects per listed item, each inside the level's searchable rectangle, with its whole hit area
// brought above the item bar and clear of the buttons by panning alone at the zoom the level opens
// with, not under another hidden object's hit area, no more than a fifth hidden by what is drawn
// above it, big enough, upright enough and drawn in its own colours.
//
// With the picture model it also checks that every piece is where it belongs: in a place of the
// recipe of a kind its catalogue entry allows, resting on its surface or hanging from its line,
// sized for how far back it stands, and drawn in front of what stands behind it.
#pragma once

#include <string>
#include <vector>

#include "common/Catalogue.hpp"
#include "common/PictureModel.hpp"
#include "common/PictureRender.hpp"
#include "common/PlaceModel.hpp"

namespace gq {

struct Box2 {
  float x0, y0, x1, y1;  // world units
};

struct ThemeReport {
  std::vector<std::string> errors;  // one line each, naming the object
  std::vector<std::string> notes;   // per-level summaries
};

// Searchable rectangle of a level, from the search area's centre and size.
Box2 SearchRect(float cx, float cy, float w, float h, int level);
// World box of an object's hit area (the box around its turned corners).
Box2 HitBox(const PictureObject& o, SpriteCache& sprites);
// The play scene's camera: the orthographic size a level opens with and the pinch limits.
struct CameraSetup {
  float opening = PlayRules::kZoomMax;
  float zoomMin = PlayRules::kZoomMin;
  float zoomMax = PlayRules::kZoomMax;
  bool fromScene = false;  // read from a play scene rather than the defaults
};
// Reads the main camera of a play scene file; a missing file or camera keeps the defaults and
// leaves `fromScene` false.
CameraSetup ReadCameraSetup(const std::string& playScenePath);

// Whether a world box can be brought fully into the open part of the screen (above the item bar,
// clear of the buttons) at orthographic size `size` by some camera position the clamp allows in
// `rect`.
bool Reachable(const Box2& box, const Box2& rect, float size);

// What belongs where: the catalogue of items and props and the theme recipe's places.
struct PictureModel {
  const PlaceCatalogue* catalogue = nullptr;
  const ThemePlaces* places = nullptr;
};

ThemeReport ValidateTheme(const ThemeInfo& theme, const Picture& pic, SpriteCache& sprites,
                          const CameraSetup& camera = {}, const PictureModel* model = nullptr);
// Writes one sheet: the picture as at each level, its hidden objects outlined.
bool WriteContactSheet(const ThemeInfo& theme, const Picture& pic, SpriteCache& sprites, const std::string& path);

}  // namespace gq
