/*
 * Turns one structure's recipe into a painted image with a known centre. PaintStructure first
 * works out a world box for the kind of paint asked for, builds a Canvas of that size, hands it to
 * the matching painter, and lets Finish move the pixels and centre into the result. Painters work
 * in world units with y upward, and Canvas converts to pixels with y downward. Later shapes cover
 * earlier ones, so the order of calls inside a painter is its depth order. The box is fixed before
 * painting starts, so it has to allow for everything the painter will draw.
 */
#include "Structures.hpp"

#include <algorithm>
#include <cmath>

#include "Backdrop.hpp"

namespace gq {

using nlohmann::json;

namespace {

// A seed from a place in the picture. Places left of the middle are negative: they wrap round
// as a negative whole number does when it becomes unsigned, so every build draws the same.
unsigned SeedAt(float v) { return static_cast<unsigned>(static_cast<long long>(v)); }

// A key that is absent or holds something other than a string gives the default without an error,
// so "cloth": true still paints a cloth, in its default colour.
Rgba Col(const json& j, const char* key, const char* def) {
  return ParseColor(j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string(def));
}

// As with Col, a missing key or a value that is not a number quietly gives the default.
float F(const json& j, const char* key, float def) { return j.contains(key) && j[key].is_number() ? j[key].get<float>() : def; }

// Scales the colour and leaves alpha alone. Factors above 1 brighten, and nothing is clamped here:
// 0.9 shaded by 1.25 becomes 1.125.
Rgba Shade(Rgba c, float k) {
  c.r *= k;
  c.g *= k;
  c.b *= k;
  return c;
}

// Multiplies the alpha already there instead of replacing it, so a half-transparent colour with a
// = 0.6 ends at 0.3.
Rgba Alpha(Rgba c, float a) {
  c.a *= a;
  return c;
}

// A world-space drawing surface over the box x0..x1, y0..y1.
class Canvas {
 public:
  Canvas(float x0, float y0, float x1, float y1) : x0_(x0), y0_(y0), x1_(x1), y1_(y1) {
    // Rounds up to whole pixels so that a fraction of a pixel at the right or bottom edge is not
    // lost. Finish allows for the extra width and height.
    img_ = Image::Make(static_cast<int>(std::ceil((x1 - x0) * kStructurePpu)), static_cast<int>(std::ceil((y1 - y0) * kStructurePpu)));
  }
  float Px(float x) const { return (x - x0_) * kStructurePpu; }
  // World y grows upward and pixel rows grow downward, so rows are measured from the top of the
  // box: y1 lands on row 0.
  float Py(float y) const { return (y1_ - y) * kStructurePpu; }
  float Pu(float v) const { return v * kStructurePpu; }
  // The gradient runs over the shape's own height, from its highest point to its lowest, not over
  // the whole canvas. The points may therefore come in either winding, and the colours still fall
  // the right way up.
  void Poly(const std::vector<std::pair<float, float>>& world, const Rgba& top, const Rgba& bottom) {
    std::vector<std::pair<float, float>> pts;
    // Start values beyond any real pixel row, so the first point replaces both. In pixels the top
    // is the smallest y, hence min for ty and max for by.
    float ty = 1e9f, by = -1e9f;
    for (const auto& [x, y] : world) {
      pts.emplace_back(Px(x), Py(y));
      ty = std::min(ty, Py(y));
      by = std::max(by, Py(y));
    }
    FillPolygon(img_, pts, top, bottom, ty, by);
  }
  void Poly(const std::vector<std::pair<float, float>>& world, const Rgba& c) { Poly(world, c, c); }
  // ay is the lower edge and by the upper one. Poly sorts out the heights itself, so swapped edges
  // would still paint here, unlike in RoundRect.
  void Rect(float ax, float ay, float bx, float by, const Rgba& top, const Rgba& bottom) {
    Poly({{ax, ay}, {bx, ay}, {bx, by}, {ax, by}}, top, bottom);
  }
  void Rect(float ax, float ay, float bx, float by, const Rgba& c) { Rect(ax, ay, bx, by, c, c); }
  // Needs ax < bx and ay < by: the corner passed on is the upper left one, and the width and
  // height are plain differences that would turn negative if swapped.
  void RoundRect(float ax, float ay, float bx, float by, float r, const Rgba& top, const Rgba& bottom) {
    FillRoundRectGradient(img_, Px(ax), Py(by), Pu(bx - ax), Pu(by - ay), Pu(r), top, bottom);
  }
  void Ellipse(float cx, float cy, float rx, float ry, const Rgba& c) { FillEllipse(img_, Px(cx), Py(cy), Pu(rx), Pu(ry), c); }
  // The outer colour keeps the same red, green and blue with zero alpha, so the glow fades out
  // without drifting towards another hue.
  void Glow(float cx, float cy, float r, const Rgba& c) {
    Rgba e = c;
    e.a = 0;
    FillCircleGradient(img_, Px(cx), Py(cy), Pu(r), c, e);
  }
  void Line(float ax, float ay, float bx, float by, float width, const Rgba& c) {
    StrokeLine(img_, Px(ax), Py(ay), Px(bx), Py(by), Pu(width), c);
  }
  // Call once, after all painting, because the pixels are moved out of the canvas.
  void Finish(PaintedPiece& out) {
    out.image = std::move(img_);
    // The centre comes from the real pixel size, not from x1 and y1, because the constructor
    // rounded up. At 100 pixels per unit, a box 2.005 wide becomes 201 pixels, so its centre is x0
    // + 1.005. The left and top edges stay fixed, so the drawing does not shift.
    out.cx = x0_ + out.image.w / kStructurePpu * 0.5f;
    out.cy = y1_ - out.image.h / kStructurePpu * 0.5f;
  }

