// gq_scenegen: lays out one theme picture from its recipe with a fixed seed and writes
//   scenes/generated/picture<t>.json   the scene fragment the play scene includes
//   Textures/pictures/backdrop_<t>.png the painted backdrop
//   Textures/menu/menu_item_<t>.png, menu_item_lock_<t>.png  the theme's menu cards
//
//   gq_scenegen --theme T --content DIR --icons ICONS.json --fonts DIR --out ASSETS
//
// Layout order: backdrop, the recipe's fixed structures (painted tables, stalls, shelves, lines;
// big trees and houses), scenery rows, decorations, clouds, hidden objects (level 0 ids first,
// kept in the level-0 rectangle), then clutter: look-alike companions beside each hidden object,
// the recipe's clutter groups, and foreground pieces that hide a little (never more than a fifth)
// of some hidden objects. Every piece goes only where it belongs (content/items.json and
// content/props.json name its kinds of place, the recipe its places), sized by how far back it
// stands, resting on its surface; pieces that overlap are drawn far to near.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "Backdrop.hpp"
#include "Structures.hpp"
#include "common/ArtStyle.hpp"
#include "common/Catalogue.hpp"
#include "common/IconSet.hpp"
#include "common/Image.hpp"
#include "common/PictureModel.hpp"
#include "common/PictureRender.hpp"
#include "common/PlaceModel.hpp"

namespace gq {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

struct Args {
  int theme = -1;
  std::string content, icons, fonts, out;
};

struct Piece {
  std::string name, tag, sprite;
  float x = 0, y = 0, rot = 0, scale = 1;
  bool flip = false;
  int order = 0;
  float ppu = ArtStyle::kItemPpu;
  float w = 0, h = 0;  // world size at this scale, unrotated
  int id = -1;         // hidden objects only
  float alpha = 1;
  const Image* image = nullptr;
  std::string place;      // the recipe place it sits in
  bool hasDepth = false;  // takes part in drawing order by depth
  float depth = 0;        // base y it stands at (further back is higher)
  float Ex() const { return std::fabs(std::cos(rot * 0.0174533f)) * w * 0.5f + std::fabs(std::sin(rot * 0.0174533f)) * h * 0.5f; }
  float Ey() const { return std::fabs(std::sin(rot * 0.0174533f)) * w * 0.5f + std::fabs(std::cos(rot * 0.0174533f)) * h * 0.5f; }
};

struct Box {
  float x0, y0, x1, y1;
  bool Overlaps(const Box& o, float gap) const {
    return x0 - gap < o.x1 && o.x0 - gap < x1 && y0 - gap < o.y1 && o.y0 - gap < y1;
  }
};

Box BoxOf(const Piece& p) { return {p.x - p.Ex(), p.y - p.Ey(), p.x + p.Ex(), p.y + p.Ey()}; }

float R3(float v) { return std::round(v * 1000.f) / 1000.f; }

float Rng2(Rng& rng, const json& j, const char* key, float a, float b) {
  if (j.contains(key) && j[key].is_array() && j[key].size() == 2) return rng.Uniform(j[key][0].get<float>(), j[key][1].get<float>());
  if (j.contains(key) && j[key].is_number()) return j[key].get<float>();
  return rng.Uniform(a, b);
}

class Generator {
 public:
  Generator(const Args& a, const Content& c, const ThemeInfo& t, const json& recipe, const PlaceCatalogue& catalogue,
            const ThemePlaces& places)
      : a_(a), content_(c), theme_(t), recipe_(recipe), catalogue_(catalogue), places_(places), sprites_(a.out),
        rng_(recipe.value("seed", 1u) + t.index * 7919u) {
    W_ = c.searchW;
    H_ = c.searchH;
    pic_ = {-W_ * 0.5f - PlayRules::kWideShift, -H_ * 0.5f, W_ * 1.5f - PlayRules::kWideShift, H_ * 0.5f};
    for (const auto& level : t.levels)
      for (int id : level) itemIcons_.insert(c.items.at(id).icon);
  }

  bool Run() {
    Image backdrop = PaintBackdrop(recipe_, pic_, ArtStyle::kBackgroundPpu, recipe_.value("seed", 1u));
    std::string err;
    std::string backdropPath = "Textures/pictures/backdrop_" + std::to_string(theme_.index);
    if (!SavePng(a_.out + "/" + backdropPath + ".png", backdrop, &err)) return Fail(err);
    Piece bg;
    bg.name = "backdrop";
    bg.sprite = backdropPath;
    bg.x = (pic_.x0 + pic_.x1) * 0.5f;
    bg.y = (pic_.y0 + pic_.y1) * 0.5f;
    bg.ppu = ArtStyle::kBackgroundPpu;
    scenery_.push_back(bg);

    if (!Structures() || !Scenery() || !Decor() || !Clouds() || !Hidden() || !Clutter()) return false;
    return Write() && Cards();
  }

 private:
  bool Fail(const std::string& what) {
    std::fprintf(stderr, "gq_scenegen theme %d: %s\n", theme_.index, what.c_str());
    return false;
  }

  // A piece showing `icon` from the props (small) or scenery (large) pictures, `size` units on its long side.
  bool Make(const std::string& icon, bool large, float size, Piece& p) {
    if (itemIcons_.count(icon)) return Fail("decoy '" + icon + "' looks like one of this theme's items");
    p.sprite = (large ? "Textures/scenery/" : "Textures/props/") + icon;
    p.ppu = large ? ArtStyle::kSceneryPpu : ArtStyle::kItemPpu;
    p.image = sprites_.Get(p.sprite);
    if (!p.image) return Fail("missing picture " + p.sprite);
    float longSide = std::max(p.image->w, p.image->h) / p.ppu;
    p.scale = size / longSide;
    p.w = p.image->w / p.ppu * p.scale;
    p.h = p.image->h / p.ppu * p.scale;
    return true;
  }

  static std::vector<std::pair<std::string, bool>> Icons(const json& j) {
    std::vector<std::pair<std::string, bool>> out;
    if (j.contains("icon")) out.emplace_back(j["icon"].get<std::string>(), false);
    if (j.contains("bigIcon")) out.emplace_back(j["bigIcon"].get<std::string>(), true);
    if (j.contains("icons"))
      for (auto& e : j["icons"]) out.emplace_back(e.get<std::string>(), false);
    if (j.contains("bigIcons"))
      for (auto& e : j["bigIcons"]) out.emplace_back(e.get<std::string>(), true);
    return out;
  }

  // Natural size of a prop or scenery picture from the catalogue.
  bool Natural(const std::string& icon, float& size) {
    auto it = catalogue_.props.find(icon);
    if (it == catalogue_.props.end()) return Fail("props.json has no entry for '" + icon + "'");
    size = it->second.size;
    return true;
  }

