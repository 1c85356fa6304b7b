// Draws a theme picture (or a part of it) the way the game shows it at a given level: sprites by
// drawing order, ties in enumeration order; hidden objects of unlisted ids and, past level 0,
// the clouds are left out, as level setup switches them off.
#pragma once

#include <map>
#include <set>
#include <string>

#include "Image.hpp"
#include "PictureModel.hpp"

namespace gq {

class SpriteCache {
 public:
  explicit SpriteCache(std::string assetDir) : dir_(std::move(assetDir)) {}
  // The sprite's picture; nullptr when the file is missing or unreadable.
  const Image* Get(const std::string& spritePath);

 private:
  std::string dir_;
  std::map<std::string, Image> images_;
  std::set<std::string> missing_;
};

struct WorldView {
  float x0, y0, x1, y1;  // world rectangle to draw
  float pxPerUnit;       // output pixels per world unit
};

// level < 0 draws every object regardless of level.
Image RenderPicture(const Picture& pic, SpriteCache& sprites, const WorldView& view, int level,
                    const std::set<int>& levelIds, int supersample = 2);

// Object's world size (unrotated), from its sprite's pixel size.
bool SpriteWorldSize(const PictureObject& o, SpriteCache& sprites, float& w, float& h);

}  // namespace gq
