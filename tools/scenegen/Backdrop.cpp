/*
 * Paints a theme's background from the recipe's "backdrop" entry, back to front: sky gradient,
 * glows, rear specks, shapes marked "before", the rolling layers with their rims and tufts, the
 * remaining shapes, and front specks. PaintShape handles one shape and picks its drawing by type.
 * All steps share one random generator seeded once, so the order of the steps and the number of
 * draws in each affect every random detail that follows.
 */
#include "Backdrop.hpp"

#include <algorithm>
#include <cmath>

namespace gq {

using nlohmann::json;

namespace {

Rgba Color(const json& j, const char* key, const char* def) {
  return ParseColor(j.contains(key) ? j[key].get<std::string>() : std::string(def));
}

// Falls back for each element on its own: an array holding one number sets the lower bound and
// leaves the upper at its default.
float Range(const json& j, const char* key, int i, float def) {
  if (!j.contains(key) || !j[key].is_array() || j[key].size() <= static_cast<size_t>(i)) return def;
  return j[key][i].get<float>();
}

// Painted shapes over the bands: ponds, paths, rugs, wallpaper stripes, floor planks, light rays.
void PaintShape(Image& img, const json& s, const WorldRect& area, float ppu, Rng& rng) {
  auto px = [&](float x) { return (x - area.x0) * ppu; };
  // World y rises while image rows run down, so y is measured from the top edge. With area.y1 10
  // and ppu 50, y 8 lands on row 100.
  auto py = [&](float y) { return (area.y1 - y) * ppu; };
  std::string type = s.value("type", std::string());
  Rgba c = Color(s, "color", "#ffffff");
  // Without an "area" the shape covers the whole picture.
  auto box = [&](float& x0, float& y0, float& x1, float& y1) {
    x0 = Range(s, "area", 0, area.x0);
    y0 = Range(s, "area", 1, area.y0);
    x1 = Range(s, "area", 2, area.x1);
    y1 = Range(s, "area", 3, area.y1);
  };
  if (type == "ellipse") {
    float x = s.value("x", 0.f), y = s.value("y", 0.f), rx = s.value("rx", 1.f), ry = s.value("ry", 1.f);
    // The rim is a larger ellipse painted first, so only its edge stays visible. Its vertical
    // width is 0.6 of the sideways one: 0.2 gives 0.12 above and below.
    if (s.contains("rim")) FillEllipse(img, px(x), py(y), (rx + s.value("rimWidth", 0.2f)) * ppu, (ry + s.value("rimWidth", 0.2f) * 0.6f) * ppu, Color(s, "rim", "#ffffff"));
    FillEllipse(img, px(x), py(y), rx * ppu, ry * ppu, c);
    if (s.contains("inner")) FillEllipse(img, px(x), py(y - ry * 0.15f), rx * 0.7f * ppu, ry * 0.55f * ppu, Color(s, "inner", "#ffffff"));
  } else if (type == "poly") {
    std::vector<std::pair<float, float>> pts;
    float top = 1e9f, bottom = -1e9f;
    for (const json& p : s["points"]) {
      pts.emplace_back(px(p[0].get<float>()), py(p[1].get<float>()));
      top = std::min(top, pts.back().second);
      bottom = std::max(bottom, pts.back().second);
    }
    // The gradient runs over the polygon's own height. Without a "bottom" colour it falls back to
    // the main one and the fill is even.
    FillPolygon(img, pts, c, Color(s, "bottom", s.value("color", std::string("#ffffff")).c_str()), top, bottom);
  } else if (type == "rect") {
    float x0, y0, x1, y1;
    box(x0, y0, x1, y1);
    FillPolygon(img, {{px(x0), py(y1)}, {px(x1), py(y1)}, {px(x1), py(y0)}, {px(x0), py(y0)}}, c, Color(s, "bottom", s.value("color", std::string("#ffffff")).c_str()), py(y1), py(y0));
  } else if (type == "stripes") {
    float x0, y0, x1, y1;
    box(x0, y0, x1, y1);
    float w = s.value("width", 0.8f);
    Rgba b = Color(s, "color2", "#ffffff00");
    int i = 0;
    for (float x = x0; x < x1; x += w, ++i) {
      const Rgba& k = i % 2 == 0 ? c : b;
      // A fully transparent stripe is skipped and leaves a gap, while the loop still advances so
      // the alternation holds.
      if (k.a <= 0) continue;
      float xe = std::min(x1, x + w);
      FillPolygon(img, {{px(x), py(y1)}, {px(xe), py(y1)}, {px(xe), py(y0)}, {px(x), py(y0)}}, k);
    }
  } else if (type == "dots") {
    float x0, y0, x1, y1;
    box(x0, y0, x1, y1);
    float step = s.value("step", 1.0f), r = s.value("r", 0.08f);
    int row = 0;
    // Odd rows start half a step further right, which staggers the dots.
    for (float y = y0 + step * 0.5f; y < y1; y += step, ++row)
      for (float x = x0 + step * (row % 2 ? 1.f : 0.5f); x < x1; x += step) FillEllipse(img, px(x), py(y), r * ppu, r * ppu, c);
  } else if (type == "planks") {
    // Floor boards running into the distance: lines converging on a point above the picture.
    float x0, y0, x1, y1;
    box(x0, y0, x1, y1);
    Rgba line = Color(s, "line", "#00000030");
    float vx = s.value("vanishX", (x0 + x1) * 0.5f), vy = s.value("vanishY", y1 + 20);
    float gap = s.value("gap", 1.2f);
    // Starts and ends a full width outside the area because the lines lean inwards: with the area
    // from x -10 to 10, vanishX 0 and t 0.2, a line starting at -12 reaches -9.6 at the top edge.
    // Without the extra lines the upper corners would stay bare.
    for (float x = x0 - (x1 - x0); x < x1 + (x1 - x0); x += gap) {
      // From the bottom edge towards the vanishing point, cut at the top edge.
      float t = (y1 - y0) / (vy - y0);
      float xt = x + (vx - x) * t;
      FillPolygon(img, {{px(x) - 1.5f, py(y0)}, {px(x) + 1.5f, py(y0)}, {px(xt) + 1.f, py(y1)}, {px(xt) - 1.f, py(y1)}}, line);
    }
    for (float y = y0 + s.value("rowGap", 1.5f); y < y1; y += s.value("rowGap", 1.5f))
      FillPolygon(img, {{px(x0), py(y) - 1.f}, {px(x1), py(y) - 1.f}, {px(x1), py(y) + 1.f}, {px(x0), py(y) + 1.f}}, line);
  } else if (type == "rays") {
    float x = s.value("x", 0.f), y = s.value("y", area.y1), len = s.value("length", 16.f);
    int n = s.value("count", 6);
    for (int i = 0; i < n; ++i) {
      // Straight down, give or take 0.5 radians, or about 29 degrees. Each ray widens 2.2 times
      // along its length and fades to nothing.
      float a = -1.5708f + rng.Uniform(-0.5f, 0.5f), w = rng.Uniform(0.4f, 1.2f), ox = x + rng.Uniform(-14.f, 14.f);
      float ex = ox + std::cos(a) * len, ey = y + std::sin(a) * len;
      Rgba e = c;
      e.a = 0;
      FillPolygon(img, {{px(ox - w), py(y)}, {px(ox + w), py(y)}, {px(ex + w * 2.2f), py(ey)}, {px(ex - w * 2.2f), py(ey)}}, c, e, py(y), py(ey));
    }
  } else if (type == "kelp") {
    // Swaying strands of kelp or tall grass rising from the ground, with leaves along them.
    float x0, y0, x1, y1;
    box(x0, y0, x1, y1);
    int n = s.value("count", 20);
    Rgba dark = Color(s, "color2", "#1f7a4a");
    for (int i = 0; i < n; ++i) {
      float bx = rng.Uniform(x0, x1), by = rng.Uniform(y0, y1);
      float len = rng.Uniform(Range(s, "height", 0, 3.f), Range(s, "height", 1, 6.f));
      float w = s.value("width", 0.16f), phase = rng.Uniform(0, 6.28f), amp = rng.Uniform(0.2f, 0.5f);
      const Rgba& k = rng.Int(2) == 0 ? c : dark;
      int steps = 18;
      for (int j = 0; j < steps; ++j) {
        float t0 = static_cast<float>(j) / steps, t1 = static_cast<float>(j + 1) / steps;
        // The sway is multiplied by the height along the strand, so the foot stays fixed and the
        // tip swings most.
        float ax = bx + std::sin(phase + t0 * 5) * amp * t0, ay = by + len * t0;
        float cx = bx + std::sin(phase + t1 * 5) * amp * t1, cy = by + len * t1;
        StrokeLine(img, px(ax), py(ay), px(cx), py(cy), w * (1.1f - 0.6f * t0) * ppu, k);
        // Leaves fall on steps 1, 4, 7, 10, 13 and 16, which alternate between odd and even and so
        // between the two sides.
        if (j % 3 == 1) FillEllipse(img, px(ax + (j % 2 ? 0.18f : -0.18f)), py(ay), 0.2f * ppu, 0.08f * ppu, k);
      }
    }
  } else if (type == "path") {
    // A winding path of the given width through points, drawn as joined round strokes.
    float w = s.value("width", 1.f);
    std::vector<std::pair<float, float>> pts;
    for (const json& p : s["points"]) pts.emplace_back(p[0].get<float>(), p[1].get<float>());
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      // Short pieces let the width change along a segment. At 0.04 per unit of height, a path of
      // width 1 is 0.6 wide ten units above the bottom edge.
      int steps = 24;
      for (int k = 0; k < steps; ++k) {
        float t0 = static_cast<float>(k) / steps, t1 = static_cast<float>(k + 1) / steps;
        auto lerp = [&](float t) {
          float xa = pts[i].first + (pts[i + 1].first - pts[i].first) * t;
          float ya = pts[i].second + (pts[i + 1].second - pts[i].second) * t;
          return std::make_pair(xa, ya);
        };
        auto a = lerp(t0), b = lerp(t1);
        // Nearer is wider: the path narrows as it goes back.
        float wa = w * (1.f - 0.04f * (a.second - area.y0)), wb = w * (1.f - 0.04f * (b.second - area.y0));
        StrokeLine(img, px(a.first), py(a.second), px(b.first), py(b.second), std::max(wa, wb) * ppu, c);
      }
    }
  }
}

}  // namespace