  const Place* PlaceNamed(const std::string& name) {
    const Place* p = places_.Find(name);
    if (!p) Fail("no place named " + name);
    return p;
  }

  // The piece, sized `scale` times its natural size, put on `place` at x (and, for ground and
  // areas, base or centre y): its foot on the line or band, its top under a hanging line.
  void Seat(Piece& p, const Place& place, float natural, float scale, float x, float y) {
    float longSide = natural * scale;
    float k = longSide / std::max(p.w, p.h);
    p.w *= k;
    p.h *= k;
    p.scale *= k;
    p.x = x;
    Shape sh{x, 0, p.rot, p.w, p.h};
    float ey = sh.Ey();
    switch (place.kind) {
      case PlaceKind::Ground: p.y = y + ey; break;
      case PlaceKind::Surface: p.y = place.LineY(x) + ey; break;
      case PlaceKind::Hanging: p.y = place.LineY(x) - ey; break;
      default: p.y = y; break;
    }
    p.place = place.name;
    p.hasDepth = place.hasDepth;
    p.depth = place.kind == PlaceKind::Ground ? y : place.depth;
  }

  // A random spot on the place for a piece of the given extents: x and (ground: base; areas: centre) y.
  bool Spot(const Place& place, float ex, float ey, float& x, float& y, float yMin = -1e9f, float yMax = 1e9f,
            float xMin = -1e9f, float xMax = 1e9f) {
    float x0 = std::max(place.x0, xMin), x1 = std::min(place.x1, xMax);
    if (place.kind != PlaceKind::Ground) {
      x0 += ex;
      x1 -= ex;
    }
    if (x0 > x1) return false;
    x = rng_.Uniform(x0, x1);
    if (place.kind == PlaceKind::Ground) {
      float y0 = std::max(place.y0, yMin), y1 = std::min(place.y1, yMax);
      if (y0 > y1) return false;
      y = rng_.Uniform(y0, y1);
      for (const auto& h : place.holes)
        if (x > h[0] && x < h[2] && y > h[1] && y < h[3]) return false;
    } else if (!place.IsLine()) {
      if (place.y0 + ey > place.y1 - ey) return false;
      y = rng_.Uniform(place.y0 + ey, place.y1 - ey);
    }
    return true;
  }

  float PlaceScale(const Place& place, float depthY) const {
    if (place.scale > 0) return place.scale;
    return places_.perspective.ScaleAt(place.kind == PlaceKind::Ground ? depthY : place.depth);
  }

  // Drawing order by depth: of two overlapping pieces that stand somewhere, the one drawn later
  // must be the nearer (its base lower). Pieces of one drawing order are sorted far to near when
  // written, so only pieces of different orders can break it.
  bool DepthOk(const Piece& p) const {
    if (!p.hasDepth) return true;
    Box b = BoxOf(p);
    std::vector<std::pair<float, float>> mine;
    for (const std::vector<Piece>* list : {&scenery_, &hidden_, &clutter_, &front_}) {
      for (const Piece& q : *list) {
        if (!q.hasDepth || q.order == p.order || &q == &p || !b.Overlaps(BoxOf(q), 0)) continue;
        bool wrong = (p.order > q.order && p.depth > q.depth + 0.05f) || (p.order < q.order && p.depth < q.depth - 0.05f);
        if (!wrong) continue;
        // Only a real overlap of pixels counts, either way round.
        if (mine.empty()) mine = Samples(p, 20);
        for (const auto& [x, y] : mine)
          if (Covers(q, x, y)) return false;
        for (const auto& [x, y] : Samples(q, 20))
          if (Covers(p, x, y)) return false;
      }
    }
    return true;
  }

  // Emoji pictures are round-ish: their boxes overlap before their pixels do.
  static Box Inset(const Box& b) {
    float dx = (b.x1 - b.x0) * 0.1f, dy = (b.y1 - b.y0) * 0.1f;
    return {b.x0 + dx, b.y0 + dy, b.x1 - dx, b.y1 - dy};
  }

  // Fixed structures: painted ones become sprites of their own, pictures stand where the recipe says.
  bool Structures() {
    int n = 0;
    for (const Structure& st : places_.structures) {
      Piece p;
      p.order = st.order;
      p.flip = st.flip;
      if (!st.paint.empty()) {
        PaintedPiece painted;
        std::string err;
        if (!PaintStructure(st, painted, &err)) return Fail(err);
        std::string path = "Textures/pictures/struct_" + std::to_string(theme_.index) + "_" + st.name;
        if (!SavePng(a_.out + "/" + path + ".png", painted.image, &err)) return Fail(err);
        p.sprite = path;
        p.ppu = kStructurePpu;
        p.image = sprites_.Get(path);
        if (!p.image) return Fail("cannot read back " + path);
        p.w = p.image->w / p.ppu;
        p.h = p.image->h / p.ppu;
        p.x = painted.cx;
        p.y = painted.cy;
      } else {
        if (!Make(st.icon, true, st.h, p)) return false;
        p.x = st.x;
        p.y = st.base + p.h * 0.5f;
      }
      p.name = "struct_" + st.name;
      p.hasDepth = !st.Flat();
      p.depth = st.base;
      (void)n;
      scenery_.push_back(p);
    }
    return true;
  }

  // Rows of scenery standing on a ground place: trees on the far hills, houses in the village,
  // flower beds along the front edge. Each piece has its natural size at its depth.
  bool Scenery() {
    if (!recipe_.contains("scenery")) return true;
    int n = 0;
    for (const json& row : recipe_["scenery"]) {
      auto icons = Icons(row);
      if (icons.empty()) return Fail("a scenery row names no icon");
      const Place* place = PlaceNamed(row.value("place", std::string()));
      if (!place) return false;
      int count = row.value("count", 1);
      float x0 = row.contains("x") && row["x"].is_array() ? row["x"][0].get<float>() : place->x0;
      float x1 = row.contains("x") && row["x"].is_array() ? row["x"][1].get<float>() : place->x1;
      for (int i = 0; i < count; ++i) {
        auto [icon, large] = icons[row.value("cycle", true) ? i % icons.size() : rng_.Int(static_cast<int>(icons.size()))];
        float natural = 0;
        if (!Natural(icon, natural)) return false;
        if (!catalogue_.props.at(icon).Allows(place->kind))
          return Fail("'" + icon + "' (" + catalogue_.props.at(icon).KindsText() + ") does not belong in " + place->name);
        Piece p;
        if (!Make(icon, large, 1, p)) return false;
        float jitter = row.value("jitter", 0.3f);
        float x = row.contains("x") && row["x"].is_number() ? row["x"].get<float>()
                                                            : x0 + (i + 0.5f) * (x1 - x0) / count + rng_.Uniform(-jitter, jitter);
        float y = row.contains("y") ? Rng2(rng_, row, "y", 0, 0) : rng_.Uniform(place->y0, place->y1);
        if (place->kind == PlaceKind::Ground) y = std::min(place->y1, std::max(place->y0, y));
        p.rot = rng_.Uniform(-row.value("rotate", 0.f), row.value("rotate", 0.f));
        p.flip = row.value("flip", false) && rng_.Int(2) == 1;
        p.order = row.value("order", 1);
        if (row.contains("alpha")) p.alpha = row["alpha"].get<float>();
        float scale = PlaceScale(*place, y) * rng_.Uniform(0.9f, 1.1f);
        Seat(p, *place, natural, scale, x, y);
        if (!DepthOk(p)) continue;
        p.name = "scenery_" + std::to_string(n++);
        scenery_.push_back(p);
      }
    }
    return true;
  }

