/*
 * Reads the content catalogues and a theme recipe into places, structures and natural sizes, then
 * judges whether a placed shape suits a place. ReadThemePlaces takes the perspective first, then
 * the recipe's own places, then its structures, whose places StructurePlaces appends to the same
 * list, so names must be unique across both sources. FitPlace joins a place, the perspective and
 * the turned extents of a shape into a verdict with drawing depth and scale. The readers add to
 * their output as they go and undo nothing, so a false result can leave it partly filled.
 */
#include "PlaceModel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace gq {

using nlohmann::json;

namespace {

constexpr float kDeg = 3.14159265f / 180.f;

// The one table behind both KindName and ParseKind, so a new kind needs a row here before recipes
// can name it or messages can print it.
const std::pair<PlaceKind, const char*> kKinds[] = {
    {PlaceKind::Ground, "ground"}, {PlaceKind::Surface, "surface"}, {PlaceKind::Hanging, "hanging"},
    {PlaceKind::Wall, "wall"},     {PlaceKind::Sky, "sky"},         {PlaceKind::Water, "water"},
    {PlaceKind::Tree, "tree"},
};

std::string Num(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", v);
  return b;
}

// A missing key and a value that is not a number both give the default, so optional numbers need
// no checks by the caller.
float F(const json& j, const char* key, float def) {
  return j.contains(key) && j[key].is_number() ? j[key].get<float>() : def;
}

// Accepts only four numbers in the order x0, y0, x1, y1 with a real width and height. The output
// may be partly written when this returns false.
bool Box4(const json& j, std::array<float, 4>& out) {
  if (!j.is_array() || j.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    if (!j[i].is_number()) return false;
    out[i] = j[i].get<float>();
  }
  return out[0] < out[2] && out[1] < out[3];
}

bool ReadInfo(const json& j, PlaceInfo& info, std::string* error, const std::string& what) {
  if (!j.is_object() || !j.contains("places") || !j["places"].is_array() || j["places"].empty()) {
    if (error) *error = what + " names no places";
    return false;
  }
  // One unknown kind rejects the whole entry, so a misspelt kind is reported instead of quietly
  // narrowing where the piece may go.
  for (const json& k : j["places"]) {
    PlaceKind kind;
    if (!k.is_string() || !ParseKind(k.get<std::string>(), kind)) {
      if (error) *error = what + " names an unknown kind of place";
      return false;
    }
    info.kinds.push_back(kind);
  }
  info.size = F(j, "size", info.size);
  return info.size > 0;
}

}  // namespace

const char* KindName(PlaceKind k) {
  for (const auto& [kind, name] : kKinds)
    if (kind == k) return name;
  return "?";
}

bool ParseKind(const std::string& s, PlaceKind& out) {
  for (const auto& [kind, name] : kKinds) {
    if (s == name) {
      out = kind;
      return true;
    }
  }
  return false;
}

// Walks to the first point at or above y and interpolates from the one before it. With points (0,
// 1) and (10, 0.5), y 4 gives t 0.4 and scale 0.8. The division relies on the strictly rising y
// that ReadThemePlaces enforces; without any points everything has scale 1.
float Perspective::ScaleAt(float y) const {
  if (points.empty()) return 1;
  if (y <= points.front().first) return points.front().second;
  for (size_t i = 1; i < points.size(); ++i) {
    if (y <= points[i].first) {
      float t = (y - points[i - 1].first) / (points[i].first - points[i - 1].first);
      return points[i - 1].second + t * (points[i].second - points[i - 1].second);
    }
  }
  return points.back().second;
}

