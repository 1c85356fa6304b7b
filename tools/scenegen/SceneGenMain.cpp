// gq_scenegen: lays out one theme picture from its recipe with a fixed seed and writes
//   scenes/generated/picture<t>.json   the scene fragment the play scene includes
//   Textures/pictures/backdrop_<t>.png the painted backdrop
//   Textures/menu/menu_item_<t>.png, menu_item_lock_<t>.png  the theme's menu cards
//
//   gq_scenegen --theme T --content DIR --icons ICONS.json --fonts DIR --out ASSETS
//
// Layout order: backdrop, scenery rows, decorations, hidden objects (level 0 ids first, kept in
// the level-0 rectangle), decoy clutter below them, a little foreground clutter above them that
// never hides more than a fifth of any hidden object, and the clouds.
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
#include "common/ArtStyle.hpp"
#include "common/Catalogue.hpp"
#include "common/IconSet.hpp"
#include "common/Image.hpp"
#include "common/PictureModel.hpp"
#include "common/PictureRender.hpp"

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
  Generator(const Args& a, const Content& c, const ThemeInfo& t, const json& recipe)
      : a_(a), content_(c), theme_(t), recipe_(recipe), sprites_(a.out), rng_(recipe.value("seed", 1u) + t.index * 7919u) {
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

    if (!Scenery() || !Decor() || !Clouds() || !Hidden() || !Clutter()) return false;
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

  bool Scenery() {
    if (!recipe_.contains("scenery")) return true;
    int n = 0;
    for (const json& row : recipe_["scenery"]) {
      auto icons = Icons(row);
      if (icons.empty()) return Fail("a scenery row names no icon");
      int count = row.value("count", 1);
      float x0 = row.contains("x") && row["x"].is_array() ? row["x"][0].get<float>() : pic_.x0;
      float x1 = row.contains("x") && row["x"].is_array() ? row["x"][1].get<float>() : pic_.x1;
      for (int i = 0; i < count; ++i) {
        auto [icon, large] = icons[row.value("cycle", true) ? i % icons.size() : rng_.Int(static_cast<int>(icons.size()))];
        Piece p;
        if (!Make(icon, large, Rng2(rng_, row, "size", 2, 3), p)) return false;
        float jitter = row.value("jitter", 0.3f);
        p.x = row.contains("x") && row["x"].is_number() ? row["x"].get<float>()
                                                        : x0 + (i + 0.5f) * (x1 - x0) / count + rng_.Uniform(-jitter, jitter);
        float base = Rng2(rng_, row, "y", 0, 0) + rng_.Uniform(-row.value("yJitter", 0.f), row.value("yJitter", 0.f));
        p.y = row.value("anchor", std::string("bottom")) == "bottom" ? base + p.h * 0.5f : base;
        p.rot = rng_.Uniform(-row.value("rotate", 0.f), row.value("rotate", 0.f));
        p.flip = row.value("flip", false) && rng_.Int(2) == 1;
        p.order = row.value("order", 1);
        if (row.contains("alpha")) p.alpha = row["alpha"].get<float>();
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
      clouds_.push_back(p);
    }
    return true;
  }

  // Grid of opaque sample points of a piece, in world space; coverage is measured on these.
  std::vector<std::pair<float, float>> Samples(const Piece& p) const {
    std::vector<std::pair<float, float>> pts;
    const Image* img = p.image;
    if (!img) return pts;
    float c = std::cos(p.rot * 0.0174533f), s = std::sin(p.rot * 0.0174533f);
    for (int j = 0; j < 12; ++j) {
      for (int i = 0; i < 12; ++i) {
        int ix = (i * 2 + 1) * img->w / 24, iy = (j * 2 + 1) * img->h / 24;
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
    const float margin = 0.15f, gap = 0.12f;
    std::vector<Box> keepOut;
    for (const Piece& c : clouds_) keepOut.push_back(BoxOf(c));
    if (h.contains("keepOut"))
      for (const json& k : h["keepOut"]) keepOut.push_back({k[0].get<float>(), k[1].get<float>(), k[2].get<float>(), k[3].get<float>()});
    for (int copy = 0; copy < 5; ++copy) {
      for (int id : ids) {
        const CatalogueItem& item = content_.items.at(id);
        bool inLevel0 = level0.count(id) > 0;
        float xLo = inLevel0 ? -W_ * 0.5f : pic_.x0, xHi = inLevel0 ? W_ * 0.5f : pic_.x1;
        Piece best;
        float bestScore = -1;
        int valid = 0;
        for (int attempt = 0; attempt < 3000 && valid < 40; ++attempt) {
          Piece p;
          p.sprite = "Textures/items/item_" + std::to_string(id);
          p.ppu = ArtStyle::kItemPpu;
          p.image = sprites_.Get(p.sprite);
          if (!p.image) return Fail("missing picture " + p.sprite);
          float size = Rng2(rng_, h, "size", 0.95f, 1.3f);
          p.scale = size / (std::max(p.image->w, p.image->h) / p.ppu);
          p.w = p.image->w / p.ppu * p.scale;
          p.h = p.image->h / p.ppu * p.scale;
          p.rot = rng_.Uniform(-22.f, 22.f);
          float ex = p.Ex(), ey = p.Ey();
          if (xLo + ex + margin > xHi - ex - margin) continue;
          p.x = rng_.Uniform(xLo + ex + margin, xHi - ex - margin);
          p.y = rng_.Uniform(yLo + ey + margin, yHi - ey - margin);
          Box b = BoxOf(p);
          bool clash = false;
          for (const Piece& o : hidden_) clash = clash || b.Overlaps(BoxOf(o), gap);
          for (const Box& k : keepOut) clash = clash || (inLevel0 && b.Overlaps(k, 0.1f));
          if (clash) continue;
          ++valid;
          float dSame = 99, dAny = 99;
          for (const Piece& o : hidden_) {
            float d = std::hypot(o.x - p.x, o.y - p.y);
            dAny = std::min(dAny, d);
            if (o.id == id) dSame = std::min(dSame, d);
          }
          float score = std::min(dSame, 7.f) + 1.5f * std::min(dAny, 2.5f);
          if (score > bestScore) {
            bestScore = score;
            best = p;
          }
        }
        if (bestScore < 0) return Fail("no room left for copy " + std::to_string(copy + 1) + " of item " + std::to_string(id));
        best.id = id;
        best.order = h.value("order", 6);
        best.tag = "hidden_item";
        best.name = Slug(item.name) + "_" + std::to_string(copy + 1);
        hidden_.push_back(best);
      }
    }
    for (const Piece& p : hidden_) {
      samples_.push_back(Samples(p));
      covered_.push_back(std::vector<bool>(samples_.back().size(), false));
    }
    return true;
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

  bool Clutter() {
    if (!recipe_.contains("clutter")) return true;
    int n = 0;
    for (const json& g : recipe_["clutter"]) {
      auto icons = Icons(g);
      if (icons.empty()) return Fail("a clutter group names no icon");
      int count = g.value("count", 50);
      int order = g.value("order", 4);
      bool above = order > (recipe_.contains("hidden") ? recipe_["hidden"].value("order", 6) : 6);
      float spacing = g.value("spacing", 0.8f), nearHidden = g.value("nearHidden", 0.7f);
      float x0 = pic_.x0, y0 = pic_.y0, x1 = pic_.x1, y1 = pic_.y1;
      if (g.contains("area")) {
        x0 = g["area"][0].get<float>();
        y0 = g["area"][1].get<float>();
        x1 = g["area"][2].get<float>();
        y1 = g["area"][3].get<float>();
      }
      std::vector<Piece> group;
      int placed = 0;
      for (int attempt = 0; attempt < count * 60 && placed < count; ++attempt) {
        auto [icon, large] = icons[rng_.Int(static_cast<int>(icons.size()))];
        Piece p;
        if (!Make(icon, large, Rng2(rng_, g, "size", 0.8f, 1.3f), p)) return false;
        p.rot = rng_.Uniform(-g.value("rotate", 25.f), g.value("rotate", 25.f));
        p.flip = rng_.Int(2) == 1;
        p.x = rng_.Uniform(x0, x1);
        p.y = rng_.Uniform(y0, y1);
        p.order = order;
        float sz = std::max(p.w, p.h);
        bool ok = true;
        for (const Piece& o : group) {
          if (std::hypot(o.x - p.x, o.y - p.y) < 0.5f * (sz + std::max(o.w, o.h)) * spacing) {
            ok = false;
            break;
          }
        }
        if (!ok) continue;
        for (const Piece& o : hidden_) {
          if (std::hypot(o.x - p.x, o.y - p.y) < 0.5f * (sz + std::max(o.w, o.h)) * nearHidden) {
            ok = false;
            break;
          }
        }
        if (!ok || (above && !CoverageOk(p, 0.2f, true))) continue;
        p.name = (above ? "front_" : "decoy_") + std::to_string(n++);
        group.push_back(p);
        ++placed;
      }
      (above ? front_ : clutter_).insert((above ? front_ : clutter_).end(), group.begin(), group.end());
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
    return o;
  }

  static ojson Group(const std::string& name, const std::vector<Piece>& pieces) {
    ojson g;
    g["name"] = name;
    g["children"] = ojson::array();
    for (const Piece& p : pieces) g["children"].push_back(Object(p));
    return g;
  }

  bool Write() {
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
  gq::Generator gen(a, content, *theme, recipe);
  return gen.Run() ? 0 : 1;
}