  bool Decor() {
    if (!recipe_.contains("decor")) return true;
    int n = 0;
    for (const json& d : recipe_["decor"]) {
      auto icons = Icons(d);
      if (icons.size() != 1) return Fail("a decoration names one icon");
      Piece p;
      if (!Make(icons[0].first, icons[0].second, d.value("size", 1.5f), p)) return false;
      p.x = d.value("x", 0.f);
      p.y = d.value("y", 0.f);
      p.order = d.value("order", 5);
      if (p.order >= (recipe_.contains("hidden") ? recipe_["hidden"].value("order", 6) : 6))
        return Fail("a decoration drawn over the hidden objects could cover one as it moves");
      p.flip = d.value("flip", false);
      p.rot = d.value("rotation", 0.f);  // kept by a mover; a spin or a rock replaces it
      p.name = "decor_" + std::to_string(n);
      p.tag = "decor";
      decorHints_.push_back({{"name", p.name}, {"icon", icons[0].first}, {"motion", d.value("motion", "spin")}});
      if (d.contains("to")) decorHints_.back()["to"] = d["to"];
      ojson motion;
      if (!Motion(d, p, motion)) return false;
      decorMotions_.push_back(motion);
      decor_.push_back(p);
      ++n;
    }
    return true;
  }

  // The component that brings a decoration to life. Spin, pulse and rock advance by a fixed step
  // per frame and run five times slower on every platform but iOS, so their fields are picked to
  // read well at both ends: calm on Android, brisk but not frantic on iOS. A pulse's factor starts
  // at `speed` (a fifth of it off iOS): at 1 + scaleChange iOS starts at the top of a gentle swing,
  // and elsewhere the piece grows into it over the first seconds. `fields` in the recipe
  // overrides any field.
  bool Motion(const json& d, Piece& p, ojson& out) {
    std::string motion = d.value("motion", "spin");
    if (motion == "spin") {
      out = {{"type", "RotateItem"}, {"rotationSpeed", 0.5}, {"dirction", 1}};
    } else if (motion == "move") {
      if (!d.contains("to") || !d["to"].is_array() || d["to"].size() < 2) return Fail(p.name + ": a move names no target \"to\"");
      double tx = d["to"][0].get<double>(), ty = d["to"][1].get<double>();
      bool sideways = std::fabs(tx - p.x) >= std::fabs(ty - p.y);
      // Side views in the emoji art face left: a piece whose first leg runs right starts
      // mirrored, and a sideways mover turns round at every arrival.
      if (!d.contains("flip")) p.flip = sideways && tx > p.x;
      out = {{"type", "MovingItem"}, {"speed", 1.2}, {"target", {tx, ty, 0}}, {"isFlip", sideways}, {"isFlipY", false},
             {"isLoop", false}, {"waitingTime", 0}, {"waitingTime2", 1.5}};
    } else if (motion == "pulse") {
      out = {{"type", "ScaleItem"}, {"scaleChange", 0.15}};
    } else if (motion == "rock") {
      out = {{"type", "ShakeItem"}, {"speed", 0.4}, {"magnitude", 6}};
    } else {
      return Fail(p.name + ": unknown motion \"" + motion + "\"");
    }
    if (d.contains("fields"))
      for (const auto& [key, value] : d["fields"].items())
        if (key != "type") out[key] = value;
    if (motion == "pulse" && !out.contains("speed")) out["speed"] = std::round((1 + out["scaleChange"].get<double>()) * 1000) / 1000;
    return true;
  }

  bool Clouds() {
    if (!recipe_.contains("clouds")) return Fail("the recipe has no clouds for level 0");
    const json& c = recipe_["clouds"];
    auto icons = Icons(c);
    if (icons.empty()) return Fail("the clouds name no icon");
    int count = c.value("count", 4);
    for (int i = 0; i < count; ++i) {
      Piece p;
      if (!Make(icons[i % icons.size()].first, icons[i % icons.size()].second, Rng2(rng_, c, "size", 2.5f, 3.5f), p)) return false;
      p.x = -W_ * 0.5f + (i + 0.5f) * W_ / count + rng_.Uniform(-0.6f, 0.6f);
      p.y = Rng2(rng_, c, "y", H_ * 0.5f - 1.5f, H_ * 0.5f - 0.5f);
      p.flip = rng_.Int(2) == 1;
      p.order = c.value("order", 20);
      p.alpha = c.value("alpha", 0.95f);
      p.name = "cloud_" + std::to_string(i);
      if (c.contains("place")) p.place = c["place"].get<std::string>();
      clouds_.push_back(p);
    }
    return true;
  }

  // Grid of opaque sample points of a piece, in world space; coverage is measured on these.
  std::vector<std::pair<float, float>> Samples(const Piece& p, int grid = 12) const {
    std::vector<std::pair<float, float>> pts;
    const Image* img = p.image;
    if (!img) return pts;
    float c = std::cos(p.rot * 0.0174533f), s = std::sin(p.rot * 0.0174533f);
    for (int j = 0; j < grid; ++j) {
      for (int i = 0; i < grid; ++i) {
        int ix = (i * 2 + 1) * img->w / (2 * grid), iy = (j * 2 + 1) * img->h / (2 * grid);
        if (img->At(ix, iy)[3] < 0.5f) continue;
        float lx = (ix + 0.5f - img->w * 0.5f) / p.ppu * p.scale * (p.flip ? -1.f : 1.f);
        float ly = (img->h * 0.5f - iy - 0.5f) / p.ppu * p.scale;
        pts.emplace_back(p.x + lx * c - ly * s, p.y + lx * s + ly * c);
      }
    }
    return pts;
  }