// The sag is a parabola, full in the middle and zero at both ends. With ends 0 and 10 and sag 0.4,
// the line hangs 0.4 below y0 at x 5 and 0.3 below it at x 2.5. Beyond the ends the clamp holds it
// at y0.
float Place::LineY(float x) const {
  float a = x0, b = x1;
  // Separate curve ends let the usable stretch be shorter than the string itself without changing
  // the string's shape.
  if (curveX1 > curveX0) {
    a = curveX0;
    b = curveX1;
  }
  float mid = (a + b) * 0.5f, half = (b - a) * 0.5f;
  float t = half > 0 ? (x - mid) / half : 0;
  return y0 - sag * std::max(0.f, 1 - t * t);
}

StallGeometry StallGeometry::Of(const Structure& s) {
  StallGeometry g;
  g.x0 = s.x - s.w * 0.5f;
  g.x1 = s.x + s.w * 0.5f;
  g.counterTop = s.base + F(s.recipe, "counter", 1.3f);
  g.awningTop = s.base + s.h;
  g.awningBottom = g.awningTop - F(s.recipe, "awning", 1.0f);
  return g;
}

bool PlaceInfo::Allows(PlaceKind k) const { return std::find(kinds.begin(), kinds.end(), k) != kinds.end(); }

std::string PlaceInfo::KindsText() const {
  std::string s;
  // Joins with commas and a final "or": one kind stands alone, and three read like "ground,
  // surface or wall".
  for (size_t i = 0; i < kinds.size(); ++i) s += (i == 0 ? "" : (i + 1 == kinds.size() ? " or " : ", ")) + std::string(KindName(kinds[i]));
  return s;
}

// Returns a pointer into the catalogue's own maps, so it lasts only as long as the entry does.
// When given, `painted` is written on every call, whatever the result.
const PlaceInfo* PlaceCatalogue::ForSprite(const std::string& sprite, bool* painted) const {
  if (painted) *painted = sprite.rfind("Textures/pictures/", 0) == 0;
  const std::string items = "Textures/items/item_", props = "Textures/props/", scenery = "Textures/scenery/";
  if (sprite.rfind(items, 0) == 0) {
    // atoi stops at the first character that is not a digit, so text after the id does not matter
    // here. Prop and scenery names below must match their key exactly.
    auto it = this->items.find(std::atoi(sprite.c_str() + items.size()));
    return it == this->items.end() ? nullptr : &it->second;
  }
  std::string icon;
  if (sprite.rfind(props, 0) == 0) icon = sprite.substr(props.size());
  else if (sprite.rfind(scenery, 0) == 0) icon = sprite.substr(scenery.size());
  else return nullptr;
  // Props and scenery share one map, so the same icon name under either folder finds the same
  // entry.
  auto it = this->props.find(icon);
  return it == this->props.end() ? nullptr : &it->second;
}

bool LoadPlaceCatalogue(const std::string& contentDir, PlaceCatalogue& out, std::string* error) {
  std::ifstream pin(contentDir + "/props.json");
  // With exceptions turned off, a missing file and broken JSON both come back as a discarded value
  // and meet the same check.
  json p = json::parse(pin, nullptr, false);
  if (p.is_discarded() || !p.contains("props") || !p["props"].is_object()) {
    if (error) *error = "cannot read props.json";
    return false;
  }
  for (auto& [icon, j] : p["props"].items()) {
    PlaceInfo info;
    if (!ReadInfo(j, info, error, "prop " + icon)) return false;
    out.props[icon] = info;
  }
  std::ifstream iin(contentDir + "/items.json");
  json it = json::parse(iin, nullptr, false);
  if (it.is_discarded() || !it.contains("items")) {
    if (error) *error = "cannot read items.json";
    return false;
  }
  for (const json& j : it["items"]) {
    int id = j.value("id", -1);
    PlaceInfo info;
    if (!ReadInfo(j, info, error, "item " + std::to_string(id))) return false;
    out.items[id] = info;
  }
  return true;
}

// Returns the first match or nullptr. The pointer refers into the vector, so adding places
// afterwards can invalidate it.
const Place* ThemePlaces::Find(const std::string& name) const {
  for (const Place& p : places)
    if (p.name == name) return &p;
  return nullptr;
}

