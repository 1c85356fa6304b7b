// The painted backdrop of a theme picture: sky gradient, soft glows, specks (stars, snow,
// bubbles) and layered ground bands, all from the recipe's "backdrop" section.
#pragma once

#include <nlohmann/json.hpp>

#include "common/Image.hpp"

namespace gq {

struct WorldRect {
  float x0, y0, x1, y1;  // world units
};

Image PaintBackdrop(const nlohmann::json& recipe, const WorldRect& area, float ppu, unsigned seed);

// Small deterministic generator: the same seed gives the same picture with every standard library.
class Rng {
 public:
  explicit Rng(unsigned seed) : s_(seed * 2654435761u + 0x9e3779b9u) {}
  unsigned Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return s_;
  }
  float Uniform(float a, float b) { return a + (b - a) * (Next() / 4294967296.f); }
  int Int(int n) { return static_cast<int>(Next() % static_cast<unsigned>(n)); }

 private:
  unsigned s_;
};

}  // namespace gq
