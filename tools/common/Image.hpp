// Software pictures for the build-time asset tools: premultiplied RGBA in floats, so that
// many layers of sprites can be composited without banding, written out as 8-bit PNG.
#pragma once

#include <string>
#include <vector>

namespace gq {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;  // straight (not premultiplied) colour, each 0..1
};

// Colour from a hex text such as "#ffcc00" or "#ffcc0080"; black when malformed.
Rgba ParseColor(const std::string& hex);
Rgba Mix(const Rgba& a, const Rgba& b, float t);

struct Image {
  int w = 0;  // pixels
  int h = 0;  // pixels
  std::vector<float> px;  // premultiplied r, g, b, a per pixel, rows top to bottom

  static Image Make(int w, int h, Rgba fill = {});
  float* At(int x, int y) { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
  const float* At(int x, int y) const { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
  float AlphaAt(int x, int y) const { return (x < 0 || y < 0 || x >= w || y >= h) ? 0.f : At(x, y)[3]; }
  // Blends one straight colour over the pixel with coverage `cov` (0..1).
  void Blend(int x, int y, const Rgba& c, float cov);
};

bool LoadPng(const std::string& path, Image& out, std::string* error = nullptr);
// Writes the picture, creating missing folders; false with a message on failure.
bool SavePng(const std::string& path, const Image& img, std::string* error = nullptr);
// Pixel size of a PNG from its header, without decoding it.
bool PngSize(const std::string& path, int& w, int& h);

// Draws `src` into `dst` with its centre at (cx, cy) in dst pixels, scaled by (sx, sy) dst pixels
// per src pixel (negative mirrors), turned `degrees` counter-clockwise as seen on screen, faded by
// `opacity` and tinted by `tint` (multiplied). Bilinear sampling.
void DrawImage(Image& dst, const Image& src, float cx, float cy, float sx, float sy, float degrees,
               float opacity = 1.f, Rgba tint = {1, 1, 1, 1});
// Box filter that shrinks by an integer factor; keeps thumbnails free of aliasing.
Image Downsample(const Image& src, int factor);
// Bilinear resize to an exact size.
Image Resize(const Image& src, int w, int h);

// Anti-aliased filled shapes, straight colours.
void FillRoundRect(Image& dst, float x, float y, float w, float h, float radius, const Rgba& c);
// Vertical gradient inside a rounded rectangle.
void FillRoundRectGradient(Image& dst, float x, float y, float w, float h, float radius, const Rgba& top,
                           const Rgba& bottom);
void StrokeRoundRect(Image& dst, float x, float y, float w, float h, float radius, float width, const Rgba& c);
void FillEllipse(Image& dst, float cx, float cy, float rx, float ry, const Rgba& c);
void FillCircleGradient(Image& dst, float cx, float cy, float r, const Rgba& inner, const Rgba& outer);
// Fills every pixel of the image below (y larger than) the curve y(x).
void FillBelowCurve(Image& dst, const std::vector<float>& curveY, const Rgba& top, const Rgba& bottom, float yTop,
                    float yBottom);
void FillVerticalGradient(Image& dst, const std::vector<std::pair<float, Rgba>>& stops);
// Anti-aliased polygon (even-odd), points in dst pixels; the colour runs from `top` at yTop to
// `bottom` at yBottom (the same colour twice for a flat fill).
void FillPolygon(Image& dst, const std::vector<std::pair<float, float>>& pts, const Rgba& top, const Rgba& bottom,
                 float yTop, float yBottom);
inline void FillPolygon(Image& dst, const std::vector<std::pair<float, float>>& pts, const Rgba& c) {
  FillPolygon(dst, pts, c, c, 0, 1);
}
// A thick straight stroke with round ends.
void StrokeLine(Image& dst, float x0, float y0, float x1, float y1, float width, const Rgba& c);

// Opaque outline: a soft halo of `radius` pixels in colour c behind the picture's own pixels.
Image WithOutline(const Image& src, float radius, const Rgba& c);
// Pads the picture by `pad` transparent pixels on each side.
Image Pad(const Image& src, int pad);
// Tight box of pixels whose alpha is above `threshold`: x0, y0, x1, y1 (exclusive); false when empty.
bool AlphaBounds(const Image& src, float threshold, int& x0, int& y0, int& x1, int& y1);
void Desaturate(Image& img, float amount, float darken);

}  // namespace gq
