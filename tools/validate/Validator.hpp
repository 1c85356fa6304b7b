// Checks that a theme picture can be played at every level of its theme: five findable hidden
// objects per listed item, each inside the level's searchable rectangle, reachable above the item
// bar and clear of the buttons at some allowed zoom and camera position, not under another hidden
// object's hit area and not mostly hidden by what is drawn above it.
#pragma once

#include <string>
#include <vector>

#include "common/Catalogue.hpp"
#include "common/PictureModel.hpp"
#include "common/PictureRender.hpp"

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
// Whether a world box can be brought fully into the open part of the screen at some orthographic
// size between the zoom limits and some camera position the clamp allows in `rect`.
bool Reachable(const Box2& box, const Box2& rect);

ThemeReport ValidateTheme(const ThemeInfo& theme, const Picture& pic, SpriteCache& sprites);
// Writes one sheet: the picture as at each level, its hidden objects outlined.
bool WriteContactSheet(const ThemeInfo& theme, const Picture& pic, SpriteCache& sprites, const std::string& path);

}  // namespace gq