  static bool Covers(const Piece& p, float wx, float wy) {
    if (!p.image) return false;
    float c = std::cos(-p.rot * 0.0174533f), s = std::sin(-p.rot * 0.0174533f);
    float dx = wx - p.x, dy = wy - p.y;
    float lx = (dx * c - dy * s) / p.scale * (p.flip ? -1.f : 1.f), ly = (dx * s + dy * c) / p.scale;
    int ix = static_cast<int>(std::floor(lx * p.ppu + p.image->w * 0.5f));
    int iy = static_cast<int>(std::floor(p.image->h * 0.5f - ly * p.ppu));
    return p.image->AlphaAt(ix, iy) > 0.5f;
  }

  // The places a piece of these kinds may go, within x0..x1.
  std::vector<const Place*> PlacesFor(const PlaceInfo& info, const std::vector<std::string>* only = nullptr) const {
    std::vector<const Place*> out;
    for (const Place& p : places_.places) {
      if (!info.Allows(p.kind)) continue;
      if (only && std::find(only->begin(), only->end(), p.name) == only->end()) continue;
      out.push_back(&p);
    }
    return out;
  }

  // Rough room on a place, for choosing among places fairly.
  static float Room(const Place& p) {
    if (p.kind == PlaceKind::Ground) return (p.x1 - p.x0) * std::max(0.3f, p.y1 - p.y0) * 0.5f;
    if (p.IsLine()) return (p.x1 - p.x0) * 0.9f;
    return (p.x1 - p.x0) * (p.y1 - p.y0) * 0.6f;
  }

  const Place* PickPlace(const std::vector<const Place*>& list) {
    float total = 0;
    for (const Place* p : list) total += Room(*p);
    float r = rng_.Uniform(0, total);
    for (const Place* p : list) {
      r -= Room(*p);
      if (r <= 0) return p;
    }
    return list.empty() ? nullptr : list.back();
  }

  // Turn a piece may take on a place: things standing or resting lean a little, floating ones more.
  float MaxTurn(const Place& p, float wanted) const {
    switch (p.kind) {
      case PlaceKind::Surface: return std::min(wanted, 8.f);
      case PlaceKind::Hanging: return std::min(wanted, 10.f);
      case PlaceKind::Ground: return std::min(wanted, 14.f);
      default: return std::min(wanted, 25.f);
    }
  }

  // Share of a hidden object's opaque samples that the pieces drawn above it would cover.
  float CoveredShare(size_t i, const Piece& extra) const {
    int total = static_cast<int>(samples_[i].size()), hit = 0;
    if (total == 0) return 1;
    for (int k = 0; k < total; ++k) hit += covered_[i][k] || Covers(extra, samples_[i][k].first, samples_[i][k].second);
    return static_cast<float>(hit) / total;
  }