const Structure* ThemePlaces::FindStructure(const std::string& name) const {
  for (const Structure& s : structures)
    if (s.name == name) return &s;
  return nullptr;
}

namespace {

// The places a structure brings with it.
bool StructurePlaces(const Structure& s, std::vector<Place>& out, std::string* error) {
  // Names the place after its structure plus a suffix and links it back by name. Scale, sag, holes
  // and hasDepth keep their defaults.
  auto add = [&](const std::string& suffix, PlaceKind kind, float x0, float y0, float x1, float y1, float depth) {
    Place p;
    p.name = s.name + suffix;
    p.kind = kind;
    p.x0 = x0;
    p.y0 = y0;
    p.x1 = x1;
    p.y1 = y1;
    p.depth = depth;
    p.structure = s.name;
    out.push_back(p);
  };
  const json& j = s.recipe;
  if (s.paint.empty()) {
    // A picture: its offers are given in fractions of its size from its foot, mirrored with it.
    if (!j.contains("offers")) return true;
    for (const json& o : j["offers"]) {
      PlaceKind kind;
      if (!ParseKind(o.value("kind", std::string()), kind)) {
        if (error) *error = "structure " + s.name + " offers an unknown kind of place";
        return false;
      }
      std::array<float, 4> a{};
      if (!Box4(o.value("area", json()), a)) {
        if (error) *error = "structure " + s.name + " offers a place without an area";
        return false;
      }
      // Mirroring negates both x fractions and swaps them, which keeps the left end smaller:
      // -0.4..0.1 becomes -0.1..0.4.
      float fx0 = s.flip ? -a[2] : a[0], fx1 = s.flip ? -a[0] : a[2];
      // A line kind uses only the top edge of the area; other kinds keep the full box. Height
      // scales both axes, since a picture carries its long side in h. With base 1, h 6 and a top
      // fraction of 0.5, the line lies at y 4.
      if (kind == PlaceKind::Surface || kind == PlaceKind::Hanging) {
        // An offer without a name takes its kind's name, so two unnamed offers of one kind on the
        // same structure would fail the duplicate check in ReadThemePlaces. Its "depth" is an
        // offset from the structure's base.
        add("_" + o.value("name", std::string(KindName(kind))), kind, s.x + fx0 * s.h, s.base + a[3] * s.h, s.x + fx1 * s.h,
            s.base + a[3] * s.h, s.base + F(o, "depth", 0));
      } else {
        add("_" + o.value("name", std::string(KindName(kind))), kind, s.x + fx0 * s.h, s.base + a[1] * s.h, s.x + fx1 * s.h,
            s.base + a[3] * s.h, s.base + F(o, "depth", 0));
      }
    }
    return true;
  }
  float hw = s.w * 0.5f;
  if (s.paint == "table") {
    // The ends are drawn in a little from the table's edges. Depth is the foot at s.base and not
    // the top, so things on the table are sized and ordered by where the table stands.
    add("", PlaceKind::Surface, s.x - hw + 0.15f, s.base + s.h, s.x + hw - 0.15f, s.base + s.h, s.base);
  } else if (s.paint == "shelf") {
    // A plank on a wall: its foot is the wall's, its top at base + h... given as "top".
    float top = F(j, "top", s.base + s.h);
    add("", PlaceKind::Surface, s.x - hw + 0.1f, top, s.x + hw - 0.1f, top, s.base);
  } else if (s.paint == "stall") {
    StallGeometry g = StallGeometry::Of(s);
    add("_counter", PlaceKind::Surface, g.x0 + 0.2f, g.counterTop, g.x1 - 0.2f, g.counterTop, s.base);
    // What hangs or rests on a structure belongs to it: it shares the structure's depth.
    add("_awning", PlaceKind::Hanging, g.x0 + 0.35f, g.awningBottom, g.x1 - 0.35f, g.awningBottom, s.base);
    // The back wall loses 0.2 at the counter and 0.9 under the awning, so this limit leaves it
    // more than 0.5 tall. A stall of height 4.2 at base 0 with default counter and awning has a
    // gap of 1.9 and a wall from 1.5 to 2.3.
    if (g.awningBottom - g.counterTop > 1.6f)
      add("_back", PlaceKind::Wall, g.x0 + 0.35f, g.counterTop + 0.2f, g.x1 - 0.35f, g.awningBottom - 0.9f, s.base);
  } else if (s.paint == "line") {
    // A string of lights, a garland or a washing line between two ends, sagging in the middle.
    Place p;
    p.name = s.name;
    p.kind = PlaceKind::Hanging;
    // The curve keeps the string's true ends while the usable stretch starts 0.3 inside them, so
    // LineY still follows the whole string.
    p.curveX0 = F(j, "x0", s.x - hw);
    p.curveX1 = F(j, "x1", s.x + hw);
    p.x0 = p.curveX0 + 0.3f;
    p.x1 = p.curveX1 - 0.3f;
    p.y0 = p.y1 = F(j, "y", s.base + s.h);
    p.sag = F(j, "sag", 0.4f);
    p.depth = s.base;
    p.structure = s.name;
    out.push_back(p);
  } else if (s.paint == "wreck") {
    add("_deck", PlaceKind::Surface, s.x - s.w * 0.3f, s.base + s.h * 0.62f, s.x + s.w * 0.22f, s.base + s.h * 0.62f, s.base);
    add("_hull", PlaceKind::Wall, s.x - s.w * 0.36f, s.base + s.h * 0.14f, s.x + s.w * 0.3f, s.base + s.h * 0.5f, s.base);
  } else if (s.paint == "ledge") {
    add("", PlaceKind::Surface, s.x - hw * 0.78f, s.base + s.h, s.x + hw * 0.78f, s.base + s.h, s.base);
  } else if (s.paint == "facade") {
    // A shop front: a display sill behind the window, an awning edge, a wall above.
    float sill = s.base + F(j, "sill", 1.0f), awn = s.base + F(j, "awningAt", 3.0f);
    add("_sill", PlaceKind::Surface, s.x - hw + 0.5f, sill, s.x + hw - 1.5f, sill, s.base);
    add("_awning", PlaceKind::Hanging, s.x - hw + 0.4f, awn, s.x + hw - 0.4f, awn, s.base);
    // With base 0 and the default awning at 3.0, a front of height 6 has its wall from 3.9 to 5.7.
    add("_wall", PlaceKind::Wall, s.x - hw + 0.3f, awn + 0.9f, s.x + hw - 0.3f, s.base + s.h - 0.3f, s.base);
  } else if (s.paint == "dome" || s.paint == "post" || s.paint == "rug") {
    // Brings no places of its own.
  } else {
    // Every painted kind must appear in this chain, even one that brings no places, or the whole
    // recipe is refused.
    if (error) *error = "structure " + s.name + " has an unknown painted kind " + s.paint;
    return false;
  }
  return true;
}

}  // namespace