 private:
  float x0_, y0_, x1_, y1_;
  Image img_;
};

// y of a sagging line at x.
float Sag(float ax, float bx, float y, float sag, float x) {
  // A parabola: t is -1 and 1 at the ends, where the line is at y, and 0 in the middle, where it
  // hangs the full sag lower. From 0 to 4 at y = 3 with sag 0.4, x = 2 gives 2.6 and x = 1 gives 3
  // - 0.4 * 0.75 = 2.7. Outside the span the max keeps it at y.
  float mid = (ax + bx) * 0.5f, half = (bx - ax) * 0.5f;
  float t = (x - mid) / half;
  return y - sag * std::max(0.f, 1 - t * t);
}

// Light bulbs or bunting flags along a sagging line.
void Garland(Canvas& c, const json& j, float ax, float bx, float y, float sag) {
  std::string style = j.value("style", std::string("lights"));
  Rgba cord = Col(j, "cord", style == "rope" ? "#8a6a48" : "#3a3148");
  // About eight straight pieces per world unit, and at least eight, so that short lines still look
  // curved.
  int steps = std::max(8, static_cast<int>((bx - ax) * 8));
  for (int i = 0; i < steps; ++i) {
    float xa = ax + (bx - ax) * i / steps, xb = ax + (bx - ax) * (i + 1) / steps;
    c.Line(xa, Sag(ax, bx, y, sag, xa), xb, Sag(ax, bx, y, sag, xb), 0.05f, cord);
  }
  if (style == "rope") return;
  std::vector<Rgba> colors;
  if (j.contains("colors"))
    for (const json& k : j["colors"]) colors.push_back(ParseColor(k.get<std::string>()));
  // Also covers an empty "colors" list, which would otherwise make the modulo below divide by
  // zero.
  if (colors.empty()) colors = {ParseColor("#ffd45c"), ParseColor("#ff6b8b"), ParseColor("#7ee0ff"), ParseColor("#a6ff7a")};
  float gap = F(j, "gap", style == "bunting" ? 0.62f : 0.45f);
  // Whole gaps that fit, then stretched to fill the span exactly. A span of 4 with gap 0.45 gives
  // 8 gaps of 0.5, so nine bulbs, one at each end.
  int n = std::max(1, static_cast<int>((bx - ax) / gap));
  for (int i = 0; i <= n; ++i) {
    float x = ax + (bx - ax) * i / n, ly = Sag(ax, bx, y, sag, x);
    const Rgba& k = colors[static_cast<size_t>(i) % colors.size()];
    if (style == "bunting") {
      // A flag fills the space between two neighbouring points, so n gaps carry n flags and the
      // last point starts none.
      if (i == n) break;
      float xm = x + (bx - ax) / n * 0.5f, xe = ax + (bx - ax) * (i + 1) / n;
      float ym = Sag(ax, bx, y, sag, xm);
      // The upper corners follow the cord on each side, so flags tilt with the sag. The 0.04
      // insets leave a small space between neighbours.
      c.Poly({{x + 0.04f, ly}, {xe - 0.04f, Sag(ax, bx, y, sag, xe)}, {xm, ym - 0.42f}}, k, Shade(k, 0.85f));
    } else {
      c.Glow(x, ly - 0.12f, 0.26f, Alpha(k, 0.45f));
      c.Ellipse(x, ly - 0.1f, 0.075f, 0.1f, k);
      c.Ellipse(x - 0.02f, ly - 0.08f, 0.025f, 0.035f, {1, 1, 1, 0.8f});
    }
  }
}

// Painted from back to front: legs, then cloth or apron, then the top board, which hides the upper
// ends of everything below it.
void Table(const Structure& s, Canvas& c) {
  const json& j = s.recipe;
  Rgba wood = Col(j, "wood", "#b77b4a");
  float hw = s.w * 0.5f, top = s.base + s.h;
  // Back legs, lighter and shorter, then front legs.
  for (float fx : {-hw + 0.55f, hw - 0.55f}) c.Rect(s.x + fx - 0.06f, s.base + 0.25f, s.x + fx + 0.06f, top, Shade(wood, 0.7f), Shade(wood, 0.55f));
  for (float fx : {-hw + 0.25f, hw - 0.25f}) c.Rect(s.x + fx - 0.09f, s.base, s.x + fx + 0.09f, top, Shade(wood, 0.9f), Shade(wood, 0.7f));
  if (j.contains("cloth")) {
    Rgba cloth = Col(j, "cloth", "#ffffff");
    float drop = F(j, "drop", 0.55f);
    c.Rect(s.x - hw, top - drop, s.x + hw, top + 0.02f, cloth, Shade(cloth, 0.9f));
    // A scalloped hem.
    int n = std::max(3, static_cast<int>(s.w / 0.45f));
    // The ellipses are centred on the cloth's lower edge and share its bottom shade, so only their
    // lower halves show, as scallops. A table 2 wide gets 4 of them, each 0.5 across.
    for (int i = 0; i < n; ++i) {
      float x = s.x - hw + (i + 0.5f) * s.w / n;
      c.Ellipse(x, top - drop, s.w / n * 0.5f, 0.12f, Shade(cloth, 0.9f));
    }
    if (j.contains("pattern")) {
      Rgba dot = Col(j, "pattern", "#ffffff");
      // Uses the same n as the hem, so each dot sits above the middle of a scallop.
      for (int i = 0; i < n; ++i) c.Ellipse(s.x - hw + (i + 0.5f) * s.w / n, top - drop * 0.45f, 0.07f, 0.07f, dot);
    }
  } else {
    c.Rect(s.x - hw + 0.05f, top - 0.3f, s.x + hw - 0.05f, top - 0.12f, Shade(wood, 0.75f));
  }
  c.RoundRect(s.x - hw, top - 0.14f, s.x + hw, top + 0.04f, 0.06f, Shade(wood, 1.12f), wood);
}

void Shelf(const Structure& s, Canvas& c) {
  const json& j = s.recipe;
  Rgba wood = Col(j, "wood", "#c48a55");
  // "top" replaces base + h. PaintStructure reads the same key with the same default to place the
  // box, so the two must change together.
  float hw = s.w * 0.5f, top = F(j, "top", s.base + s.h);
  for (float fx : {-hw + 0.4f, hw - 0.4f}) {
    c.Poly({{s.x + fx - 0.06f, top - 0.14f}, {s.x + fx + 0.06f, top - 0.14f}, {s.x + fx + 0.06f, top - 0.6f}}, Shade(wood, 0.7f));
    c.Rect(s.x + fx - 0.06f, top - 0.6f, s.x + fx + 0.02f, top - 0.14f, Shade(wood, 0.65f));
  }
  // A translucent black strip just below the board, painted over the brackets as its shadow.
  c.Rect(s.x - hw + 0.04f, top - 0.24f, s.x + hw - 0.04f, top - 0.14f, {0, 0, 0, 0.18f});
  c.RoundRect(s.x - hw, top - 0.16f, s.x + hw, top + 0.02f, 0.04f, Shade(wood, 1.1f), Shade(wood, 0.9f));
}

// The measurements come from StallGeometry rather than being worked out here. The awning is
// painted after the back, posts and counter so that it overlaps the post tops.
void Stall(const Structure& s, Canvas& c) {
  const json& j = s.recipe;
  StallGeometry g = StallGeometry::Of(s);
  Rgba wood = Col(j, "wood", "#a8703f"), back = Col(j, "back", "#6e4a2e");
  Rgba a = Col(j, "stripeA", "#e8413c"), b = Col(j, "stripeB", "#fff4e0");
  // Back board and posts.
  c.Rect(g.x0 + 0.15f, g.counterTop, g.x1 - 0.15f, g.awningBottom, Shade(back, 0.85f), back);
  for (float x : {g.x0 + 0.12f, g.x1 - 0.12f}) c.Rect(x - 0.09f, s.base, x + 0.09f, g.awningTop - 0.1f, Shade(wood, 0.95f), Shade(wood, 0.7f));
  // Counter: upright planks with dark seams, a lighter top board.
  c.Rect(g.x0 + 0.05f, s.base, g.x1 - 0.05f, g.counterTop - 0.1f, Shade(wood, 0.9f), Shade(wood, 0.72f));
  int planks = std::max(3, static_cast<int>((g.x1 - g.x0) / 0.45f));
  // Starts at 1 because only the joints between planks need a seam. A counter 3 wide has 6 planks
  // and 5 seams.
  for (int i = 1; i < planks; ++i) {
    float x = g.x0 + 0.05f + i * (g.x1 - g.x0 - 0.1f) / planks;
    c.Line(x, s.base + 0.05f, x, g.counterTop - 0.15f, 0.025f, Shade(wood, 0.55f));
  }
  c.RoundRect(g.x0 - 0.08f, g.counterTop - 0.16f, g.x1 + 0.08f, g.counterTop + 0.02f, 0.05f, Shade(wood, 1.18f), Shade(wood, 0.95f));
  // Awning: stripes, then a scalloped front edge.
  int n = std::max(4, static_cast<int>((g.x1 - g.x0 + 0.3f) / 0.42f));
  // The awning reaches 0.15 past the stall on both sides, and the stripe width is refitted to
  // that: 3.3 / 0.42 gives 7 stripes of about 0.47. An odd count ends on the colour it began with.
  float ax0 = g.x0 - 0.15f, ax1 = g.x1 + 0.15f, w = (ax1 - ax0) / n;
  for (int i = 0; i < n; ++i) {
    const Rgba& k = i % 2 == 0 ? a : b;
    c.Poly({{ax0 + i * w, g.awningBottom + 0.12f}, {ax0 + (i + 1) * w, g.awningBottom + 0.12f},
            {ax0 + (i + 1) * w - 0.04f, g.awningTop}, {ax0 + i * w + 0.04f, g.awningTop}},
           Shade(k, 1.0f), Shade(k, 0.9f));
    c.Ellipse(ax0 + (i + 0.5f) * w, g.awningBottom + 0.12f, w * 0.5f, 0.16f, Shade(k, 0.92f));
  }
  c.Rect(ax0, g.awningTop - 0.1f, ax1, g.awningTop + 0.04f, Shade(a, 0.7f));
  if (j.value("lights", false)) {
    // Works on a copy because the recipe is const. Forcing the style keeps the recipe's own
    // "style" from turning these into bunting or bare rope, while "colors", "gap" and "cord" still
    // apply. A sag of 0 makes the string straight.
    json l = j;
    l["style"] = "lights";
    Garland(c, l, ax0 + 0.1f, ax1 - 0.1f, g.awningBottom - 0.02f, 0.0f);
  }
}

void Line(const Structure& s, Canvas& c) {
  const json& j = s.recipe;
  // PaintStructure reads these keys, and "sag" and "posts", with the same defaults to size the
  // canvas. A default changed here alone would leave the box out of step with the line.
  float ax = F(j, "x0", s.x - s.w * 0.5f), bx = F(j, "x1", s.x + s.w * 0.5f), y = F(j, "y", s.base + s.h);
  float sag = F(j, "sag", 0.4f);
  if (j.value("posts", false)) {
    Rgba wood = Col(j, "wood", "#8a5a34");
    for (float x : {ax, bx}) c.Rect(x - 0.07f, s.base, x + 0.07f, y + 0.15f, Shade(wood, 1.05f), Shade(wood, 0.75f));
  }
  Garland(c, j, ax, bx, y, sag);
}

void Wreck(const Structure& s, Canvas& c) {
  const json& j = s.recipe;
  Rgba wood = Col(j, "wood", "#6b4a36"), dark = Shade(wood, 0.6f);
  // The deck sits at 62% of the height. The mast rises another 55% above it, so the wreck goes
  // past base + h, and PaintStructure gives it a taller box.
  float x0 = s.x - s.w * 0.5f, x1 = s.x + s.w * 0.5f, b = s.base, deck = s.base + s.h * 0.62f;
  // Hull: a rounded bottom half sunk in the sand, the stern raised.
  std::vector<std::pair<float, float>> hull = {{x0, deck + 0.25f}, {x0 + 0.3f, b + s.h * 0.2f}, {x0 + s.w * 0.2f, b},
                                               {x1 - s.w * 0.25f, b}, {x1 - 0.15f, b + s.h * 0.25f}, {x1, deck + 0.7f},
                                               {x1 - s.w * 0.12f, deck + 0.55f}, {x1 - s.w * 0.2f, deck}, {x0 + 0.2f, deck}};
  c.Poly(hull, Shade(wood, 1.1f), dark);
  for (int i = 1; i < 6; ++i) {
    float y = b + (deck - b) * i / 6;
    c.Line(x0 + 0.35f, y, x1 - 0.3f, y + 0.05f, 0.03f, Shade(wood, 0.5f));
  }
  for (int i = 0; i < 4; ++i) {
    float px = x0 + s.w * (0.22f + 0.15f * i), py = b + (deck - b) * 0.62f;
    // A dark disc with a smaller one on top leaves a 0.06 ring as the porthole's frame.
    c.Ellipse(px, py, 0.2f, 0.2f, Shade(wood, 0.4f));
    c.Ellipse(px, py, 0.14f, 0.14f, ParseColor("#2a5a7a"));
  }
  // A torn hole, the rail and a broken mast.
  c.Poly({{x0 + s.w * 0.62f, b + 0.4f}, {x0 + s.w * 0.7f, b + 0.25f}, {x0 + s.w * 0.78f, b + 0.55f}, {x0 + s.w * 0.7f, b + 0.9f}}, ParseColor("#1d3b55"));
  c.Rect(x0 + 0.2f, deck - 0.05f, x1 - s.w * 0.2f, deck + 0.08f, Shade(wood, 1.25f));
  for (int i = 0; i < 9; ++i) {
    float x = x0 + 0.35f + i * (s.w * 0.72f) / 8;
    c.Line(x, deck, x, deck + 0.45f, 0.05f, Shade(wood, 1.1f));
  }
  c.Line(x0 + 0.25f, deck + 0.45f, x1 - s.w * 0.22f, deck + 0.45f, 0.06f, Shade(wood, 1.15f));
  float mx = s.x - s.w * 0.05f;
  c.Poly({{mx - 0.12f, deck}, {mx + 0.12f, deck}, {mx + 0.35f, deck + s.h * 0.55f}, {mx + 0.12f, deck + s.h * 0.5f}}, Shade(wood, 0.9f));
  // Weed and barnacles growing on it.
  Rng rng(SeedAt(s.x * 100 + 7));
  // The seed depends only on x, so moving the wreck rearranges the specks. At x = 1.5 the seed is
  // 157.
  for (int i = 0; i < 24; ++i) {
    float x = rng.Uniform(x0 + 0.4f, x1 - 0.4f), y = rng.Uniform(b + 0.1f, deck - 0.2f);
    c.Ellipse(x, y, 0.06f, 0.05f, ParseColor("#c8d8c0c0"));
  }
}

void Ledge(const Structure& s, Canvas& c) {
  const json& j = s.recipe;
  Rgba rock = Col(j, "rock", "#7d8aa0"), moss = Col(j, "moss", "#5fae6e");
  float hw = s.w * 0.5f, top = s.base + s.h;
  // One generator feeds all the loops below, so changing how many numbers an earlier loop draws
  // also alters the later spots and moss.
  Rng rng(SeedAt(s.x * 37 + 11));
  // A lumpy boulder: overlapping rounded blobs, a flat mossy top to rest things on.
  for (int i = 0; i < 7; ++i) {
    // Spreads the seven blobs evenly from -0.75 to 0.75 of the half width, in steps of 0.25.
    float fx = -0.75f + 1.5f * i / 6.f;
    float r = s.h * rng.Uniform(0.42f, 0.6f);
    c.Ellipse(s.x + fx * hw, s.base + r * 0.8f, r * 1.05f, r * 0.85f, Shade(rock, rng.Uniform(0.72f, 0.9f)));
  }
  c.RoundRect(s.x - hw * 0.92f, s.base, s.x + hw * 0.92f, top - 0.05f, s.h * 0.35f, Shade(rock, 1.05f), Shade(rock, 0.72f));
  c.RoundRect(s.x - hw * 0.84f, top - 0.2f, s.x + hw * 0.84f, top + 0.02f, 0.1f, Shade(moss, 1.1f), moss);
  for (int i = 0; i < 8; ++i)
    c.Ellipse(rng.Uniform(s.x - hw * 0.7f, s.x + hw * 0.7f), rng.Uniform(s.base + 0.2f, top - 0.35f), rng.Uniform(0.08f, 0.22f), 0.07f, Shade(rock, 0.65f));
  for (int i = 0; i < 5; ++i)
    c.Ellipse(rng.Uniform(s.x - hw * 0.8f, s.x + hw * 0.8f), top - 0.22f - rng.Uniform(0, 0.25f), 0.09f, 0.14f, Shade(moss, 0.85f));
}

void Facade(const Structure& s, Canvas& c) {
  const json& j = s.recipe;
  Rgba wall = Col(j, "wall", "#e8b48a"), trim = Col(j, "trim", "#fff4e4"), glass = Col(j, "glass", "#9fd8f0");
  Rgba a = Col(j, "stripeA", "#2f9e6e"), b = Col(j, "stripeB", "#f4fff8");
  float hw = s.w * 0.5f, top = s.base + s.h, sill = s.base + F(j, "sill", 1.0f), awn = s.base + F(j, "awningAt", 3.0f);
  c.Rect(s.x - hw, s.base, s.x + hw, top, Shade(wall, 1.05f), Shade(wall, 0.92f));
  c.Rect(s.x - hw - 0.1f, top - 0.25f, s.x + hw + 0.1f, top, Shade(trim, 0.95f));
  // Upper windows in rows, each with a sill and a pane cross.
  int cols = std::max(2, static_cast<int>(s.w / 1.5f));
  // Starts above the awning, whose top is at awn + 0.75; the window sills begin at awn + 1.02.
  float wy0 = awn + 1.1f;
  // A row is added only if it stays clear of the top trim. With base 0, height 8 and the awning at
  // 3, rows start at 4.1 and 5.8; 7.5 would reach 8.6, past 7.65. A low facade gets no rows.
  for (float y = wy0; y + 1.1f < top - 0.35f; y += 1.7f) {
    for (int i = 0; i < cols; ++i) {
      float x = s.x - hw + (i + 0.5f) * s.w / cols;
      c.Rect(x - 0.42f, y, x + 0.42f, y + 1.05f, Shade(trim, 1.0f));
      c.Rect(x - 0.34f, y + 0.08f, x + 0.34f, y + 0.97f, Shade(glass, 1.05f), Shade(glass, 0.85f));
      c.Line(x, y + 0.1f, x, y + 0.95f, 0.05f, trim);
      c.Line(x - 0.32f, y + 0.55f, x + 0.32f, y + 0.55f, 0.05f, trim);
      c.Rect(x - 0.5f, y - 0.08f, x + 0.5f, y + 0.02f, Shade(trim, 0.85f));
    }
  }
  // Shop window with its display sill, the door, then the awning.
  float door = s.x + hw - 0.9f;
  c.Rect(s.x - hw + 0.3f, s.base + 0.3f, door - 0.6f, awn - 0.1f, Shade(trim, 0.9f));
  c.Rect(s.x - hw + 0.4f, sill, door - 0.7f, awn - 0.2f, Shade(glass, 0.8f), Shade(glass, 0.6f));
  c.Poly({{s.x - hw + 0.6f, awn - 0.3f}, {s.x - hw + 1.2f, awn - 0.3f}, {s.x - hw + 0.6f, sill + 0.8f}}, {1, 1, 1, 0.25f});
  c.Rect(s.x - hw + 0.35f, sill - 0.12f, door - 0.65f, sill + 0.02f, Shade(trim, 0.75f));
  c.Rect(door - 0.4f, s.base, door + 0.4f, awn - 0.15f, Col(j, "door", "#7a4a3a"));
  c.Ellipse(door + 0.25f, s.base + 0.9f, 0.05f, 0.05f, ParseColor("#ffd45c"));
  int n = std::max(4, static_cast<int>(s.w / 0.5f));
  float w = (s.w + 0.2f) / n, ax0 = s.x - hw - 0.1f;
  for (int i = 0; i < n; ++i) {
    const Rgba& k = i % 2 == 0 ? a : b;
    c.Poly({{ax0 + i * w, awn + 0.1f}, {ax0 + (i + 1) * w, awn + 0.1f}, {ax0 + (i + 1) * w, awn + 0.75f}, {ax0 + i * w, awn + 0.75f}}, k, Shade(k, 0.9f));
    c.Ellipse(ax0 + (i + 0.5f) * w, awn + 0.1f, w * 0.5f, 0.13f, Shade(k, 0.9f));
  }
}

void Dome(const Structure& s, Canvas& c) {
  const json& j = s.recipe;
  Rgba glass = Col(j, "glass", "#9fe8ff40"), rim = Col(j, "rim", "#c8d0e8");
  float hw = s.w * 0.5f;
  std::vector<std::pair<float, float>> pts;
  // Half an ellipse from the right foot over the top to the left foot. The 41 points make 40 rim
  // pieces, and the polygon's closing edge is the flat base.
  for (int i = 0; i <= 40; ++i) {
    float t = 3.14159265f * i / 40;
    pts.emplace_back(s.x + hw * std::cos(t), s.base + s.h * std::sin(t));
  }
  c.Poly(pts, glass, Alpha(glass, 0.6f));
  for (int i = 0; i < 40; ++i) c.Line(pts[i].first, pts[i].second, pts[i + 1].first, pts[i + 1].second, 0.08f, rim);
  for (int k = 1; k < 4; ++k) {
    // The ribs are narrower half ellipses that all meet at the top. For k = 1 to 3 they stand at
    // about 0.71, 0 and -0.71 of the half width at the base.
    float fx = hw * std::cos(3.14159265f * k / 4);
    for (int i = 0; i < 12; ++i) {
      float y0 = s.base + s.h * i / 12, y1 = s.base + s.h * (i + 1) / 12;
      // Solves the ellipse for x at a given height. With fx = 1.414, half way up gives 1.414 *
      // 0.866 = 1.22. The max stops rounding at the very top from giving sqrt a negative number
      // and so a NaN.
      float x0 = s.x + fx * std::sqrt(std::max(0.f, 1 - (y0 - s.base) * (y0 - s.base) / (s.h * s.h)));
      float x1 = s.x + fx * std::sqrt(std::max(0.f, 1 - (y1 - s.base) * (y1 - s.base) / (s.h * s.h)));
      c.Line(x0, y0, x1, y1, 0.04f, Alpha(rim, 0.6f));
    }
  }
  c.Poly({{s.x - hw * 0.6f, s.base + s.h * 0.6f}, {s.x - hw * 0.45f, s.base + s.h * 0.8f}, {s.x - hw * 0.3f, s.base + s.h * 0.86f},
          {s.x - hw * 0.5f, s.base + s.h * 0.62f}},
         {1, 1, 1, 0.35f});
  // The base ring comes last, to cover the feet of the rim and ribs.
  c.Rect(s.x - hw - 0.15f, s.base, s.x + hw + 0.15f, s.base + 0.25f, Shade(rim, 0.9f), Shade(rim, 0.6f));
}

void Post(const Structure& s, Canvas& c) {
  const json& j = s.recipe;
  Rgba metal = Col(j, "metal", "#3a3f55"), light = Col(j, "light", "#ffe8a0");
  float top = s.base + s.h;
  c.Rect(s.x - 0.07f, s.base, s.x + 0.07f, top - 0.3f, Shade(metal, 1.2f), metal);
  c.Rect(s.x - 0.16f, s.base, s.x + 0.16f, s.base + 0.2f, metal);
  // The glow goes before the lamp so that it lies behind it and does not tint it.
  c.Glow(s.x, top - 0.15f, 0.9f, Alpha(light, 0.45f));
  c.Poly({{s.x - 0.22f, top - 0.45f}, {s.x + 0.22f, top - 0.45f}, {s.x + 0.15f, top}, {s.x - 0.15f, top}}, light, Shade(light, 0.9f));
  c.Rect(s.x - 0.26f, top - 0.5f, s.x + 0.26f, top - 0.42f, metal);
  c.Poly({{s.x - 0.2f, top}, {s.x + 0.2f, top}, {s.x, top + 0.15f}}, metal);
}

void Rug(const Structure& s, Canvas& c) {
  const json& j = s.recipe;
  Rgba a = Col(j, "color", "#ff8fb8"), b = Col(j, "border", "#ffd45c");
  float cy = s.base + s.h * 0.5f;
  c.Ellipse(s.x, cy, s.w * 0.5f, s.h * 0.5f, b);
  // The inner ellipse leaves the border showing, 0.18 at the sides and 0.1 at top and bottom. The
  // rug must be wider than 0.36 and taller than 0.2 for these radii to stay positive.
  c.Ellipse(s.x, cy, s.w * 0.5f - 0.18f, s.h * 0.5f - 0.1f, a);
  c.Ellipse(s.x, cy, s.w * 0.3f, s.h * 0.28f, Shade(a, 0.9f));
}

}  // namespace

// Returns false for an unknown paint name and leaves out untouched; error may be null. A new
// painter needs a branch in the chain below, and its own box if it draws beyond the default
// margins.
bool PaintStructure(const Structure& s, PaintedPiece& out, std::string* error) {
  const json& j = s.recipe;
  float hw = s.w * 0.5f;
  // The default margins leave room for overhangs, such as the dome's base ring, 0.15 wider than
  // the dome on each side.
  float x0 = s.x - hw - 0.4f, x1 = s.x + hw + 0.4f, y0 = s.base - 0.2f, y1 = s.base + s.h + 0.4f;
  if (s.paint == "line") {
    x0 = F(j, "x0", s.x - hw) - 0.4f;
    x1 = F(j, "x1", s.x + hw) + 0.4f;
    float y = F(j, "y", s.base + s.h);
    y1 = y + 0.4f;
    // With posts the box must reach the ground. Without them it ends 0.8 below the lowest point of
    // the line, enough for flags that hang 0.42: at y = 3 and sag 0.4 the box stops at 1.8 and the
    // lowest tip is near 2.18.
    y0 = j.value("posts", false) ? s.base - 0.1f : y - F(j, "sag", 0.4f) - 0.8f;
  } else if (s.paint == "shelf") {
    float top = F(j, "top", s.base + s.h);
    // The box follows the board rather than the ground, so a high shelf does not carry a tall
    // empty image. The brackets reach 0.6 below the top.
    y0 = top - 0.8f;
    y1 = top + 0.2f;
  } else if (s.paint == "wreck") {
    // The mast ends at 0.62 + 0.55 = 1.17 times the height, which 1.3 covers.
    y1 = s.base + s.h * 1.3f;
  } else if (s.paint == "post") {
    // Sized for the glow, not the pole: its radius is 0.9, and it reaches 0.75 above the top.
    x0 = s.x - 1.0f;
    x1 = s.x + 1.0f;
    y1 = s.base + s.h + 1.0f;
  }
  Canvas c(x0, y0, x1, y1);
  if (s.paint == "table") Table(s, c);
  else if (s.paint == "shelf") Shelf(s, c);
  else if (s.paint == "stall") Stall(s, c);
  else if (s.paint == "line") Line(s, c);
  else if (s.paint == "wreck") Wreck(s, c);
  else if (s.paint == "ledge") Ledge(s, c);
  else if (s.paint == "facade") Facade(s, c);
  else if (s.paint == "dome") Dome(s, c);
  else if (s.paint == "post") Post(s, c);
  else if (s.paint == "rug") Rug(s, c);
  else {
    if (error) *error = "no painter for " + s.paint;
    return false;
  }
  c.Finish(out);
  return true;
}

}  // namespace gq
