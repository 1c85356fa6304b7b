/*
 * Turns a flattened picture into pixels: RenderPicture picks the objects visible at a level, sorts
 * them, and draws their sprites through a SpriteCache onto one canvas. The cache loads a sprite on
 * first use and keeps it, so sharing one across renders saves repeated decoding.
 */
#include "PictureRender.hpp"

#include <algorithm>
#include <cmath>

namespace gq {

// Failed loads are remembered too, so a missing file is tried once. Returned pointers stay valid
// as more sprites load, because std::map does not move its elements.
const Image* SpriteCache::Get(const std::string& spritePath) {
  auto it = images_.find(spritePath);
  if (it != images_.end()) return &it->second;
  if (missing_.count(spritePath)) return nullptr;
  Image img;
  if (!LoadPng(dir_ + "/" + spritePath + ".png", img)) {
    missing_.insert(spritePath);
    return nullptr;
  }
  return &(images_[spritePath] = std::move(img));
}

// A 256-pixel side at 100 pixels per unit and scale 0.5 measures 1.28 units. On false, w and h are
// left untouched.
bool SpriteWorldSize(const PictureObject& o, SpriteCache& sprites, float& w, float& h) {
  const Image* img = o.hasSprite ? sprites.Get(o.sprite) : nullptr;
  if (!img || o.ppu <= 0) return false;
  w = img->w / o.ppu * std::fabs(o.sx);
  h = img->h / o.ppu * std::fabs(o.sy);
  return true;
}

Image RenderPicture(const Picture& pic, SpriteCache& sprites, const WorldView& view, int level,
                    const std::set<int>& levelIds, int supersample) {
  int ss = std::max(1, supersample);
  // Everything is drawn ss times larger and averaged down at the end, which smooths edges.
  float k = view.pxPerUnit * ss;
  int w = static_cast<int>(std::lround((view.x1 - view.x0) * k)), h = static_cast<int>(std::lround((view.y1 - view.y0) * k));
  Image canvas = Image::Make(w, h, {0, 0, 0, 1});
  std::vector<const PictureObject*> draw;
  for (const PictureObject& o : pic.objects) {
    if (!o.hasSprite || !o.active) continue;
    if (level >= 0 && o.hasHiddenItem && !levelIds.count(o.id)) continue;
    if (level > 0 && (o.topGroup == "Clouds")) continue;
    draw.push_back(&o);
  }
  // The sort must be stable: objects of equal order keep their list order, and the later one
  // covers the earlier.
  std::stable_sort(draw.begin(), draw.end(), [](const PictureObject* a, const PictureObject* b) { return a->order < b->order; });
  for (const PictureObject* o : draw) {
    const Image* img = sprites.Get(o->sprite);
    if (!img) continue;
    float s = k / o->ppu;
    // World y points up and image y down, hence the subtraction from the view's top edge.
    DrawImage(canvas, *img, (o->x - view.x0) * k, (view.y1 - o->y) * k, s * o->sx, s * o->sy, o->rotation, o->alpha);
  }
  return ss > 1 ? Downsample(canvas, ss) : canvas;
}

}  // namespace gq