Image PaintBackdrop(const json& recipe, const WorldRect& area, float ppu, unsigned seed) {
  // Rounding instead of truncating keeps a product that falls just short of a whole number from
  // losing a row or column.
  int w = static_cast<int>(std::lround((area.x1 - area.x0) * ppu));
  int h = static_cast<int>(std::lround((area.y1 - area.y0) * ppu));
  Image img = Image::Make(w, h, {0, 0, 0, 1});
  auto px = [&](float x) { return (x - area.x0) * ppu; };
  auto py = [&](float y) { return (area.y1 - y) * ppu; };
  Rng rng(seed);
  // The conditional yields a copy, and binding it to the reference keeps that copy alive to the
  // end of the function.
  const json& b = recipe.contains("backdrop") ? recipe["backdrop"] : json::object();

  std::vector<std::pair<float, Rgba>> stops;
  if (b.contains("sky")) {
    for (const json& s : b["sky"]) stops.emplace_back(s[0].get<float>(), ParseColor(s[1].get<std::string>()));
  }
  // A missing or empty sky still gets a plain blue gradient, so there are always stops to fill
  // with.
  if (stops.empty()) stops = {{0.f, ParseColor("#87c8ff")}, {1.f, ParseColor("#e8f6ff")}};
  FillVerticalGradient(img, stops);

  if (b.contains("glows")) {
    for (const json& g : b["glows"]) {
      Rgba c = Color(g, "color", "#ffffff40");
      Rgba edge = c;
      // The edge keeps the same colour at zero alpha, so the glow fades out without shifting its
      // tint.
      edge.a = 0;
      FillCircleGradient(img, px(g.value("x", 0.f)), py(g.value("y", 0.f)), g.value("r", 3.f) * ppu, c, edge);
    }
  }
  auto specks = [&](const json& s) {
    int count = s.value("count", 100);
    Rgba c = Color(s, "color", "#ffffffa0");
    float y0 = Range(s, "y", 0, area.y0), y1 = Range(s, "y", 1, area.y1);
    float r0 = Range(s, "r", 0, 0.03f), r1 = Range(s, "r", 1, 0.08f);
    for (int i = 0; i < count; ++i) {
      float x = rng.Uniform(area.x0, area.x1), y = rng.Uniform(y0, y1), r = rng.Uniform(r0, r1);
      Rgba ci = c;
      ci.a *= rng.Uniform(0.5f, 1.f);
      if (s.value("soft", false)) {
        Rgba e = ci;
        e.a = 0;
        FillCircleGradient(img, px(x), py(y), r * ppu, ci, e);
      } else {
        FillEllipse(img, px(x), py(y), r * ppu, r * ppu, ci);
      }
    }
  };
  if (b.contains("specks")) {
    for (const json& s : b["specks"])
      if (!s.value("front", false)) specks(s);
  }

  // Runs twice, on either side of the layers: shapes marked "before" can be covered by the bands,
  // the others lie on top of them.
  auto shapes = [&](bool before) {
    if (!b.contains("shapes")) return;
    for (const json& s : b["shapes"])
      if (s.value("before", false) == before) PaintShape(img, s, area, ppu, rng);
  };
  shapes(true);
  if (b.contains("layers")) {
    for (const json& l : b["layers"]) {
      float base = l.value("y", 0.f), amp = l.value("amp", 0.5f), wave = l.value("wave", 8.f);
      float depth = l.value("depth", 6.f);
      std::string shape = l.value("shape", std::string("hills"));
      // All three phases are drawn whatever the shape, although "flat" uses only the first, so the
      // number of draws here does not depend on it.
      float p1 = rng.Uniform(0, 6.28f), p2 = rng.Uniform(0, 6.28f), p3 = rng.Uniform(0, 6.28f);
      std::vector<float> curve(w);
      for (int ix = 0; ix < w; ++ix) {
        float x = area.x0 + (ix + 0.5f) / ppu;
        float t = 6.2831853f * x / wave;
        float v;
        if (shape == "flat") {
          v = 0.15f * std::sin(t + p1);
        } else if (shape == "waves") {
          v = std::sin(t + p1) * 0.7f + std::sin(t * 2.3f + p2) * 0.3f;
        } else if (shape == "peaks") {
          // Rescales the absolute sine from 0..1 to -0.6..0.6, giving rounded tops that meet in
          // sharp creases, with a small ripple added.
          float s = std::fabs(std::sin(t * 0.5f + p1));
          v = s * 1.2f - 0.6f + 0.2f * std::sin(t * 3.1f + p3);
        } else {
          v = std::sin(t + p1) * 0.6f + std::sin(t * 0.43f + p2) * 0.3f + std::sin(t * 2.7f + p3) * 0.1f;
        }
        // Stored as pixel rows, one for each image column; the tufts below turn it back into world
        // height.
        curve[ix] = py(base + amp * v);
      }
      // None of the curves exceeds 1, so base + amp is the highest a crest can reach. The shading
      // follows height and not the curve: y 2, amp 0.5 and depth 6 run from 2.5 down to -4.
      float top = py(base + amp), bottom = py(base - depth);
      FillBelowCurve(img, curve, Color(l, "top", "#6cc24a"), Color(l, "bottom", "#3e8e2f"), top, bottom);
      // A lighter rim along the crest gives the bands some volume.
      if (l.contains("rim")) {
        Rgba rim = Color(l, "rim", "#ffffff40");
        for (int ix = 0; ix < w; ++ix) {
          // The rim is 0.12 world units deep and fades downwards: at ppu 60 that is 7 rows, from
          // full strength to about 0.17.
          for (int k = 0; k < static_cast<int>(0.12f * ppu); ++k) img.Blend(ix, static_cast<int>(curve[ix]) + k + 1, rim, 1.f - k / (0.12f * ppu));
        }
      }
      if (l.contains("tufts")) {
        // Grass tufts, pebbles or snow lumps scattered over the band.
        const json& t = l["tufts"];
        Rgba c = Color(t, "color", "#00000030");
        int count = t.value("count", 200);
        for (int i = 0; i < count; ++i) {
          int ix = rng.Int(w);
          float yTop = area.y1 - curve[ix] / ppu;
          float y = rng.Uniform(base - depth, yTop - 0.1f);
          // Where the crest dips near or below the bottom of the band, the range above is reversed
          // and its results lie over the crest; those tufts are dropped.
          if (y > yTop - 0.1f) continue;
          float r = rng.Uniform(Range(t, "r", 0, 0.05f), Range(t, "r", 1, 0.12f));
          FillEllipse(img, ix, py(y), r * ppu * 1.8f, r * ppu, c);
        }
      }
    }
  }
  shapes(false);
  // Front specks come last, so they lie over the bands and shapes.
  if (b.contains("specks")) {
    for (const json& s : b["specks"])
      if (s.value("front", false)) specks(s);
  }
  return img;
}

}  // namespace gq