  bool Hidden() {
    // Ids in level order; level-0 ids are placed first, inside the level-0 rectangle.
    std::vector<int> ids;
    std::set<int> level0(theme_.levels[0].begin(), theme_.levels[0].end());
    for (const auto& level : theme_.levels)
      for (int id : level)
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    std::stable_partition(ids.begin(), ids.end(), [&](int id) { return level0.count(id) > 0; });
    const json& h = recipe_.contains("hidden") ? recipe_["hidden"] : json::object();
    // At the opening zoom the camera stops with the picture's bottom edge at the screen's, so the
    // strip the item bar covers there can never be panned above it; likewise the strip behind the
    // buttons at the top. Hidden objects stay between the two (pinching in is never needed).
    float unitsPerPixel = 2 * PlayRules::kZoomOpening / PlayRules::kScreenH;
    float buttonsBottom = PlayRules::kScreenH;
    for (const auto& [name, r] : PlayRules::Buttons()) buttonsBottom = std::min(buttonsBottom, r.y0);
    float yLo = -H_ * 0.5f + PlayRules::kItemBarTop * unitsPerPixel;
    float yHi = H_ * 0.5f - (PlayRules::kScreenH - buttonsBottom) * unitsPerPixel;
    if (h.contains("y")) {
      yLo = std::max(yLo, h["y"][0].get<float>());
      yHi = std::min(yHi, h["y"][1].get<float>());
    }
    const float margin = 0.15f, gap = 0.1f, minSide = 0.85f;
    if (h.contains("notIn"))
      for (const json& n : h["notIn"]) noHidden_.insert(n.get<std::string>());
    float maxTurn = h.value("turn", 12.f);
    std::vector<Box> keepOut;
    for (const Piece& c : clouds_) keepOut.push_back(BoxOf(c));
    if (h.contains("keepOut"))
      for (const json& k : h["keepOut"]) keepOut.push_back({k[0].get<float>(), k[1].get<float>(), k[2].get<float>(), k[3].get<float>()});
    // The level-0 objects are placed first, all five copies, as their rectangle is the smallest;
    // the objects are written afterwards in the order the game enumerates: first copies first.
    // Within each, the items with the fewest kinds of place to go take their spots first.
    auto kinds = [&](int id) {
      auto it = catalogue_.items.find(id);
      std::set<PlaceKind> seen;
      if (it != catalogue_.items.end())
        for (const Place& pl : places_.places)
          if (it->second.Allows(pl.kind)) seen.insert(pl.kind);
      return static_cast<int>(seen.size());
    };
    std::vector<std::pair<int, int>> order;  // (copy, index in ids)
    for (int pass = 0; pass < 2; ++pass)
      for (int tier = 0; tier <= 7; ++tier)
        for (int copy = 0; copy < 5; ++copy)
          for (size_t k = 0; k < ids.size(); ++k)
            if ((level0.count(ids[k]) > 0) == (pass == 0) && kinds(ids[k]) == tier) order.emplace_back(copy, static_cast<int>(k));
    std::vector<std::pair<int, int>> slotOf;
    for (const auto& [copy, k] : order) {
      {
        int id = ids[static_cast<size_t>(k)];
        const CatalogueItem& item = content_.items.at(id);
        auto infoIt = catalogue_.items.find(id);
        if (infoIt == catalogue_.items.end()) return Fail("items.json names no places for item " + std::to_string(id));
        const PlaceInfo& info = infoIt->second;
        std::vector<const Place*> where;
        for (const Place* pl : PlacesFor(info))
          if (!noHidden_.count(pl->name)) where.push_back(pl);
        if (where.empty()) return Fail("no place in this picture for " + item.name + " (" + info.KindsText() + ")");
        bool inLevel0 = level0.count(id) > 0;
        float xLo = inLevel0 ? -W_ * 0.5f : pic_.x0, xHi = inLevel0 ? W_ * 0.5f : pic_.x1;
        Piece best;
        float bestScore = -1;
        int valid = 0;
        for (int attempt = 0; attempt < 8000 && valid < 40; ++attempt) {
          const Place* place = PickPlace(where);
          Piece p;
          p.sprite = "Textures/items/item_" + std::to_string(id);
          p.order = h.value("order", 6);
          p.ppu = ArtStyle::kItemPpu;
          p.image = sprites_.Get(p.sprite);
          if (!p.image) return Fail("missing picture " + p.sprite);
          p.w = p.image->w / p.ppu;
          p.h = p.image->h / p.ppu;
          p.rot = rng_.Uniform(-MaxTurn(*place, maxTurn), MaxTurn(*place, maxTurn));
          float x = 0, y = 0;
          Shape guess{0, 0, p.rot, info.size, info.size};
          if (!Spot(*place, guess.Ex(), guess.Ey(), x, y, yLo + margin, yHi, xLo, xHi)) continue;
          float scale = PlaceScale(*place, y) * rng_.Uniform(0.92f, 1.08f);
          if (info.size * scale < minSide) scale = minSide / info.size;
          Seat(p, *place, info.size, scale, x, y);
          Box b = BoxOf(p);
          if (b.x0 < xLo + margin || b.x1 > xHi - margin || b.y0 < yLo + margin || b.y1 > yHi - margin) {
            ++why_["outside the level"];
            continue;
          }
          Fit fit = FitPlace(*place, places_.perspective, {p.x, p.y, p.rot, p.w, p.h}, info.size);
          if (!fit.ok) {
            ++why_[fit.why.substr(fit.why.find(':'))];
            continue;
          }
          bool clash = false;
          for (const Piece& o : hidden_) clash = clash || b.Overlaps(BoxOf(o), gap);
          for (const Box& k : keepOut) clash = clash || (inLevel0 && b.Overlaps(k, 0.1f));
          if (clash) {
            ++why_["overlaps"];
            continue;
          }
          if (!DepthOk(p)) {
            ++why_["depth"];
            continue;
          }
          if (Buried(p)) {
            ++why_["buried"];
            continue;
          }
          ++valid;
          float dSame = 99, dAny = 99;
          for (const Piece& o : hidden_) {
            float d = std::hypot(o.x - p.x, o.y - p.y);
            dAny = std::min(dAny, d);
            if (o.id == id) dSame = std::min(dSame, d);
          }
          float score = std::min(dSame, 7.f) + 1.5f * std::min(dAny, 2.5f) + rng_.Uniform(0, 0.6f);
          if (score > bestScore) {
            bestScore = score;
            best = p;
          }
        }
        if (bestScore < 0) {
          std::string reasons;
          for (const auto& [k, v] : why_) reasons += "; " + k + " x" + std::to_string(v);
          Fail("no room left for copy " + std::to_string(copy + 1) + " of item " + std::to_string(id) + reasons);
          // A draft run (for looking at a recipe in the making) leaves the object out and goes on.
          if (!std::getenv("GQ_DRAFT")) return false;
          why_.clear();
          continue;
        }
        why_.clear();
        best.id = id;
        best.order = h.value("order", 6);
        best.tag = "hidden_item";
        best.name = Slug(item.name) + "_" + std::to_string(copy + 1);
        hidden_.push_back(best);
        slotOf.emplace_back(copy, k);
      }
    }
    std::vector<size_t> idx(hidden_.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;
    std::sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return slotOf[a] < slotOf[b]; });
    std::vector<Piece> sorted;
    for (size_t i : idx) sorted.push_back(hidden_[i]);
    hidden_ = std::move(sorted);
    for (const Piece& p : hidden_) {
      samples_.push_back(Samples(p, 20));
      covered_.push_back(std::vector<bool>(samples_.back().size(), false));
      // What the scenery in front already hides counts towards the fifth.
      for (const Piece& s : scenery_) {
        if (s.order <= p.order || !BoxOf(s).Overlaps(BoxOf(p), 0)) continue;
        for (size_t k = 0; k < samples_.back().size(); ++k)
          if (Covers(s, samples_.back()[k].first, samples_.back()[k].second)) covered_.back()[k] = true;
      }
    }
    return true;
  }

  // Whether scenery drawn above a hidden object (the front flower beds) would hide much of it.
  bool Buried(const Piece& p) const {
    Box b = BoxOf(p);
    std::vector<std::pair<float, float>> pts = Samples(p);
    if (pts.empty()) return true;
    int hit = 0;
    for (const Piece& s : scenery_) {
      if (s.order <= p.order || !b.Overlaps(BoxOf(s), 0)) continue;
      for (const auto& [x, y] : pts) hit += Covers(s, x, y);
    }
    return hit > static_cast<int>(pts.size()) / 10;
  }

  // Share of a hidden object's samples that the piece would hide if drawn above it.
  bool CoverageOk(const Piece& p, float limit, bool commit) {
    Box b = BoxOf(p);
    for (size_t i = 0; i < hidden_.size(); ++i) {
      if (!b.Overlaps(BoxOf(hidden_[i]), 0)) continue;
      int total = static_cast<int>(samples_[i].size()), hit = 0;
      for (int k = 0; k < total; ++k) hit += covered_[i][k] || Covers(p, samples_[i][k].first, samples_[i][k].second);
      if (total == 0 || hit > limit * total) return false;
    }
    if (commit) {
      for (size_t i = 0; i < hidden_.size(); ++i)
        for (size_t k = 0; k < samples_[i].size(); ++k)
          if (!covered_[i][k] && Covers(p, samples_[i][k].first, samples_[i][k].second)) covered_[i][k] = true;
    }
    return true;
  }

  // Mean colour of a picture's opaque pixels, for finding look-alikes.
  const Rgba& MeanColor(const Piece& p) {
    auto it = means_.find(p.sprite);
    if (it != means_.end()) return it->second;
    Rgba m{0, 0, 0, 1};
    float n = 0;
    if (p.image) {
      for (int y = 0; y < p.image->h; y += 2) {
        for (int x = 0; x < p.image->w; x += 2) {
          const float* px = p.image->At(x, y);
          if (px[3] < 0.5f) continue;
          m.r += px[0] / px[3];
          m.g += px[1] / px[3];
          m.b += px[2] / px[3];
          n += 1;
        }
      }
    }
    if (n > 0) {
      m.r /= n;
      m.g /= n;
      m.b /= n;
    }
    return means_[p.sprite] = m;
  }

  static float ColorDistance(const Rgba& a, const Rgba& b) {
    return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
  }

