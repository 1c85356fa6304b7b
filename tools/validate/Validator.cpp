/*
 * Checks a theme's picture against the rules of play and draws a sheet of its levels.
 * ValidateTheme first inspects the scene as a whole, then gathers the hidden objects, then tests
 * them level by level, appending text to one report instead of stopping at the first fault. The
 * geometry rests on two views of an object: world boxes for cheap tests, and sampled opaque pixels
 * for what really covers what. Reachability turns screen space into limits on the camera centre.
 * The place checks run only when a model is given, and CheckPlaces must come before
 * CheckDrawingOrder because it supplies the depths.
 */
#include "Validator.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

namespace gq {

namespace {

constexpr float kDeg = 3.14159265f / 180.f;
constexpr float kMinHiddenSide = 0.8f;   // world units: about 77 screen pixels at the opening zoom
constexpr float kMaxHiddenTurn = 20.f;   // degrees

// When `discrete` is set, lo is greater than hi and the two are separate positions, not the ends
// of a range.
struct Interval {
  float lo, hi;
  bool discrete;  // view wider than the rectangle: the clamp leaves only the two limits
};

// Camera centres the clamp allows along one axis, for a view of half extent `half`.
Interval CameraRange(float minV, float maxV, float half) {
  // The view edge may not pass the rectangle edge, so each limit moves inwards by half a view. For
  // a rectangle from -10 to 10, a half extent of 6 gives centres -4 to 4; a half extent of 12
  // gives 2 and -2, which have crossed, so only those two values are kept.
  float lo = minV + half, hi = maxV - half;
  return lo <= hi ? Interval{lo, hi, false} : Interval{lo, hi, true};
}

// Tells whether some permitted camera centre lies in need0..need1. Crossed needs mean the box is
// larger than the opening, so no centre will do. In the discrete case one of the two limits must
// itself fall in the needed span, as nothing between them can be used.
bool Meets(const Interval& cam, float need0, float need1) {
  if (need0 > need1) return false;
  if (!cam.discrete) return std::max(cam.lo, need0) <= std::min(cam.hi, need1);
  return (cam.lo >= need0 && cam.lo <= need1) || (cam.hi >= need0 && cam.hi <= need1);
}

// Open parts of the screen: the area above the item bar, split where the buttons stand. Every box
// that avoids the buttons fits in one of these rectangles, since all of them rest on the bar line.
std::vector<ScreenRect> OpenRects() {
  // Button sides and screen sides are the only x positions where the free height can change, so
  // spans between them are enough to describe the open area.
  std::vector<float> xs = {0, PlayRules::kScreenW};
  for (const auto& [name, r] : PlayRules::Buttons()) {
    xs.push_back(r.x0);
    xs.push_back(r.x1);
  }
  std::sort(xs.begin(), xs.end());
  std::vector<ScreenRect> out;
  for (size_t i = 0; i < xs.size(); ++i) {
    // Pairs that are not neighbours matter too: a wide box may fit below several buttons although
    // it fits in no single narrow span.
    for (size_t j = i + 1; j < xs.size(); ++j) {
      if (xs[j] <= xs[i]) continue;
      float top = PlayRules::kScreenH;
      // The lowest button over the span sets its ceiling. The comparisons are strict, so a button
      // that only touches the side of the span does not lower it.
      for (const auto& [name, r] : PlayRules::Buttons())
        if (r.x0 < xs[j] && xs[i] < r.x1) top = std::min(top, r.y0);
      if (top > PlayRules::kItemBarTop) out.push_back({xs[i], PlayRules::kItemBarTop, xs[j], top});
    }
  }
  return out;
}

// The tolerance lets a box that shares an edge with its container count as inside despite
// rounding.
bool Inside(const Box2& in, const Box2& out, float eps = 1e-3f) {
  return in.x0 >= out.x0 - eps && in.x1 <= out.x1 + eps && in.y0 >= out.y0 - eps && in.y1 <= out.y1 + eps;
}

// Boxes that merely touch along an edge do not overlap.
bool Overlap(const Box2& a, const Box2& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

// Whether the object's sprite has an opaque pixel at a world point.
bool Covers(const PictureObject& o, const Image& img, float wx, float wy) {
  // Undoes the object's placement in reverse order: move to its centre, turn back by the negative
  // angle, then divide by the scale. OpaqueSamples applies the same steps forwards, so the two
  // must be changed together.
  float c = std::cos(-o.rotation * kDeg), s = std::sin(-o.rotation * kDeg);
  float dx = wx - o.x, dy = wy - o.y;
  float lx = (dx * c - dy * s) / o.sx, ly = (dx * s + dy * c) / o.sy;
  // Rounding down matters just outside the left or top edge: -0.3 becomes -1, while a plain cast
  // would give 0 and read the first column. Image rows run downwards and world y runs upwards,
  // hence the reversed sign for iy.
  int ix = static_cast<int>(std::floor(lx * o.ppu + img.w * 0.5f));
  int iy = static_cast<int>(std::floor(img.h * 0.5f - ly * o.ppu));
  return img.AlphaAt(ix, iy) > 0.5f;
}

// World positions of opaque pixels on a 16 by 16 grid over the sprite, so at most 256 points. A
// mostly transparent sprite gives fewer, and one with no opaque sample gives an empty list.
std::vector<std::pair<float, float>> OpaqueSamples(const PictureObject& o, const Image& img) {
  std::vector<std::pair<float, float>> pts;
  float c = std::cos(o.rotation * kDeg), s = std::sin(o.rotation * kDeg);
  for (int j = 0; j < 16; ++j) {
    for (int i = 0; i < 16; ++i) {
      // Picks the middle of each grid cell: a width of 64 gives columns 2, 6, up to 62. The factor
      // stays below 32/32, so the index never reaches the width. Images under 16 pixels wide or
      // high repeat some pixels.
      int ix = (i * 2 + 1) * img.w / 32, iy = (j * 2 + 1) * img.h / 32;
      if (img.At(ix, iy)[3] < 0.5f) continue;
      // The half pixel aims at the pixel's centre, so that Covers maps the point back into the
      // same pixel and not onto its border.
      float lx = (ix + 0.5f - img.w * 0.5f) / o.ppu * o.sx, ly = (img.h * 0.5f - iy - 0.5f) / o.ppu * o.sy;
      pts.emplace_back(o.x + lx * c - ly * s, o.y + lx * s + ly * c);
    }
  }
  return pts;
}

// Upright world box around the turned sprite. Each half extent adds the shares of both sides: a 2
// by 1 sprite turned by 90 degrees gets half extents 0.5 and 1.
Box2 SpriteBox(const PictureObject& o, SpriteCache& sprites) {
  float w = 0, h = 0;
  SpriteWorldSize(o, sprites, w, h);
  float c = std::fabs(std::cos(o.rotation * kDeg)), s = std::fabs(std::sin(o.rotation * kDeg));
  float ex = c * w * 0.5f + s * h * 0.5f, ey = s * w * 0.5f + c * h * 0.5f;
  return {o.x - ex, o.y - ey, o.x + ex, o.y + ey};
}

// Whether an object is shown at a level: hidden objects only when their item is listed in `ids`,
// and the Clouds group only at level 0.
bool ActiveAt(const PictureObject& o, int level, const std::set<int>& ids) {
  if (!o.active) return false;
  if (o.hasHiddenItem && !ids.count(o.id)) return false;
  if (level > 0 && o.topGroup == "Clouds") return false;
  return true;
}

std::string Fmt(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", v);
  return b;
}

// Where every piece of the picture stands, checked against the picture model. Returns the depth
// of each piece that keeps a drawing order (by object index).
std::map<int, float> CheckPlaces(const Picture& pic, SpriteCache& sprites, const PictureModel& model,
                                 const std::function<void(const std::string&)>& err) {
  std::map<int, float> depth;
  const ThemePlaces& places = *model.places;
  for (const PictureObject& o : pic.objects) {
    if (!o.hasSprite || o.name == "backdrop") continue;
    bool painted = false;
    const PlaceInfo* info = model.catalogue->ForSprite(o.sprite, &painted);
    if (painted) {
      const std::string prefix = "struct_";
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // The rest of the name after struct_ is the key into the recipe's structures.
      const Structure* s = o.name.rfind(prefix, 0) == 0 ? places.FindStructure(o.name.substr(prefix.size())) : nullptr;
      if (!s) {
        err(o.name + ": painted picture " + o.sprite + " is no structure of the recipe");
        continue;
      }
      // A flat structure gets no depth and so takes no part in the drawing order check.
      if (!s->Flat()) depth[o.index] = s->base;
      continue;
    }
    if (!info) {
      err(o.name + ": " + o.sprite + " has no kind of place in props.json or items.json");
      continue;
    }
    float w = 0, h = 0;
    if (!SpriteWorldSize(o, sprites, w, h)) continue;
    // A decoration's turn is its motion's business (a spin, a rock, a comet's slant): where it sits is checked.
    Shape shape{o.x, o.y, o.tag == "decor" ? 0.f : o.rotation, w, h};
    Fit fit;
    // A piece that names its place is judged against that place alone; a fit elsewhere does not
    // rescue it.
    if (!o.place.empty()) {
      const Place* p = places.Find(o.place);
      if (!p) {
        err(o.name + ": names no place of the recipe (" + o.place + ")");
        continue;
      }
      if (!info->Allows(p->kind)) {
        err(o.name + ": out of place, belongs in " + info->KindsText() + ", not in " + KindName(p->kind) + " place " + p->name);
        continue;
      }
      fit = FitPlace(*p, places.perspective, shape, info->size);
    } else {
      // Told by the nearest miss: a place it stands in but does not fit, before one it is not in.
      std::string near, far;
      // Without a named place, the first allowed place that fits is accepted and its depth is
      // used, so the recipe's order decides between several fits.
      for (const Place& p : places.places) {
        if (!info->Allows(p.kind)) continue;
        fit = FitPlace(p, places.perspective, shape, info->size);
        if (fit.ok) break;
        // The kind of miss is read from the wording of FitPlace's reason. Rewording those messages
        // changes which reason is reported here, though not whether the piece fails.
        bool elsewhere = fit.why.find(" outside ") != std::string::npos || fit.why.find(" off the ") != std::string::npos ||
                         fit.why.find("reaches out") != std::string::npos || fit.why.find("does not") == 0;
        std::string& slot = elsewhere ? far : near;
        // Only the first reason of each sort is kept, so the report follows the recipe's order.
        if (slot.empty()) slot = fit.why;
      }
      if (!fit.ok) fit.why = !near.empty() ? near : !far.empty() ? far : "the recipe has no place of that kind";
    }
    if (!fit.ok) {
      err(o.name + ": out of place, belongs in " + info->KindsText() + " (" + fit.why + ")");
      continue;
    }
    // Decorations are checked for place but left out of the depth map, so their drawing order is
    // not compared.
    if (fit.hasDepth && o.tag != "decor") depth[o.index] = fit.depth;
  }
  return depth;
}

// Of two overlapping pieces that stand somewhere, the one drawn later must not stand further back.
void CheckDrawingOrder(const Picture& pic, SpriteCache& sprites, const std::map<int, float>& depth,
                       const std::function<void(const std::string&)>& err) {
  // The pointers refer to the picture's objects and the sprite cache's images, so both must
  // outlive the list.
  struct Standing {
    const PictureObject* o;
    const Image* img;
    Box2 box;
    float depth;
    std::vector<std::pair<float, float>> pts;
  };
  std::vector<Standing> list;
  for (const auto& [index, d] : depth) {
    // The map key is used as a position in pic.objects, so an object's `index` must equal its
    // place in that list.
    const PictureObject& o = pic.objects[static_cast<size_t>(index)];
    const Image* img = sprites.Get(o.sprite);
    if (!img) continue;
    list.push_back({&o, img, SpriteBox(o, sprites), d, {}});
  }
  // Sampling once per piece here avoids repeating it for each pair below.
  for (Standing& s : list) s.pts = OpaqueSamples(*s.o, *s.img);
  // Equal orders fall back to list position: the later object is drawn on top.
  auto drawnAfter = [](const PictureObject* a, const PictureObject* b) {
    return a->order != b->order ? a->order > b->order : a->index > b->index;
  };
  for (size_t i = 0; i < list.size(); ++i) {
    for (size_t k = i + 1; k < list.size(); ++k) {
      const Standing* a = &list[i];
      const Standing* b = &list[k];
      if (!Overlap(a->box, b->box)) continue;
      // Only the local pointers are exchanged; the list keeps its order for the following pairs.
      if (drawnAfter(b->o, a->o)) std::swap(a, b);  // a is drawn over b
      // A greater depth means further back. The piece on top is at fault only when it is deeper by
      // more than the slack, so near ties pass.
      if (a->depth <= b->depth + PlaceRules::kDepthSlack) continue;
      // Only pixels that really overlap count: measure on the smaller of the two.
      const Standing* small = a->pts.size() <= b->pts.size() ? a : b;
      const Standing* other = small == a ? b : a;
      size_t hit = 0;
      for (const auto& [x, y] : small->pts) hit += Covers(*other->o, *other->img, x, y);
      // A few stray pixels are tolerated: at least 3 samples must be covered, or a twenty-fifth of
      // them if that is more. With 256 samples the limit is 10; with 50 it is 3.
      if (hit >= std::max<size_t>(3, small->pts.size() / 25))
        err(a->o->name + ": stands behind " + b->o->name + " but is drawn over it");
    }
  }
}

}  // namespace

// From level 1 on, the rectangle doubles in width and the given cx is ignored. The new centre must
// be taken before w is doubled: for w = 20 it is 10 less kWideShift, giving a span from -10 to 30,
// less the shift.
Box2 SearchRect(float cx, float cy, float w, float h, int level) {
  if (level >= 1) {
    cx = w * 0.5f - PlayRules::kWideShift;
    w *= 2;
  }
  return {cx - w * 0.5f, cy - h * 0.5f, cx + w * 0.5f, cy + h * 0.5f};
}

Box2 HitBox(const PictureObject& o, SpriteCache& sprites) {
  float w = o.hitW, h = o.hitH;
  // Without a usable size of its own the hit area takes the size of the picture. With no picture
  // either, the box shrinks to a point.
  if (w <= 0 || h <= 0) {
    const Image* img = o.hasSprite ? sprites.Get(o.sprite) : nullptr;
    w = img ? img->w / o.ppu : 0;
    h = img ? img->h / o.ppu : 0;
  }
  // Mirrored objects have a negative scale: sizes need the absolute value, but the offset below
  // keeps the sign so that it flips to the other side with the sprite.
  w *= std::fabs(o.sx);
  h *= std::fabs(o.sy);
  float c = std::cos(o.rotation * kDeg), s = std::sin(o.rotation * kDeg);
  float ox = o.hitOx * o.sx, oy = o.hitOy * o.sy;
  // The offset belongs to the object, so it turns with the object before being added to its
  // position.
  float cx = o.x + ox * c - oy * s, cy = o.y + ox * s + oy * c;
  float ex = std::fabs(c) * w * 0.5f + std::fabs(s) * h * 0.5f, ey = std::fabs(s) * w * 0.5f + std::fabs(c) * h * 0.5f;
  return {cx - ex, cy - ey, cx + ex, cy + ey};
}

CameraSetup ReadCameraSetup(const std::string& playScenePath) {
  CameraSetup cam;
  std::ifstream in(playScenePath);
  if (!in) return cam;
  nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  // Parsing runs without exceptions, so broken JSON arrives as a discarded value and leaves the
  // defaults in place, just like a file that cannot be opened.
  if (j.is_discarded() || !j.contains("objects") || !j["objects"].is_array()) return cam;
  for (const nlohmann::json& o : j["objects"]) {
    if (!o.is_object() || o.value("tag", std::string()) != "MainCamera" || !o.contains("components")) continue;
    for (const nlohmann::json& c : o["components"]) {
      std::string type = c.value("type", std::string());
      if (type == "Camera") {
        // A missing field keeps the value already held. The camera still counts as read from the
        // scene once a Camera component is found.
        cam.opening = c.value("orthographicSize", cam.opening);
        cam.fromScene = true;
      } else if (type == "PanZoom") {
        cam.zoomMin = c.value("zoomOutMin", cam.zoomMin);
        cam.zoomMax = c.value("zoomOutMax", cam.zoomMax);
      }
    }
  }
  return cam;
}

bool Reachable(const Box2& box, const Box2& rect, float size) {
  // Built on the first call and then reused, which works because the buttons and screen measures
  // do not depend on the arguments.
  static const std::vector<ScreenRect> open = OpenRects();
  const float aspect = PlayRules::kScreenW / PlayRules::kScreenH;
  const float k = PlayRules::kScreenH / (2 * size);  // screen pixels per world unit
  const float hx = PlayRules::kScreenW * 0.5f, hy = PlayRules::kScreenH * 0.5f;
  // The orthographic size is half the view's height, so it serves directly as the vertical half
  // extent and times the aspect as the horizontal one.
  Interval cx = CameraRange(rect.x0, rect.x1, size * aspect), cy = CameraRange(rect.y0, rect.y1, size);
  for (const ScreenRect& r : open) {
    // A world x appears at hx + (x - centre) * k. Solving for the centre that puts both box sides
    // within r gives the needed span. With k = 100, hx = 500, an opening from 0 to 400 and a box
    // from 2 to 3, the centre must lie in 4..7. Both axes have to succeed for the same opening.
    if (Meets(cx, box.x1 - (r.x1 - hx) / k, box.x0 - (r.x0 - hx) / k) &&
        Meets(cy, box.y1 - (r.y1 - hy) / k, box.y0 - (r.y0 - hy) / k))
      return true;
  }
  return false;
}

ThemeReport ValidateTheme(const ThemeInfo& theme, const Picture& pic, SpriteCache& sprites, const CameraSetup& camera,
                          const PictureModel* model) {
  ThemeReport rep;
  auto err = [&](const std::string& s) { rep.errors.push_back("theme " + std::to_string(theme.index) + ": " + s); };
  for (const std::string& e : pic.errors) err(e);
  // Panning never changes the zoom, so the size the camera opens with is the one every object
  // must be findable at; it has to be a size the pinch can return to.
  if (!(camera.zoomMin > 0 && camera.zoomMin <= camera.zoomMax && camera.opening >= camera.zoomMin &&
        camera.opening <= camera.zoomMax))
    err("the camera opens at size " + Fmt(camera.opening) + ", outside its zoom limits " + Fmt(camera.zoomMin) + ".." +
        Fmt(camera.zoomMax));

  // The first SearchArea found is the one used. For Clouds and hidden_items, a path equal to the
  // name means the object has no parent.
  const PictureObject* area = nullptr;
  bool clouds = false, group = false;
  int decor = 0;
  for (const PictureObject& o : pic.objects) {
    if (o.name == "SearchArea" && !area) area = &o;
    if (o.name == "Clouds" && o.path == o.name) clouds = true;
    if (o.name == "hidden_items" && o.path == o.name) group = true;
    if (o.name.rfind("decor_", 0) == 0 && o.hasSprite) ++decor;
  }
  // The later checks are measured from this rectangle, so the report ends here, without any level
  // notes.
  if (!area || !area->hasRect || area->rectW <= 0 || area->rectH <= 0) {
    err("no object named SearchArea with a RectTransform size");
    return rep;
  }
  // The widened rectangle is computed without the area's x, so an area off centre would not line
  // up between level 0 and the later levels.
  if (std::fabs(area->x) > 1e-3f) err("SearchArea is not centred at x = 0 (" + Fmt(area->x) + ")");
  if (!clouds) err("no top-level object named Clouds for the first level");
  if (!group) err("no top-level object named hidden_items holding the hidden objects");
  if (decor == 0) err("no decor_<n> spots for the animated decorations");
  const float W = area->rectW, H = area->rectH;

  // Pictures exist, and the backdrop covers every level's searchable rectangle.
  Box2 wide = SearchRect(area->x, area->y, W, H, 1);
  // One sprite alone must contain the wide rectangle; two that cover it side by side do not count.
  // The test uses the sprite's box, not its opaque pixels.
  bool covered = false;
  for (const PictureObject& o : pic.objects) {
    if (!o.hasSprite) continue;
    if (!sprites.Get(o.sprite)) {
      err(o.name + ": no picture at " + o.sprite);
      continue;
    }
    if (Inside(wide, SpriteBox(o, sprites), 0.01f)) covered = true;
  }
  if (!covered) err("no backdrop sprite covers the widened rectangle of levels 1 and 2");

  // Hidden objects: tags, components, names.
  std::vector<const PictureObject*> hidden;
  std::set<std::string> names, itemSprites;
  for (const PictureObject& o : pic.objects) {
    bool tagged = o.tag == "hidden_item";
    if (!tagged && !o.hasHiddenItem) continue;
    if (!tagged) err(o.name + ": has a HiddenItem but is not tagged hidden_item");
    // Left out of `hidden`, such an object does not count towards the five of its item.
    if (!o.hasHiddenItem) {
      err(o.name + ": tagged hidden_item without a HiddenItem component");
      continue;
    }
    if (!o.active) err(o.name + ": inactive at scene start");
    if (!o.hasSprite) err(o.name + ": no SpriteRenderer");
    if (!o.hasHit) err(o.name + ": no BoxHitArea");
    if (o.id < 0 || o.id > 92) err(o.name + ": item id " + std::to_string(o.id) + " outside 0..92");
    if (!o.namePanelTemplate) err(o.name + ": namePanelPrefab is not the NamePanel template");
    if (o.name.empty()) err("a hidden object has no name");
    if (o.name.find(',') != std::string::npos) err(o.name + ": name holds a comma");
    // Fair hiding: big enough to make out, upright enough to recognise, in its own colours.
    if (o.hasSprite) {
      float w = 0, h = 0;
      // The longer side decides, so a thin sprite of 0.3 by 0.9 units passes.
      if (SpriteWorldSize(o, sprites, w, h) && std::max(w, h) < kMinHiddenSide)
        err(o.name + ": " + Fmt(std::max(w, h)) + " units long, too small to find fairly");
      if (std::fabs(o.rotation) > kMaxHiddenTurn) err(o.name + ": turned " + Fmt(o.rotation) + " degrees, too far to recognise");
      if (o.tint < 0.95f || o.alpha < 0.99f) err(o.name + ": drawn darkened or faded");
    }
    // The insertion fails when the name is already in the set, so the second and later holders of
    // a name are reported.
    if (!names.insert(o.name).second) err(o.name + ": name used twice");
    if (o.hasSprite) itemSprites.insert(o.sprite);
    hidden.push_back(&o);
  }
  // This needs a pass of its own: a decoy may come before the hidden object whose picture it
  // shares, so the set of pictures must be complete first.
  for (const PictureObject& o : pic.objects)
    if (o.hasSprite && !o.hasHiddenItem && itemSprites.count(o.sprite))
      err(o.name + ": a decoy drawn with the hidden object picture " + o.sprite);

  if (model && model->catalogue && model->places) {
    std::map<int, float> depth = CheckPlaces(pic, sprites, *model, err);
    CheckDrawingOrder(pic, sprites, depth, err);
  }

  // Positions do not change between levels, so the samples are taken once. The keys point into
  // pic.objects, which must stay unchanged meanwhile.
  std::map<const PictureObject*, std::vector<std::pair<float, float>>> samples;
  for (const PictureObject* h : hidden) {
    const Image* img = h->hasSprite ? sprites.Get(h->sprite) : nullptr;
    if (img) samples[h] = OpaqueSamples(*h, *img);
  }

  for (size_t level = 0; level < theme.levels.size(); ++level) {
    std::set<int> ids(theme.levels[level].begin(), theme.levels[level].end());
    std::string lv = "level " + std::to_string(level) + ": ";
    Box2 rect = SearchRect(area->x, area->y, W, H, static_cast<int>(level));
    std::map<int, int> counts;
    std::vector<const PictureObject*> active;
    for (const PictureObject* h : hidden) {
      if (!ids.count(h->id)) continue;
      ++counts[h->id];
      active.push_back(h);
    }
    for (int id : theme.levels[level]) {
      // Looking up an item without hidden objects yields zero, so a wholly missing item is
      // reported too. These errors are not added to the level's `problems` count.
      if (counts[id] != 5) err(lv + "item " + std::to_string(id) + " has " + std::to_string(counts[id]) + " hidden objects, not 5");
    }
    int problems = 0;
    for (size_t i = 0; i < active.size(); ++i) {
      const PictureObject* h = active[i];
      Box2 box = HitBox(*h, sprites);
      // An object outside the rectangle is reported for that alone; reachability is tested only
      // for those inside.
      if (!Inside(box, rect)) {
        err(lv + h->name + ": hit area outside the searchable rectangle");
        ++problems;
      } else if (!Reachable(box, rect, camera.opening)) {
        err(lv + h->name + ": cannot be brought above the item bar and clear of the buttons at the opening zoom");
        ++problems;
      }
      // Starting after i reports each overlapping pair once.
      for (size_t j = i + 1; j < active.size(); ++j) {
        if (Overlap(box, HitBox(*active[j], sprites))) {
          err(lv + h->name + ": hit area overlaps that of " + active[j]->name);
          ++problems;
        }
      }
      const auto& pts = samples[h];
      // Without opaque samples there is nothing to measure, and the percentage below would divide
      // by zero.
      if (pts.empty()) continue;
      Box2 own = SpriteBox(*h, sprites);
      // One flag per sample, so a pixel under two objects counts once.
      std::vector<bool> hit(pts.size(), false);
      for (const PictureObject& o : pic.objects) {
        if (&o == h || !o.hasSprite || !ActiveAt(o, static_cast<int>(level), ids)) continue;
        // Keeps only objects drawn above this one, by the same order and index rule as
        // CheckDrawingOrder.
        if (o.order < h->order || (o.order == h->order && o.index < h->index)) continue;
        const Image* img = sprites.Get(o.sprite);
        if (!img || !Overlap(own, SpriteBox(o, sprites))) continue;
        for (size_t k = 0; k < pts.size(); ++k)
          if (!hit[k] && Covers(o, *img, pts[k].first, pts[k].second)) hit[k] = true;
      }
      size_t n = static_cast<size_t>(std::count(hit.begin(), hit.end(), true));
      // Exactly a fifth is allowed: of 100 samples, 20 covered pass and 21 fail. The printed
      // percentage is rounded down, so 21 of 103 fails yet reads 20%.
      if (n * 5 > pts.size()) {
        err(lv + h->name + ": " + std::to_string(n * 100 / pts.size()) + "% hidden under objects drawn above it");
        ++problems;
      }
    }
    rep.notes.push_back("theme " + std::to_string(theme.index) + " " + lv + std::to_string(active.size()) +
                        " hidden objects, " + std::to_string(problems) + " problems");
  }
  return rep;
}

namespace {

// Draws a line as a row of overlapping discs, spaced about 0.4 of the width: width 4 over length
// 16 takes 10 steps. At least one step is made, so a line of no length does not divide by zero.
void Line(Image& img, float x0, float y0, float x1, float y1, float width, const Rgba& c) {
  float len = std::hypot(x1 - x0, y1 - y0);
  int steps = std::max(1, static_cast<int>(len / (width * 0.4f)));
  for (int i = 0; i <= steps; ++i) {
    float t = static_cast<float>(i) / steps;
    FillEllipse(img, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width * 0.5f, width * 0.5f, c);
  }
}

// Outlines a world box in panel pixels. The y axis flips, so the top edge comes from the box's y1.
void Rect(Image& img, const Box2& b, const Box2& view, float k, float width, const Rgba& c) {
  float x0 = (b.x0 - view.x0) * k, x1 = (b.x1 - view.x0) * k, y0 = (view.y1 - b.y1) * k, y1 = (view.y1 - b.y0) * k;
  Line(img, x0, y0, x1, y0, width, c);
  Line(img, x1, y0, x1, y1, width, c);
  Line(img, x1, y1, x0, y1, width, c);
  Line(img, x0, y1, x0, y0, width, c);
}

}  // namespace

bool WriteContactSheet(const ThemeInfo& theme, const Picture& pic, SpriteCache& sprites, const std::string& path) {
  const PictureObject* area = nullptr;
  for (const PictureObject& o : pic.objects)
    if (o.name == "SearchArea" && o.hasRect) area = &o;
  if (!area) return false;
  // The wide rectangle frames each level, giving panels of equal size; level 0's smaller rectangle
  // then shows as an outline within it.
  Box2 view = SearchRect(area->x, area->y, area->rectW, area->rectH, 1);
  const float k = 36.f;
  int panelW = static_cast<int>((view.x1 - view.x0) * k), panelH = static_cast<int>((view.y1 - view.y0) * k);
  // The 16 extra rows are the two gaps of 8 between three panels and must match the step used when
  // the panels are placed.
  Image sheet = Image::Make(panelW, panelH * static_cast<int>(theme.levels.size()) + 8 * 2, {1, 1, 1, 1});
  const Rgba colors[3] = {ParseColor("#ff2d55"), ParseColor("#ffcc00"), ParseColor("#00e5ff")};
  for (size_t level = 0; level < theme.levels.size(); ++level) {
    std::set<int> ids(theme.levels[level].begin(), theme.levels[level].end());
    Image panel = RenderPicture(pic, sprites, {view.x0, view.y0, view.x1, view.y1, k}, static_cast<int>(level), ids, 1);
    Box2 rect = SearchRect(area->x, area->y, area->rectW, area->rectH, static_cast<int>(level));
    Rect(panel, rect, view, k, 4, {1, 1, 1, 0.9f});
    for (const PictureObject& o : pic.objects) {
      if (!o.hasHiddenItem || !ids.count(o.id)) continue;
      Rect(panel, HitBox(o, sprites), view, k, 3, colors[level % 3]);
    }
    // The position is the panel's centre, hence the half sizes. With panels 400 high the centres
    // fall at 200, 608 and 1016.
    DrawImage(sheet, panel, panelW * 0.5f, level * (panelH + 8) + panelH * 0.5f, 1, 1, 0);
  }
  return SavePng(path, sheet);
}

}  // namespace gq