bool ReadThemePlaces(const json& recipe, ThemePlaces& out, std::string* error) {
  auto fail = [&](const std::string& m) {
    if (error) *error = m;
    return false;
  };
  if (recipe.contains("perspective")) {
    for (const json& pt : recipe["perspective"]) {
      if (!pt.is_array() || pt.size() != 2) return fail("a perspective point is not [y, scale]");
      out.perspective.points.emplace_back(pt[0].get<float>(), pt[1].get<float>());
    }
    // Equal y values are refused as well as falling ones, because ScaleAt divides by the
    // difference between neighbours.
    for (size_t i = 1; i < out.perspective.points.size(); ++i)
      if (out.perspective.points[i].first <= out.perspective.points[i - 1].first) return fail("perspective points must rise in y");
  }
  if (recipe.contains("places")) {
    for (const json& j : recipe["places"]) {
      Place p;
      p.name = j.value("name", std::string());
      if (p.name.empty()) return fail("a place has no name");
      if (!ParseKind(j.value("kind", std::string()), p.kind)) return fail("place " + p.name + " has an unknown kind");
      p.depth = F(j, "depth", 0);
      p.scale = F(j, "scale", 0);
      // Must follow the parsing of the kind, as must the IsLine test below, which decides whether
      // a line or an area is read.
      if (p.kind == PlaceKind::Sky || p.kind == PlaceKind::Water) p.hasDepth = false;
      if (p.IsLine()) {
        const json& l = j.value("line", json());
        if (!l.is_array() || l.size() != 3) return fail("place " + p.name + " needs a line [x0, x1, y]");
        p.x0 = l[0].get<float>();
        p.x1 = l[1].get<float>();
        p.y0 = p.y1 = l[2].get<float>();
        p.sag = F(j, "sag", 0);
      } else {
        std::array<float, 4> a{};
        if (!Box4(j.value("area", json()), a)) return fail("place " + p.name + " needs an area [x0, y0, x1, y1]");
        p.x0 = a[0];
        p.y0 = a[1];
        p.x1 = a[2];
        p.y1 = a[3];
      }
      if (j.contains("holes")) {
        for (const json& h : j["holes"]) {
          std::array<float, 4> a{};
          if (!Box4(h, a)) return fail("place " + p.name + " has a malformed hole");
          p.holes.push_back(a);
        }
      }
      out.places.push_back(p);
    }
  }
  if (recipe.contains("structures")) {
    for (const json& j : recipe["structures"]) {
      Structure s;
      s.name = j.value("name", std::string());
      if (s.name.empty()) return fail("a structure has no name");
      // Checked before the structure is added, so it is compared only with earlier ones.
      if (out.FindStructure(s.name)) return fail("structure name " + s.name + " used twice");
      s.paint = j.value("paint", std::string());
      s.icon = j.value("bigIcon", std::string());
      // True when both are given or both are missing; exactly one must be set, since an empty
      // paint is what marks a picture.
      if (s.paint.empty() == s.icon.empty()) return fail("structure " + s.name + " needs either paint or bigIcon");
      s.x = F(j, "x", 0);
      s.base = F(j, "base", 0);
      s.w = F(j, "w", 0);
      s.h = F(j, "h", F(j, "size", 0));
      s.order = j.value("order", 2);
      s.flip = j.value("flip", false);
      // Has to be set before StructurePlaces runs, which reads offers, line ends and heights from
      // this copy.
      s.recipe = j;
      // A line may go without a height because its "y" can be given directly.
      if (s.h <= 0 && s.paint != "line") return fail("structure " + s.name + " has no size");
      if (!StructurePlaces(s, out.places, error)) return false;
      out.structures.push_back(s);
    }
  }
  // Runs last so that it covers places from both sources. Find returns the first match, so a
  // repeated name would hide the later place.
  for (size_t i = 0; i < out.places.size(); ++i)
    for (size_t k = i + 1; k < out.places.size(); ++k)
      if (out.places[i].name == out.places[k].name) return fail("place name " + out.places[i].name + " used twice");
  return true;
}

