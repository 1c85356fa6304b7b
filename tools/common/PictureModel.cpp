/*
 * Reads JSON scene files and flattens their object trees into one list with world positions,
 * rotations and scales. File parses a file and hands its list to List, which sends includes back
 * to File and other entries to Object; Object appends its record and then passes its children to
 * List with its own transform as their parent. All of them write to the one Picture given to the
 * Reader, so list order is visiting order. A file that cannot be used adds an error and is skipped
 * while the rest is still read.
 */
#include "PictureModel.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

namespace gq {

using nlohmann::json;

const std::vector<std::pair<std::string, ScreenRect>>& PlayRules::Buttons() {
  static const std::vector<std::pair<std::string, ScreenRect>> buttons = {
      {"home", {30, 1730, 200, 1900}},
      {"hint", {690, 1730, 860, 1900}},
      {"settings", {880, 1730, 1050, 1900}},
      {"level label", {235, 1767, 655, 1863}},
  };
  return buttons;
}

namespace {

// The world transform accumulated on the way down the tree; the default is the identity, used for
// top-level objects. Rotation is in degrees.
struct Xf {
  float x = 0, y = 0, rot = 0, sx = 1, sy = 1;
  bool active = true;
};

// Falls back to def when the value is absent, too short or not a number, so a missing scale can
// default to 1 and a missing position to 0.
float Num(const json& a, size_t i, float def) {
  if (!a.is_array() || a.size() <= i || !a[i].is_number()) return def;
  return a[i].get<float>();
}

class Reader {
 public:
  Reader(std::string dir, Picture& out) : dir_(std::move(dir)), out_(out) {}

  void File(const std::string& file, const Xf& parent, const std::string& path, const std::string& top, int depth) {
    // Counts nested includes, not child objects. The starting file is depth 0, and files that
    // include each other end here with an error instead of recursing without end.
    if (depth > 8) {
      out_.errors.push_back("includes nest too deep at " + file);
      return;
    }
    std::ifstream in(dir_ + "/" + file);
    if (!in) {
      out_.errors.push_back("cannot open " + file);
      return;
    }
    // Parsing without exceptions: a syntax error gives a discarded value, reported below like a
    // file without an objects list.
    json j = json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.contains("objects") || !j["objects"].is_array()) {
      out_.errors.push_back(file + " is not a scene file with an objects list");
      return;
    }
    List(j["objects"], parent, path, top, depth);
  }

 private:
  void List(const json& list, const Xf& parent, const std::string& path, const std::string& top, int depth) {
    for (const json& o : list) {
      if (o.contains("include")) {
        // An include adds no level of its own: its objects take the same parent, path and top
        // group as if they were written in this list. The name is looked up under the scene
        // folder, not relative to the including file.
        File(o["include"].get<std::string>(), parent, path, top, depth + 1);
        continue;
      }
      Object(o, parent, path, top, depth);
    }
  }

  void Object(const json& o, const Xf& parent, const std::string& path, const std::string& top, int depth) {
    PictureObject p;
    p.name = o.value("name", std::string());
    p.tag = o.value("tag", std::string());
    p.path = path.empty() ? p.name : path + "/" + p.name;
    p.topGroup = top.empty() ? p.name : top;
    p.place = o.value("place", std::string());
    p.index = static_cast<int>(out_.objects.size());
    const json none;
    const json& pos = o.contains("position") ? o["position"] : none;
    const json& rot = o.contains("rotation") ? o["rotation"] : none;
    const json& scl = o.contains("scale") ? o["scale"] : none;
    float lx = Num(pos, 0, 0), ly = Num(pos, 1, 0), lr = Num(rot, 2, 0);
    float lsx = Num(scl, 0, 1), lsy = Num(scl, 1, 1);
    float t = parent.rot * 3.14159265f / 180.f;
    Xf me;
    // The local offset is scaled by the parent, then turned by the parent's rotation. With the
    // parent at (10, 0), scale 2 and rotation 90, a child at (1, 0) lands at (10, 2).
    me.x = parent.x + (lx * parent.sx * std::cos(t) - ly * parent.sy * std::sin(t));
    me.y = parent.y + (lx * parent.sx * std::sin(t) + ly * parent.sy * std::cos(t));
    me.rot = parent.rot + lr;
    me.sx = parent.sx * lsx;
    me.sy = parent.sy * lsy;
    // An inactive parent switches off everything beneath it, whatever the children's own flags
    // say.
    me.active = parent.active && o.value("active", true);
    p.x = me.x;
    p.y = me.y;
    p.rotation = me.rot;
    p.sx = me.sx;
    p.sy = me.sy;
    p.active = me.active;
    if (o.contains("components")) {
      for (const json& c : o["components"]) {
        std::string type = c.value("type", std::string());
        if (type == "SpriteRenderer") {
          p.hasSprite = true;
          p.sprite = c.value("sprite", std::string());
          p.order = c.value("order", 0);
          p.ppu = c.value("pixelsPerUnit", 100.f);
          if (c.contains("color")) {
            p.alpha = Num(c["color"], 3, 1);
            p.tint = std::min(Num(c["color"], 0, 1), std::min(Num(c["color"], 1, 1), Num(c["color"], 2, 1)));
          }
        } else if (type == "BoxHitArea") {
          p.hasHit = true;
          if (c.contains("size")) {
            p.hitW = Num(c["size"], 0, 0);
            p.hitH = Num(c["size"], 1, 0);
          }
          if (c.contains("offset")) {
            p.hitOx = Num(c["offset"], 0, 0);
            p.hitOy = Num(c["offset"], 1, 0);
          }
        } else if (type == "HiddenItem") {
          p.hasHiddenItem = true;
          // An id that is missing or not an integer becomes -1.
          p.id = c.contains("id") && c["id"].is_number_integer() ? c["id"].get<int>() : -1;
          p.namePanelTemplate = c.contains("namePanelPrefab") && c["namePanelPrefab"].is_object() &&
                                c["namePanelPrefab"].value("template", std::string()) == "NamePanel";
        } else if (type == "RectTransform") {
          p.hasRect = true;
          if (c.contains("size")) {
            p.rectW = Num(c["size"], 0, 0);
            p.rectH = Num(c["size"], 1, 0);
          }
        }
      }
    }
    // Copied before the move below empties p. References into out_.objects would not do either,
    // since adding the children can reallocate it.
    std::string childPath = p.path, childTop = p.topGroup;
    // Added before its children, which gives parents a lower index than their descendants and
    // keeps index equal to the position in the list.
    out_.objects.push_back(std::move(p));
    if (o.contains("children") && o["children"].is_array()) List(o["children"], me, childPath, childTop, depth);
  }

  std::string dir_;
  Picture& out_;
};

}  // namespace

// Returns what could be read even after a failure, so callers must look at errors to tell a
// complete picture from a partial one.
Picture ReadPicture(const std::string& sceneDir, const std::string& file) {
  Picture pic;
  Reader(sceneDir, pic).File(file, Xf{}, "", "", 0);
  return pic;
}

}  // namespace gq