  struct ClutterGroup {
    std::vector<std::pair<std::string, bool>> icons;
    std::vector<std::string> places;
    int count = 0, order = 4;
    float spacing = 0.8f, rotate = 12, spread = 0.7f;
    int clusterLo = 1, clusterHi = 1;
    bool front = false;
  };

  bool ReadGroups(std::vector<ClutterGroup>& out) {
    if (!recipe_.contains("clutter")) return true;
    for (const json& g : recipe_["clutter"]) {
      ClutterGroup gr;
      gr.icons = Icons(g);
      if (gr.icons.empty()) return Fail("a clutter group names no icon");
      if (g.contains("places"))
        for (const json& p : g["places"]) gr.places.push_back(p.get<std::string>());
      if (gr.places.empty()) return Fail("a clutter group names no places");
      for (const std::string& name : gr.places)
        if (!PlaceNamed(name)) return false;
      // Every icon must belong in at least one of the group's places.
      for (const auto& [icon, large] : gr.icons) {
        auto it = catalogue_.props.find(icon);
        if (it == catalogue_.props.end()) return Fail("props.json has no entry for '" + icon + "'");
        if (PlacesFor(it->second, &gr.places).empty())
          return Fail("'" + icon + "' (" + it->second.KindsText() + ") belongs in none of its group's places");
      }
      gr.count = g.value("count", 50);
      gr.order = g.value("order", 4);
      gr.spacing = g.value("spacing", 0.8f);
      gr.rotate = g.value("rotate", 12.f);
      gr.front = g.value("front", false);
      gr.spread = g.value("spread", 0.7f);
      if (g.contains("cluster")) {
        gr.clusterLo = g["cluster"][0].get<int>();
        gr.clusterHi = g["cluster"][1].get<int>();
      }
      out.push_back(gr);
    }
    return true;
  }

  // Tries to put a clutter piece where it stands. A piece nearer than a hidden object it overlaps
  // must be drawn above it, so it goes to the foreground, if allowed, hiding no more than a fifth.
  bool Put(Piece& p, bool frontAllowed, float minFront = 0) {
    Box b = Inset(BoxOf(p));
    bool inFront = false, touches = false;
    for (const Piece& hp : hidden_) {
      if (!b.Overlaps(BoxOf(hp), 0)) continue;
      touches = true;
      if (p.hasDepth && hp.hasDepth && p.depth < hp.depth - 0.05f) inFront = true;
      if (!p.hasDepth && hp.hasDepth) inFront = inFront || p.order > hp.order;
    }
    if (inFront) {
      if (!frontAllowed) return false;
      p.order = std::max(p.order, 8);
    }
    if (p.order > 6 && touches) {
      if (!CoverageOk(p, 0.14f, false)) return false;
      if (minFront > 0) {
        bool any = false;
        Box pb = BoxOf(p);
        for (size_t i = 0; i < hidden_.size(); ++i)
          if (pb.Overlaps(BoxOf(hidden_[i]), 0) && CoveredShare(i, p) >= minFront) any = true;
        if (!any) return false;
      }
    }
    if (!DepthOk(p)) return false;
    if (p.order > 6) CoverageOk(p, 0.14f, true);
    return true;
  }

  bool MakeOn(const std::string& icon, bool large, const Place& place, float x, float y, float rot, Piece& p) {
    float natural = 0;
    if (!Natural(icon, natural)) return false;
    if (!Make(icon, large, 1, p)) return false;
    p.rot = rot;
    p.flip = rng_.Int(2) == 1;
    Seat(p, place, natural, PlaceScale(place, y) * rng_.Uniform(0.88f, 1.12f), x, y);
    return true;
  }

