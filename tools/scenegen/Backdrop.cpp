#include "Backdrop.hpp"

#include <cmath>

namespace gq {

using nlohmann::json;

namespace {

Rgba Color(const json& j, const char* key, const char* def) {
  return ParseColor(j.contains(key) ? j[key].get<std::string>() : std::string(def));
}

float Range(const json& j, const char* key, int i, float def) {
  if (!j.contains(key) || !j[key].is_array() || j[key].size() <= static_cast<size_t>(i)) return def;
  return j[key][i].get<float>();
}

}  // namespace

Image PaintBackdrop(const json& recipe, const WorldRect& area, float ppu, unsigned seed) {
  int w = static_cast<int>(std::lround((area.x1 - area.x0) * ppu));
  int h = static_cast<int>(std::lround((area.y1 - area.y0) * ppu));
  Image img = Image::Make(w, h, {0, 0, 0, 1});
  auto px = [&](float x) { return (x - area.x0) * ppu; };
  auto py = [&](float y) { return (area.y1 - y) * ppu; };
  Rng rng(seed);
  const json& b = recipe.contains("backdrop") ? recipe["backdrop"] : json::object();

  std::vector<std::pair<float, Rgba>> stops;
  if (b.contains("sky")) {
    for (const json& s : b["sky"]) stops.emplace_back(s[0].get<float>(), ParseColor(s[1].get<std::string>()));
  }
  if (stops.empty()) stops = {{0.f, ParseColor("#87c8ff")}, {1.f, ParseColor("#e8f6ff")}};
  FillVerticalGradient(img, stops);

  if (b.contains("glows")) {
    for (const json& g : b["glows"]) {
      Rgba c = Color(g, "color", "#ffffff40");
      Rgba edge = c;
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

  if (b.contains("layers")) {
    for (const json& l : b["layers"]) {
      float base = l.value("y", 0.f), amp = l.value("amp", 0.5f), wave = l.value("wave", 8.f);
      float depth = l.value("depth", 6.f);
      std::string shape = l.value("shape", std::string("hills"));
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
          float s = std::fabs(std::sin(t * 0.5f + p1));
          v = s * 1.2f - 0.6f + 0.2f * std::sin(t * 3.1f + p3);
        } else {
          v = std::sin(t + p1) * 0.6f + std::sin(t * 0.43f + p2) * 0.3f + std::sin(t * 2.7f + p3) * 0.1f;
        }
        curve[ix] = py(base + amp * v);
      }
      float top = py(base + amp), bottom = py(base - depth);
      FillBelowCurve(img, curve, Color(l, "top", "#6cc24a"), Color(l, "bottom", "#3e8e2f"), top, bottom);
      // A lighter rim along the crest gives the bands some volume.
      if (l.contains("rim")) {
        Rgba rim = Color(l, "rim", "#ffffff40");
        for (int ix = 0; ix < w; ++ix) {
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
          if (y > yTop - 0.1f) continue;
          float r = rng.Uniform(Range(t, "r", 0, 0.05f), Range(t, "r", 1, 0.12f));
          FillEllipse(img, ix, py(y), r * ppu * 1.8f, r * ppu, c);
        }
      }
    }
  }
  if (b.contains("specks")) {
    for (const json& s : b["specks"])
      if (s.value("front", false)) specks(s);
  }
  return img;
}

}  // namespace gq