// Half the width of the upright box around the turned piece. A 2 by 1 piece turned 90 degrees has
// Ex 0.5 and Ey 1; the absolute values make left and right turns equal.
float Shape::Ex() const {
  float c = std::fabs(std::cos(rot * kDeg)), s = std::fabs(std::sin(rot * kDeg));
  return c * w * 0.5f + s * h * 0.5f;
}

float Shape::Ey() const {
  float c = std::fabs(std::cos(rot * kDeg)), s = std::fabs(std::sin(rot * kDeg));
  return s * w * 0.5f + c * h * 0.5f;
}

// Checks position, then tilt, then size, and reports the first failure. Depth and scale are set
// only once position and tilt pass, so a size failure still carries them while earlier ones leave
// the defaults.
Fit FitPlace(const Place& place, const Perspective& perspective, const Shape& shape, float natural) {
  Fit f;
  float ex = shape.Ex(), ey = shape.Ey();
  float base = shape.y - ey, top = shape.y + ey;
  float longSide = std::max(shape.w, shape.h);
  const std::string at = place.name + ": ";
  auto fail = [&](const std::string& why) {
    f.why = at + why;
    return f;
  };
  if (shape.x < place.x0 - 0.02f || shape.x > place.x1 + 0.02f)
    return fail("x " + Num(shape.x) + " outside " + Num(place.x0) + ".." + Num(place.x1));
  // The angle is not wrapped: 350 degrees counts as 350 and not as 10.
  float turn = std::fabs(shape.rot);
  switch (place.kind) {
    case PlaceKind::Ground:
      if (base < place.y0 - 0.03f || base > place.y1 + 0.03f)
        return fail("its foot at y " + Num(base) + " is off the ground " + Num(place.y0) + ".." + Num(place.y1));
      // Only the centre x and the foot are tested against a hole, so a piece may overlap one with
      // its sides, and a foot exactly on the edge passes.
      for (const auto& h : place.holes)
        if (shape.x > h[0] && shape.x < h[2] && base > h[1] && base < h[3]) return fail("its foot stands in a gap of the ground");
      if (turn > 25) return fail("tilted " + Num(turn) + " degrees, too far to stand");
      // On the ground the piece's own foot sets depth and scale; the other kinds take theirs from
      // the place.
      f.depth = base;
      f.scale = perspective.ScaleAt(base);
      break;
    case PlaceKind::Surface: {
      float line = place.LineY(shape.x);
      if (std::fabs(base - line) > PlaceRules::kRestGap)
        return fail("its foot at y " + Num(base) + " does not rest on the surface at " + Num(line));
      // The centre must already lie within the place, and the turned sides may stick out by up to
      // 0.3 at either end.
      if (shape.x - ex < place.x0 - 0.3f || shape.x + ex > place.x1 + 0.3f) return fail("overhangs the end of the surface");
      if (turn > 12) return fail("tilted " + Num(turn) + " degrees, too far to rest");
      f.depth = place.depth;
      f.scale = perspective.ScaleAt(place.depth);
      break;
    }
    case PlaceKind::Hanging: {
      float line = place.LineY(shape.x);
      if (std::fabs(top - line) > PlaceRules::kHangGap)
        return fail("its top at y " + Num(top) + " does not hang from the line at " + Num(line));
      if (turn > 15) return fail("tilted " + Num(turn) + " degrees, too far to hang");
      f.depth = place.depth;
      f.scale = perspective.ScaleAt(place.depth);
      break;
    }
    // Wall, sky, water and tree: the whole turned box must stay inside the area, apart from a
    // small slack.
    default:
      if (shape.x - ex < place.x0 - 0.08f || shape.x + ex > place.x1 + 0.08f || base < place.y0 - 0.08f ||
          top > place.y1 + 0.08f)
        return fail("reaches out of the area");
      if (turn > 35) return fail("tilted " + Num(turn) + " degrees");
      f.depth = place.depth;
      f.scale = place.scale > 0 ? place.scale : perspective.ScaleAt(place.depth);
      break;
  }
  f.hasDepth = place.hasDepth;
  // Compares the unturned long side with what the place asks for. Natural size 1.1 at scale 0.8
  // asks for 0.88, so long sides from about 0.66 to 1.18 pass.
  float ratio = longSide / (natural * f.scale);
  if (ratio < PlaceRules::kSizeLo || ratio > PlaceRules::kSizeHi)
    return fail("size " + Num(longSide) + " does not fit there (about " + Num(natural * f.scale) + ")");
  f.ok = true;
  return f;
}

}  // namespace gq