  bool Clutter() {
    std::vector<ClutterGroup> groups;
    if (!ReadGroups(groups)) return false;
    int n = 0;
    auto keep = [&](Piece& p) {
      bool front = p.order > 6;
      p.name = (front ? "front_" : "decoy_") + std::to_string(n++);
      (front ? front_ : clutter_).push_back(p);
    };

    // Look-alikes beside every hidden object: pieces of the group that share its place, the
    // nearest in colour first, a little further back so the object stays whole in front of them.
    int companions = recipe_.contains("companions") ? recipe_["companions"].value("count", 2) : 2;
    for (size_t i = 0; i < hidden_.size(); ++i) {
      const Piece& h = hidden_[i];
      const Place* place = places_.Find(h.place);
      if (!place) continue;
      std::vector<std::pair<float, std::pair<std::string, bool>>> pool;
      for (const ClutterGroup& g : groups) {
        if (std::find(g.places.begin(), g.places.end(), h.place) == g.places.end()) continue;
        for (const auto& icon : g.icons) {
          const PlaceInfo& info = catalogue_.props.at(icon.first);
          if (!info.Allows(place->kind)) continue;
          Piece probe;
          if (!Make(icon.first, icon.second, 1, probe)) return false;
          pool.push_back({ColorDistance(MeanColor(probe), MeanColor(h)), icon});
        }
      }
      if (pool.empty()) continue;
      std::sort(pool.begin(), pool.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      int placed = 0;
      for (int attempt = 0; attempt < 40 && placed < companions; ++attempt) {
        const auto& [icon, large] = pool[static_cast<size_t>(rng_.Int(std::min<int>(3, static_cast<int>(pool.size()))))].second;
        float side = rng_.Int(2) == 0 ? -1.f : 1.f;
        float x = h.x + side * rng_.Uniform(0.45f, 0.95f) * std::max(h.w, h.h);
        float y = place->kind == PlaceKind::Ground ? h.depth + rng_.Uniform(0.04f, 0.4f) : h.y + rng_.Uniform(-0.3f, 0.3f);
        if (x < place->x0 || x > place->x1) continue;
        if (place->kind == PlaceKind::Ground && (y < place->y0 || y > place->y1)) continue;
        Piece p;
        if (!MakeOn(icon, large, *place, x, y, rng_.Uniform(-MaxTurn(*place, 12), MaxTurn(*place, 12)), p)) return false;
        p.order = 4;
        if (!FitPlace(*place, places_.perspective, {p.x, p.y, p.rot, p.w, p.h}, catalogue_.props.at(icon).size).ok) continue;
        if (!Put(p, false)) continue;
        keep(p);
        ++placed;
      }
    }

    // The recipe's clutter, in clumps, spaced from its own group.
    for (const ClutterGroup& g : groups) {
      std::vector<const Place*> where;
      for (const std::string& name : g.places) where.push_back(places_.Find(name));
      std::vector<Piece> mine;
      int placed = 0;
      for (int attempt = 0; attempt < g.count * 40 && placed < g.count; ++attempt) {
        auto [icon, large] = g.icons[static_cast<size_t>(rng_.Int(static_cast<int>(g.icons.size())))];
        const PlaceInfo& info = catalogue_.props.at(icon);
        std::vector<const Place*> fits;
        for (const Place* pl : where)
          if (info.Allows(pl->kind)) fits.push_back(pl);
        const Place* place = PickPlace(fits);
        if (!place) continue;
        float x = 0, y = 0;
        float guess = info.size * 0.5f;
        if (!Spot(*place, guess, guess, x, y)) continue;
        int clump = g.clusterLo + (g.clusterHi > g.clusterLo ? rng_.Int(g.clusterHi - g.clusterLo + 1) : 0);
        for (int k = 0; k < clump && placed < g.count; ++k) {
          float cx = x, cy = y;
          if (k > 0) {
            cx = x + rng_.Uniform(-1.f, 1.f) * g.spread * info.size * 1.3f;
            cy = place->kind == PlaceKind::Ground ? y + rng_.Uniform(-0.35f, 0.35f) * g.spread
                                                  : y + rng_.Uniform(-0.5f, 0.5f) * g.spread * info.size;
            if (cx < place->x0 || cx > place->x1) continue;
            if (place->kind == PlaceKind::Ground && (cy < place->y0 || cy > place->y1)) continue;
          }
          Piece p;
          float turn = MaxTurn(*place, g.rotate);
          if (!MakeOn(icon, large, *place, cx, cy, rng_.Uniform(-turn, turn), p)) return false;
          p.order = g.order;
          if (!FitPlace(*place, places_.perspective, {p.x, p.y, p.rot, p.w, p.h}, info.size).ok) continue;
          float sz = std::max(p.w, p.h);
          bool ok = true;
          for (const Piece& o : mine) {
            float need = 0.5f * (sz + std::max(o.w, o.h)) * (k > 0 ? g.spacing * 0.55f : g.spacing);
            if (std::hypot(o.x - p.x, o.y - p.y) < need) {
              ok = false;
              break;
            }
          }
          if (!ok || !Put(p, g.front)) continue;
          mine.push_back(p);
          keep(p);
          ++placed;
        }
      }
    }

    // Foreground pieces that tuck some hidden objects partly behind them.
    if (recipe_.contains("covers")) {
      const json& c = recipe_["covers"];
      auto icons = Icons(c);
      float share = c.value("share", 0.4f);
      for (size_t i = 0; i < hidden_.size(); ++i) {
        const Piece h = hidden_[i];
        const Place* place = places_.Find(h.place);
        if (!place || (place->kind != PlaceKind::Ground && place->kind != PlaceKind::Surface)) continue;
        if (rng_.Uniform(0, 1) > share) continue;
        std::vector<std::pair<std::string, bool>> fit;
        for (const auto& icon : icons) {
          auto it = catalogue_.props.find(icon.first);
          if (it == catalogue_.props.end()) return Fail("props.json has no entry for '" + icon.first + "'");
          if (it->second.Allows(place->kind)) fit.push_back(icon);
        }
        if (fit.empty()) continue;
        for (int attempt = 0; attempt < 30; ++attempt) {
          auto [icon, large] = fit[static_cast<size_t>(rng_.Int(static_cast<int>(fit.size())))];
          float x = h.x + rng_.Uniform(-0.6f, 0.6f) * h.w;
          float y = place->kind == PlaceKind::Ground ? h.depth - rng_.Uniform(0.05f, 0.3f) : 0;
          if (x < place->x0 || x > place->x1 || (place->kind == PlaceKind::Ground && y < place->y0)) continue;
          Piece p;
          if (!MakeOn(icon, large, *place, x, y, rng_.Uniform(-6.f, 6.f), p)) return false;
          p.order = 8;
          if (!FitPlace(*place, places_.perspective, {p.x, p.y, p.rot, p.w, p.h}, catalogue_.props.at(icon).size).ok) continue;
          if (!Put(p, true, 0.05f)) continue;
          keep(p);
          break;
        }
      }
    }
    return true;
  }

  static ojson Object(const Piece& p) {
    ojson o;
    o["name"] = p.name;
    if (!p.tag.empty()) o["tag"] = p.tag;
    o["position"] = {R3(p.x), R3(p.y), 0};
    if (p.rot != 0) o["rotation"] = {0, 0, R3(p.rot)};
    if (p.scale != 1 || p.flip) o["scale"] = {R3(p.flip ? -p.scale : p.scale), R3(p.scale), 1};
    ojson sr = {{"type", "SpriteRenderer"}, {"sprite", p.sprite}, {"order", p.order}, {"pixelsPerUnit", p.ppu}};
    if (p.alpha != 1) sr["color"] = {1, 1, 1, R3(p.alpha)};
    o["components"] = ojson::array({sr});
    if (!p.place.empty()) o["place"] = p.place;
    return o;
  }

  static ojson Group(const std::string& name, const std::vector<Piece>& pieces) {
    ojson g;
    g["name"] = name;
    g["children"] = ojson::array();
    for (const Piece& p : pieces) g["children"].push_back(Object(p));
    return g;
  }

  // Pieces of one drawing order, far to near; what stands nowhere (sky, water) goes first.
  static void FarToNear(std::vector<Piece>& v, size_t from) {
    std::stable_sort(v.begin() + static_cast<long>(from), v.end(), [](const Piece& a, const Piece& b) {
      if (a.order != b.order) return a.order < b.order;
      float da = a.hasDepth ? a.depth : 1e6f, db = b.hasDepth ? b.depth : 1e6f;
      return da > db;
    });
  }

  bool Write() {
    FarToNear(scenery_, 1);
    FarToNear(clutter_, 0);
    FarToNear(front_, 0);
    ojson doc;
    doc["comment"] = "Generated by gq_scenegen from content/" + theme_.recipe + "; do not edit.";
    ojson objects = ojson::array();
    objects.push_back({{"name", "SearchArea"},
                       {"position", {0, 0, 0}},
                       {"components", ojson::array({{{"type", "RectTransform"}, {"size", {W_, H_}}}})}});
    objects.push_back(Group("Backdrop", scenery_));
    ojson decor = Group("Decor", decor_);
    for (size_t i = 0; i < decor_.size(); ++i) decor["children"][i]["components"].push_back(decorMotions_[i]);
    objects.push_back(decor);
    objects.push_back(Group("Decoys", clutter_));
    ojson hidden = Group("hidden_items", {});
    for (const Piece& p : hidden_) {
      ojson o = Object(p);
      // The hit area is the sprite's own (trimmed) extent in local units.
      o["components"].push_back({{"type", "BoxHitArea"}, {"size", {R3(p.image->w / p.ppu), R3(p.image->h / p.ppu)}}});
      o["components"].push_back({{"type", "HiddenItem"}, {"id", p.id}, {"namePanelPrefab", {{"template", "NamePanel"}}}});
      hidden["children"].push_back(o);
    }
    objects.push_back(hidden);
    objects.push_back(Group("Foreground", front_));
    objects.push_back(Group("Clouds", clouds_));
    doc["objects"] = objects;
    std::string dir = a_.out + "/scenes/generated";
    std::string path = dir + "/picture" + std::to_string(theme_.index) + ".json";
    std::string hintPath = dir + "/decor" + std::to_string(theme_.index) + ".json";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    {
      std::ofstream f(path + ".part");
      f << doc.dump(1) << "\n";
      if (!f) return Fail("cannot write " + path);
    }
    std::filesystem::rename(path + ".part", path, ec);
    std::ofstream hints(hintPath);
    hints << ojson({{"decor", decorHints_}}).dump(2) << "\n";
    std::printf("theme %d: %zu hidden objects, %zu decoys, %zu in front, %zu scenery, %zu decorations\n", theme_.index,
                hidden_.size(), clutter_.size(), front_.size(), scenery_.size(), decor_.size());
    return !ec;
  }

  bool Cards() {
    Picture pic = ReadPicture(a_.out + "/scenes", "generated/picture" + std::to_string(theme_.index) + ".json");
    if (!pic.errors.empty()) return Fail(pic.errors.front());
    int w = ArtStyle::kCardW, h = ArtStyle::kCardH;
    float innerW = w - 36.f, innerH = h - 44.f;
    float viewW = W_, viewH = W_ * innerH / innerW;
    float cy = recipe_.value("cardY", 0.f);
    std::set<int> ids(theme_.levels[0].begin(), theme_.levels[0].end());
    Image thumb = RenderPicture(pic, sprites_, {-viewW * 0.5f, cy - viewH * 0.5f, viewW * 0.5f, cy + viewH * 0.5f, innerW / viewW}, 0, ids, 3);
    Image inner = Image::Make(thumb.w, thumb.h);
    FillRoundRect(inner, 0, 0, thumb.w, thumb.h, 28, {1, 1, 1, 1});
    for (size_t i = 0; i < inner.px.size(); i += 4)
      for (int k = 0; k < 4; ++k) inner.px[i + k] = thumb.px[i + k] * inner.px[i + 3];
    auto card = [&](bool locked) {
      Image c = Image::Make(w, h);
      FillRoundRect(c, 6, 16, w - 12, h - 20, 40, {0, 0, 0, 0.35f});
      FillRoundRect(c, 6, 6, w - 12, h - 20, 40, ParseColor(locked ? "#a89cc0" : "#ffd45c"));
      Image in = inner;
      if (locked) Desaturate(in, 0.6f, 0.7f);
      DrawImage(c, in, w * 0.5f, 18 + innerH * 0.5f, 1, 1, 0);
      StrokeRoundRect(c, 18, 18, innerW, innerH, 28, 3, {1, 1, 1, 0.5f});
      return c;
    };
    Image open = card(false), locked = card(true);
    IconSet set;
    std::string err;
    Image lock;
    if (!set.Load(a_.icons, &err) || !set.Render("locked", 150, lock, &err)) return Fail(err);
    DrawImage(locked, WithOutline(lock, 5, {1, 1, 1, 0.9f}), w * 0.5f, h * 0.45f, 1, 1, 0);
    std::string n = std::to_string(theme_.index);
    return SavePng(a_.out + "/Textures/menu/menu_item_" + n + ".png", open, &err) &&
           SavePng(a_.out + "/Textures/menu/menu_item_lock_" + n + ".png", locked, &err);
  }

  const Args& a_;
  const Content& content_;
  const ThemeInfo& theme_;
  const json& recipe_;
  const PlaceCatalogue& catalogue_;
  const ThemePlaces& places_;
  SpriteCache sprites_;
  Rng rng_;
  float W_ = 16, H_ = 24;
  WorldRect pic_{};
  std::set<std::string> itemIcons_;
  std::vector<Piece> scenery_, decor_, clouds_, hidden_, clutter_, front_;
  std::vector<std::vector<std::pair<float, float>>> samples_;
  std::vector<std::vector<bool>> covered_;
  std::vector<ojson> decorHints_;
  std::vector<ojson> decorMotions_;  // one component for each piece of decor_
  std::map<std::string, Rgba> means_;  // mean colour of each picture, for look-alikes
  std::map<std::string, int> why_;     // why spots were turned down, told when an item finds none
  std::set<std::string> noHidden_;     // places too far back to hide anything in
};

bool ParseArgs(int argc, char** argv, Args& a) {
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--theme") a.theme = std::atoi(v.c_str());
    else if (k == "--content") a.content = v;
    else if (k == "--icons") a.icons = v;
    else if (k == "--fonts") a.fonts = v;
    else if (k == "--out") a.out = v;
    else return false;
  }
  return a.theme >= 0 && !a.content.empty() && !a.out.empty();
}

}  // namespace
}  // namespace gq

