// Where things belong in a theme picture. Every hidden item (content/items.json) and every prop
// (content/props.json) names the kinds of place it belongs in and its natural size; every theme
// recipe names its places: ground bands things stand on, surfaces they rest on, lines they hang
// from, and areas of sky, water, wall and tree. Its fixed structures (tables, stalls, shelves, big
// trees) bring places of their own. A perspective law sizes everything by how far back it stands.
//
// The generator puts each piece only where it belongs; the validator reads the same model and
// checks every piece of the result against it.
#pragma once

#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace gq {

enum class PlaceKind { Ground, Surface, Hanging, Wall, Sky, Water, Tree };

const char* KindName(PlaceKind k);
bool ParseKind(const std::string& s, PlaceKind& out);

// Scale of a standing thing by the y of its base: piecewise linear between the recipe's points,
// held at the end values beyond them.
struct Perspective {
  std::vector<std::pair<float, float>> points;  // (base y, scale), y rising
  float ScaleAt(float y) const;
};

struct Place {
  std::string name;
  PlaceKind kind = PlaceKind::Ground;
  // Ground: bases lie in x0..x1, y0..y1 (y0 the front edge). Surface and hanging: the line from
  // (x0, y0) to (x1, y0), sagging by `sag` in its middle. Wall, sky, water, tree: the box.
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float sag = 0;
  float curveX0 = 0, curveX1 = 0;  // line kinds: the ends the sag is measured between (0, 0: x0 and x1)
  float scale = 0;         // sky and water: the size of what floats there; 0 means the perspective's at `depth`
  bool hasDepth = true;    // sky and water stand nowhere: no drawing order to keep
  float depth = 0;         // base y of what carries the place (its front foot), for drawing order and size
  std::vector<std::array<float, 4>> holes;  // ground: boxes no base may lie in (a pond, a table's top)
  std::string structure;   // the structure that brings the place, if any
  float LineY(float x) const;
  bool IsLine() const { return kind == PlaceKind::Surface || kind == PlaceKind::Hanging; }
};

// A fixed piece of a picture from the recipe's "structures": painted (a table, a stall, a shelf,
// a line of lights, a wreck, a ledge) or a big picture standing on the ground (a tree, a house).
struct Structure {
  std::string name;
  std::string paint;      // painted kind, or empty for a picture
  std::string icon;       // picture: the scenery icon
  float x = 0, base = 0;  // centre x and the y its front foot stands at
  float w = 0, h = 0;     // painted: outer size; picture: the long side in h (w = 0)
  int order = 2;
  bool flip = false;
  nlohmann::json recipe;  // the recipe entry, for the painter's colours and details
  // Lies flat on the ground (a rug): things stand on it, so it keeps no drawing order by depth.
  bool Flat() const { return paint == "rug"; }
};

// Geometry of a painted market stall, shared by the painter and the places it brings.
struct StallGeometry {
  float counterTop, awningBottom, awningTop, x0, x1;
  static StallGeometry Of(const Structure& s);
};

struct PlaceInfo {
  std::vector<PlaceKind> kinds;
  float size = 1.1f;  // long side in world units at scale 1
  bool Allows(PlaceKind k) const;
  std::string KindsText() const;  // "ground or surface"
};

struct PlaceCatalogue {
  std::map<std::string, PlaceInfo> props;  // by icon name
  std::map<int, PlaceInfo> items;          // by item id
  // The entry for a sprite path (Textures/items/item_<id>, Textures/props/<icon>, Textures/scenery/<icon>);
  // nullptr for the picture's own painted art and for unknown sprites (`known` tells which).
  const PlaceInfo* ForSprite(const std::string& sprite, bool* painted = nullptr) const;
};

bool LoadPlaceCatalogue(const std::string& contentDir, PlaceCatalogue& out, std::string* error);

struct ThemePlaces {
  Perspective perspective;
  std::vector<Place> places;
  std::vector<Structure> structures;
  const Place* Find(const std::string& name) const;
  const Structure* FindStructure(const std::string& name) const;
};

// Reads a recipe's "perspective", "places" and "structures"; false with a message when malformed.
bool ReadThemePlaces(const nlohmann::json& recipe, ThemePlaces& out, std::string* error);

// A piece as placed: centre, turn (degrees) and unrotated world size.
struct Shape {
  float x = 0, y = 0, rot = 0, w = 0, h = 0;
  float Ex() const;  // half extents of the turned box
  float Ey() const;
};

struct Fit {
  bool ok = false;
  std::string why;        // what is wrong, when not ok
  bool hasDepth = false;  // drawing order applies
  float depth = 0;        // base y it stands at, for drawing order
  float scale = 1;        // the size the place asks for, relative to the natural size
};

// Limits the generator keeps and the validator checks.
struct PlaceRules {
  static constexpr float kSizeLo = 0.75f, kSizeHi = 1.34f;  // size against natural size x place scale
  static constexpr float kRestGap = 0.12f;   // world units: how far a base may sit from its surface line
  static constexpr float kHangGap = 0.16f;   // world units: how far a top may sit from its line
  static constexpr float kDepthSlack = 0.3f; // world units of base y: standing pieces closer than this are side by side
};

// Whether `shape`, a piece of natural size `natural`, sits properly in `place`.
Fit FitPlace(const Place& place, const Perspective& perspective, const Shape& shape, float natural);

}  // namespace gq