int main(int argc, char** argv) {
  gq::Args a;
  if (!gq::ParseArgs(argc, argv, a)) {
    std::fprintf(stderr, "usage: gq_scenegen --theme T --content DIR --icons ICONS.json --fonts DIR --out ASSETS\n");
    return 2;
  }
  gq::Content content;
  std::string err;
  if (!gq::LoadContent(a.content, content, &err)) {
    std::fprintf(stderr, "gq_scenegen: %s\n", err.c_str());
    return 1;
  }
  const gq::ThemeInfo* theme = nullptr;
  for (const auto& t : content.themes)
    if (t.index == a.theme) theme = &t;
  if (!theme) {
    std::fprintf(stderr, "gq_scenegen: no theme %d in themes.json\n", a.theme);
    return 1;
  }
  std::ifstream in(a.content + "/" + theme->recipe);
  nlohmann::json recipe = nlohmann::json::parse(in, nullptr, false);
  if (recipe.is_discarded()) {
    std::fprintf(stderr, "gq_scenegen: cannot read %s\n", theme->recipe.c_str());
    return 1;
  }
  gq::PlaceCatalogue catalogue;
  gq::ThemePlaces places;
  if (!gq::LoadPlaceCatalogue(a.content, catalogue, &err) || !gq::ReadThemePlaces(recipe, places, &err)) {
    std::fprintf(stderr, "gq_scenegen: %s: %s\n", theme->recipe.c_str(), err.c_str());
    return 1;
  }
  gq::Generator gen(a, content, *theme, recipe, catalogue, places);
  return gen.Run() ? 0 : 1;
}
