/*
 * Loads, saves, resamples and paints pictures on the CPU, holding each pixel as four premultiplied
 * floats until it is saved. Colours arrive straight and are premultiplied in Make and Blend;
 * LoadPng premultiplies on the way in and SavePng divides alpha out again, so the code between
 * them can average and add pixels directly. The shape functions work out how much of a pixel they
 * cover and leave clipping and compositing to Blend. DrawImage and Resize both read through
 * Sample, after Downsample when the reduction is large. Nothing is remembered between calls, so
 * each drawing lands on top of the earlier ones.
 */
#include "Image.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace gq {

namespace {

float Clamp01(float v) { return v < 0.f ? 0.f : (v > 1.f ? 1.f : v); }

// Gives -1 for a character that is not a hex digit, which ParseColor takes as a reason to reject
// the whole text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Signed distance from a point to a rounded rectangle; negative inside.
float RoundRectDistance(float px, float py, float x, float y, float w, float h, float r) {
  // A radius above half the shorter side would turn the inner core inside out, so it is capped
  // there; an oversized radius gives a pill shape.
  r = std::min(r, std::min(w, h) * 0.5f);
  float cx = x + w * 0.5f, cy = y + h * 0.5f;
  // qx and qy measure how far the point lies beyond the core left after shrinking the rectangle by
  // r. For a 10 x 10 box at the origin with r = 2, the point (12, 5) gives qx = 7 - 3 = 4 and qy =
  // -3, so the result is 4 + 0 - 2 = 2 pixels outside.
  float qx = std::fabs(px - cx) - (w * 0.5f - r);
  float qy = std::fabs(py - cy) - (h * 0.5f - r);
  float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
  // The square root handles points beyond the core, including the round corners; the min term is
  // non-zero only within the core, where it makes the distance more negative towards the middle.
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) - r;
}

void Sample(const Image& src, float u, float v, float out[4]) {
  int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
  float fx = u - x0, fy = v - y0;
  out[0] = out[1] = out[2] = out[3] = 0;
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 2; ++i) {
      int x = x0 + i, y = y0 + j;
      // Neighbours outside the picture add nothing, as if it were surrounded by transparency.
      // DrawImage gets its soft sprite edges from this, while Resize clamps its coordinates to
      // avoid it.
      if (x < 0 || y < 0 || x >= src.w || y >= src.h) continue;
      float wgt = (i ? fx : 1 - fx) * (j ? fy : 1 - fy);
      const float* p = src.At(x, y);
      for (int k = 0; k < 4; ++k) out[k] += p[k] * wgt;
    }
  }
}

}  // namespace

Rgba ParseColor(const std::string& hex) {
  // The leading '#' is optional. With six digits the alpha stays at 1; with eight the last pair
  // sets it.
  std::string s = hex.empty() || hex[0] != '#' ? hex : hex.substr(1);
  if (s.size() != 6 && s.size() != 8) return {0, 0, 0, 1};
  float v[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < s.size() / 2; ++i) {
    int hi = HexDigit(s[i * 2]), lo = HexDigit(s[i * 2 + 1]);
    if (hi < 0 || lo < 0) return {0, 0, 0, 1};
    v[i] = (hi * 16 + lo) / 255.f;
  }
  return {v[0], v[1], v[2], v[3]};
}

// Works on straight colours and does not clamp t, so the gradient functions pass it through
// Clamp01 first.
Rgba Mix(const Rgba& a, const Rgba& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Image Image::Make(int w, int h, Rgba fill) {
  Image img;
  img.w = w;
  img.h = h;
  // Widened to size_t before multiplying, so the element count of a large picture does not
  // overflow int.
  img.px.resize(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < img.px.size(); i += 4) {
    // The fill is given straight but stored premultiplied; the default fill yields a fully
    // transparent picture.
    img.px[i] = fill.r * fill.a;
    img.px[i + 1] = fill.g * fill.a;
    img.px[i + 2] = fill.b * fill.a;
    img.px[i + 3] = fill.a;
  }
  return img;
}

// Source-over compositing of a straight colour. Opaque white at coverage 0.5 over opaque black
// leaves 0.5 in each colour channel and alpha 0.5 + 1 * 0.5 = 1. Pixels outside the picture are
// ignored and coverage is clamped, so shapes can pass raw values such as 0.5 - distance.
void Image::Blend(int x, int y, const Rgba& c, float cov) {
  if (x < 0 || y < 0 || x >= w || y >= h) return;
  float a = c.a * Clamp01(cov);
  if (a <= 0) return;
  float* p = At(x, y);
  p[0] = c.r * a + p[0] * (1 - a);
  p[1] = c.g * a + p[1] * (1 - a);
  p[2] = c.b * a + p[2] * (1 - a);
  p[3] = a + p[3] * (1 - a);
}

bool LoadPng(const std::string& path, Image& out, std::string* error) {
  SDL_Surface* raw = IMG_Load(path.c_str());
  if (!raw) {
    if (error) *error = path + ": " + IMG_GetError();
    return false;
  }
  // RGBA32 means the bytes lie in memory as r, g, b, a whatever the machine's byte order, which is
  // what the row indexing below relies on.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  if (!s) {
    if (error) *error = path + ": " + SDL_GetError();
    return false;
  }
  out = Image::Make(s->w, s->h);
  SDL_LockSurface(s);
  for (int y = 0; y < s->h; ++y) {
    // Rows are stepped by pitch because a surface may pad them beyond w * 4 bytes.
    const unsigned char* row = static_cast<const unsigned char*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < s->w; ++x) {
      float a = row[x * 4 + 3] / 255.f;
      float* p = out.At(x, y);
      p[0] = row[x * 4] / 255.f * a;
      p[1] = row[x * 4 + 1] / 255.f * a;
      p[2] = row[x * 4 + 2] / 255.f * a;
      p[3] = a;
    }
  }
  SDL_UnlockSurface(s);
  SDL_FreeSurface(s);
  return true;
}

bool SavePng(const std::string& path, const Image& img, std::string* error) {
  std::error_code ec;
  // A failure here is not reported by itself; it shows up when the file cannot be written below.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, img.w, img.h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) {
    if (error) *error = SDL_GetError();
    return false;
  }
  SDL_LockSurface(s);
  for (int y = 0; y < img.h; ++y) {
    unsigned char* row = static_cast<unsigned char*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < img.w; ++x) {
      const float* p = img.At(x, y);
      float a = Clamp01(p[3]);
      for (int k = 0; k < 3; ++k) {
        // PNG stores straight colour, so alpha is divided out before rounding to bytes. A fully
        // transparent pixel has no colour to recover and is written as black.
        float v = a > 0 ? p[k] / a : 0.f;
        row[x * 4 + k] = static_cast<unsigned char>(std::lround(Clamp01(v) * 255.f));
      }
      row[x * 4 + 3] = static_cast<unsigned char>(std::lround(a * 255.f));
    }
  }
  SDL_UnlockSurface(s);
  // Write to a side file first so an interrupted build never leaves half a picture behind.
  std::string tmp = path + ".part";
  bool ok = IMG_SavePNG(s, tmp.c_str()) == 0;
  if (!ok && error) *error = path + ": " + IMG_GetError();
  SDL_FreeSurface(s);
  if (ok) {
    // The rename puts the finished file in place of any earlier one under the final name, and runs
    // only after the save succeeded.
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
      if (error) *error = path + ": " + ec.message();
      return false;
    }
  }
  return ok;
}

// Needs just the first 24 bytes: the 8-byte signature, the length and name of the header chunk,
// then width at offset 16 and height at 20, both big-endian. A short file or a wrong signature
// returns false with w and h untouched.
bool PngSize(const std::string& path, int& w, int& h) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char head[24];
  size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
  if (n < 24 || !std::equal(sig, sig + 8, head)) return false;
  auto be32 = [&](int o) { return (head[o] << 24) | (head[o + 1] << 16) | (head[o + 2] << 8) | head[o + 3]; };
  w = be32(16);
  h = be32(20);
  return w > 0 && h > 0;
}

// Works backwards: for each destination pixel in the sprite's bounding box it finds the source
// position, so a turned or enlarged sprite has no holes. A zero scale or an empty source draws
// nothing.
void DrawImage(Image& dst, const Image& src, float cx, float cy, float sx, float sy, float degrees, float opacity,
               Rgba tint) {
  if (src.w == 0 || src.h == 0 || sx == 0 || sy == 0) return;
  float t = degrees * 3.14159265f / 180.f;
  float c = std::cos(t), s = std::sin(t);
  float hw = src.w * 0.5f * std::fabs(sx), hh = src.h * 0.5f * std::fabs(sy);
  // Half extents of the turned rectangle's bounding box. A sprite with half size 50 x 10 turned by
  // 90 degrees gets ex = 10 and ey = 50. The extra pixel on each side leaves room for the soft
  // edge.
  float ex = std::fabs(c) * hw + std::fabs(s) * hh, ey = std::fabs(s) * hw + std::fabs(c) * hh;
  int x0 = std::max(0, static_cast<int>(std::floor(cx - ex - 1))), x1 = std::min(dst.w, static_cast<int>(std::ceil(cx + ex + 1)));
  int y0 = std::max(0, static_cast<int>(std::floor(cy - ey - 1))), y1 = std::min(dst.h, static_cast<int>(std::ceil(cy + ey + 1)));
  // Shrinking a lot with plain bilinear sampling aliases; sample a pre-shrunk copy instead.
  const Image* from = &src;
  Image shrunk;
  // The stronger of the two reductions picks the power of two. At scale 0.2 the factor grows 1, 2,
  // 4 and stops because 0.2 * 8 exceeds 1; the copy is then drawn at 0.8, which bilinear sampling
  // can handle. The width test stops the halving before the copy gets narrower than two pixels.
  float scale = std::min(std::fabs(sx), std::fabs(sy));
  int factor = 1;
  while (scale * factor * 2 <= 1.f && src.w / (factor * 2) >= 2) factor *= 2;
  if (factor > 1) {
    shrunk = Downsample(src, factor);
    from = &shrunk;
    sx *= factor;
    sy *= factor;
  }
  float op = Clamp01(opacity);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
      // Undoes the rotation. With y pointing down, 90 degrees maps the point above the centre (dx
      // = 0, dy = -1) to rx = 1, so the sprite's right side ends up on top, a counter-clockwise
      // turn.
      float rx = dx * c - dy * s, ry = dx * s + dy * c;
      // Dividing by a negative scale mirrors the sprite. The two half-pixel shifts cancel at scale
      // 1 without rotation, so a sprite centred on w / 2 is copied pixel for pixel.
      float u = rx / sx + from->w * 0.5f - 0.5f, v = ry / sy + from->h * 0.5f - 0.5f;
      if (u < -1 || v < -1 || u > from->w || v > from->h) continue;
      float p[4];
      Sample(*from, u, v, p);
      float a = p[3] * op * tint.a;
      if (a <= 0) continue;
      float* d = dst.At(x, y);
      // The sampled colour already contains its own alpha, so it is scaled only by opacity and
      // tint alpha; multiplying by a here would apply the sprite's alpha twice.
      float k = op * tint.a;
      d[0] = p[0] * k * tint.r + d[0] * (1 - a);
      d[1] = p[1] * k * tint.g + d[1] * (1 - a);
      d[2] = p[2] * k * tint.b + d[2] * (1 - a);
      d[3] = a + d[3] * (1 - a);
    }
  }
}

// Averages factor x factor blocks of premultiplied pixels. Sizes are divided as integers, so a
// 10-pixel row shrunk by 4 gives 2 pixels and its last two columns are not used.
Image Downsample(const Image& src, int factor) {
  if (factor <= 1) return src;
  Image out = Image::Make(std::max(1, src.w / factor), std::max(1, src.h / factor));
  float inv = 1.f / (factor * factor);
  for (int y = 0; y < out.h; ++y) {
    for (int x = 0; x < out.w; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (int j = 0; j < factor; ++j) {
        for (int i = 0; i < factor; ++i) {
          // The clamp matters when a side is shorter than the factor: the output is still one
          // pixel, and the last source column or row is repeated to fill the block.
          int sx = std::min(src.w - 1, x * factor + i), sy = std::min(src.h - 1, y * factor + j);
          const float* p = src.At(sx, sy);
          for (int k = 0; k < 4; ++k) acc[k] += p[k];
        }
      }
      float* d = out.At(x, y);
      for (int k = 0; k < 4; ++k) d[k] = acc[k] * inv;
    }
  }
  return out;
}

Image Resize(const Image& src, int w, int h) {
  // Halves as long as both sides stay at least as large as the target, leaving less than a halving
  // on one side to the bilinear step. From 1000 to 200 pixels, with the height in proportion, the
  // factor ends at 4 and the base is 250 wide.
  int factor = 1;
  while (src.w / (factor * 2) >= w && src.h / (factor * 2) >= h) factor *= 2;
  Image base = factor > 1 ? Downsample(src, factor) : src;
  Image out = Image::Make(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float u = (x + 0.5f) * base.w / w - 0.5f, v = (y + 0.5f) * base.h / h - 0.5f;
      // Held between the first and last pixel centres; otherwise Sample would mix in transparency
      // and the borders of the result would fade.
      u = std::min(std::max(u, 0.f), base.w - 1.f);
      v = std::min(std::max(v, 0.f), base.h - 1.f);
      Sample(base, u, v, out.At(x, y));
    }
  }
  return out;
}

void FillRoundRect(Image& dst, float x, float y, float w, float h, float radius, const Rgba& c) {
  FillRoundRectGradient(dst, x, y, w, h, radius, c, c);
}

void FillRoundRectGradient(Image& dst, float x, float y, float w, float h, float radius, const Rgba& top,
                           const Rgba& bottom) {
  int x0 = std::max(0, static_cast<int>(x) - 1), x1 = std::min(dst.w, static_cast<int>(x + w) + 2);
  int y0 = std::max(0, static_cast<int>(y) - 1), y1 = std::min(dst.h, static_cast<int>(y + h) + 2);
  for (int py = y0; py < y1; ++py) {
    // The colour is constant along a row and taken at its centre. The max keeps a very flat shape
    // from dividing by zero.
    Rgba c = Mix(top, bottom, Clamp01((py + 0.5f - y) / std::max(1.f, h)));
    for (int px = x0; px < x1; ++px) {
      float d = RoundRectDistance(px + 0.5f, py + 0.5f, x, y, w, h, radius);
      // The distance at the pixel centre becomes coverage: half a pixel inside gives 1, on the
      // edge 0.5, half a pixel outside 0. The other distance-based shapes use the same ramp.
      dst.Blend(px, py, c, 0.5f - d);
    }
  }
}

void StrokeRoundRect(Image& dst, float x, float y, float w, float h, float radius, float width, const Rgba& c) {
  int x0 = std::max(0, static_cast<int>(x - width) - 1), x1 = std::min(dst.w, static_cast<int>(x + w + width) + 2);
  int y0 = std::max(0, static_cast<int>(y - width) - 1), y1 = std::min(dst.h, static_cast<int>(y + h + width) + 2);
  for (int py = y0; py < y1; ++py) {
    for (int px = x0; px < x1; ++px) {
      // Taking the absolute distance turns the filled shape into a ring centred on the edge, half
      // the width to either side. With width 4, a pixel centre 2 pixels outside the edge has d = 0
      // and is half covered.
      float d = std::fabs(RoundRectDistance(px + 0.5f, py + 0.5f, x, y, w, h, radius)) - width * 0.5f;
      dst.Blend(px, py, c, 0.5f - d);
    }
  }
}

void FillEllipse(Image& dst, float cx, float cy, float rx, float ry, const Rgba& c) {
  int x0 = std::max(0, static_cast<int>(cx - rx) - 1), x1 = std::min(dst.w, static_cast<int>(cx + rx) + 2);
  int y0 = std::max(0, static_cast<int>(cy - ry) - 1), y1 = std::min(dst.h, static_cast<int>(cy + ry) + 2);
  float r = std::min(rx, ry);
  for (int py = y0; py < y1; ++py) {
    for (int px = x0; px < x1; ++px) {
      float nx = (px + 0.5f - cx) / rx, ny = (py + 0.5f - cy) / ry;
      // The normalised radius times the smaller half-axis approximates the edge distance. It is
      // exact for a circle; with rx = 20 and ry = 10, a point 2 pixels beyond the long end gives
      // (1.1 - 1) * 10 = 1, so the edge is softer there.
      float d = (std::sqrt(nx * nx + ny * ny) - 1.f) * r;
      dst.Blend(px, py, c, 0.5f - d);
    }
  }
}

void FillCircleGradient(Image& dst, float cx, float cy, float r, const Rgba& inner, const Rgba& outer) {
  int x0 = std::max(0, static_cast<int>(cx - r) - 1), x1 = std::min(dst.w, static_cast<int>(cx + r) + 2);
  int y0 = std::max(0, static_cast<int>(cy - r) - 1), y1 = std::min(dst.h, static_cast<int>(cy + r) + 2);
  for (int py = y0; py < y1; ++py) {
    for (int px = x0; px < x1; ++px) {
      float dist = std::hypot(px + 0.5f - cx, py + 0.5f - cy);
      dst.Blend(px, py, Mix(inner, outer, Clamp01(dist / r)), r + 0.5f - dist);
    }
  }
}

void FillBelowCurve(Image& dst, const std::vector<float>& curveY, const Rgba& top, const Rgba& bottom, float yTop,
                    float yBottom) {
  // One curve value per column; columns beyond the end of curveY are left as they were.
  for (int x = 0; x < dst.w && x < static_cast<int>(curveY.size()); ++x) {
    float edge = curveY[x];
    for (int y = std::max(0, static_cast<int>(edge) - 1); y < dst.h; ++y) {
      // Share of the pixel lying below the curve: for edge = 10.3, row 10 gets 0.7, row 9 gets a
      // negative value that Blend drops, and rows from 11 on are full.
      float cov = y + 1.f - edge;
      Rgba c = Mix(top, bottom, Clamp01((y - yTop) / std::max(1.f, yBottom - yTop)));
      dst.Blend(x, y, c, cov);
    }
  }
}

// Stops are positions from 0 (top) to 1 (bottom) and must be in ascending order, because the first
// stop at or past the row ends the search. Rows before the first stop or after the last take that
// stop's colour.
void FillVerticalGradient(Image& dst, const std::vector<std::pair<float, Rgba>>& stops) {
  if (stops.empty()) return;
  for (int y = 0; y < dst.h; ++y) {
    float t = (y + 0.5f) / dst.h;
    Rgba c = stops.front().second;
    for (size_t i = 1; i < stops.size(); ++i) {
      if (t <= stops[i].first) {
        // Two stops at the same position would give a zero span; the small minimum turns them into
        // a sharp colour change instead.
        float span = std::max(1e-4f, stops[i].first - stops[i - 1].first);
        c = Mix(stops[i - 1].second, stops[i].second, Clamp01((t - stops[i - 1].first) / span));
        break;
      }
      c = stops[i].second;
    }
    for (int x = 0; x < dst.w; ++x) dst.Blend(x, y, c, 1.f);
  }
}

// Builds a coverage value for each pixel of a row from four sub-scanlines, then blends the row
// once, so pieces of the polygon that meet within a pixel add up instead of being composited over
// each other.
void FillPolygon(Image& dst, const std::vector<std::pair<float, float>>& pts, const Rgba& top, const Rgba& bottom,
                 float yTop, float yBottom) {
  if (pts.size() < 3) return;
  float minY = pts[0].second, maxY = pts[0].second, minX = pts[0].first, maxX = pts[0].first;
  for (const auto& [x, y] : pts) {
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
  }
  int y0 = std::max(0, static_cast<int>(std::floor(minY))), y1 = std::min(dst.h, static_cast<int>(std::ceil(maxY)) + 1);
  int x0 = std::max(0, static_cast<int>(std::floor(minX))), x1 = std::min(dst.w, static_cast<int>(std::ceil(maxX)) + 1);
  if (x0 >= x1) return;
  constexpr int kSub = 4;  // sub-scanlines per pixel row
  std::vector<float> cover(static_cast<size_t>(x1 - x0) + 1);
  std::vector<float> xs;
  for (int py = y0; py < y1; ++py) {
    std::fill(cover.begin(), cover.end(), 0.f);
    for (int k = 0; k < kSub; ++k) {
      float sy = py + (k + 0.5f) / kSub;
      xs.clear();
      for (size_t i = 0; i < pts.size(); ++i) {
        auto [ax, ay] = pts[i];
        auto [bx, by] = pts[(i + 1) % pts.size()];
        // Each edge includes its upper end and excludes its lower one, so a vertex shared by two
        // edges is not counted twice when the outline passes through it. Horizontal edges never
        // qualify, which also rules out a division by zero.
        if ((ay <= sy && by > sy) || (by <= sy && ay > sy)) xs.push_back(ax + (sy - ay) / (by - ay) * (bx - ax));
      }
      std::sort(xs.begin(), xs.end());
      // Sorted crossings are taken in pairs: inside between the first and second, outside until
      // the third. This is what makes the fill even-odd.
      for (size_t i = 0; i + 1 < xs.size(); i += 2) {
        float a = std::max(xs[i], static_cast<float>(x0)), b = std::min(xs[i + 1], static_cast<float>(x1));
        if (b <= a) continue;
        int ia = static_cast<int>(std::floor(a)), ib = static_cast<int>(std::floor(b));
        if (ia == ib) {
          cover[static_cast<size_t>(ia - x0)] += (b - a) / kSub;
          continue;
        }
        // Horizontal coverage is exact. A span from 2.25 to 5.5 adds 0.75 / 4 to pixel 2, a full 1
        // / 4 to pixels 3 and 4, and 0.5 / 4 to pixel 5.
        cover[static_cast<size_t>(ia - x0)] += (ia + 1 - a) / kSub;
        for (int x = ia + 1; x < ib && x < x1; ++x) cover[static_cast<size_t>(x - x0)] += 1.f / kSub;
        if (ib < x1) cover[static_cast<size_t>(ib - x0)] += (b - ib) / kSub;
      }
    }
    Rgba c = Mix(top, bottom, Clamp01((py + 0.5f - yTop) / std::max(1.f, yBottom - yTop)));
    for (int x = x0; x < x1; ++x) {
      float cv = cover[static_cast<size_t>(x - x0)];
      if (cv > 0) dst.Blend(x, py, c, std::min(1.f, cv));
    }
  }
}

void StrokeLine(Image& dst, float x0, float y0, float x1, float y1, float width, const Rgba& c) {
  float dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
  // Points this close have no usable direction to divide by, so the stroke becomes a single round
  // dot.
  if (len < 1e-3f) {
    FillEllipse(dst, x0, y0, width * 0.5f, width * 0.5f, c);
    return;
  }
  // A vector at right angles to the line, half the stroke width long; adding and subtracting it at
  // both ends gives the corners of the body.
  float nx = -dy / len * width * 0.5f, ny = dx / len * width * 0.5f;
  FillPolygon(dst, {{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}}, c);
  FillEllipse(dst, x0, y0, width * 0.5f, width * 0.5f, c);
  FillEllipse(dst, x1, y1, width * 0.5f, width * 0.5f, c);
}

// Each halo pixel takes the largest source alpha within the radius, so the picture's soft edge
// carries over to the outline. The result keeps the source's size; a picture that reaches its
// border needs Pad first to leave room for the halo.
Image WithOutline(const Image& src, float radius, const Rgba& c) {
  Image halo = Image::Make(src.w, src.h);
  int r = static_cast<int>(std::ceil(radius));
  // Offsets inside the circle, computed once for the whole picture; a radius of 2 gives 13 of
  // them.
  std::vector<std::pair<int, int>> disk;
  for (int j = -r; j <= r; ++j)
    for (int i = -r; i <= r; ++i)
      if (i * i + j * j <= radius * radius) disk.emplace_back(i, j);
  for (int y = 0; y < src.h; ++y) {
    for (int x = 0; x < src.w; ++x) {
      float m = 0;
      for (auto [i, j] : disk) {
        m = std::max(m, src.AlphaAt(x + i, y + j));
        if (m >= 1.f) break;
      }
      halo.Blend(x, y, c, m);
    }
  }
  DrawImage(halo, src, src.w * 0.5f, src.h * 0.5f, 1, 1, 0);
  return halo;
}

Image Pad(const Image& src, int pad) {
  Image out = Image::Make(src.w + pad * 2, src.h + pad * 2);
  for (int y = 0; y < src.h; ++y)
    std::copy(src.At(0, y), src.At(0, y) + src.w * 4, out.At(pad, y + pad));
  return out;
}

bool AlphaBounds(const Image& src, float threshold, int& x0, int& y0, int& x1, int& y1) {
  // Starts as an inverted box, so if no pixel passes the threshold the final test fails and the
  // function returns false.
  x0 = src.w, y0 = src.h, x1 = 0, y1 = 0;
  for (int y = 0; y < src.h; ++y) {
    for (int x = 0; x < src.w; ++x) {
      if (src.At(x, y)[3] > threshold) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x + 1);
        y1 = std::max(y1, y + 1);
      }
    }
  }
  return x1 > x0 && y1 > y0;
}

// Moves each colour towards its own grey by amount, then scales it by darken. The steps are
// linear, so they work on premultiplied values directly, and alpha is left unchanged.
void Desaturate(Image& img, float amount, float darken) {
  for (size_t i = 0; i < img.px.size(); i += 4) {
    float* p = &img.px[i];
    float l = p[0] * 0.3f + p[1] * 0.59f + p[2] * 0.11f;
    for (int k = 0; k < 3; ++k) p[k] = (p[k] + (l - p[k]) * amount) * darken;
  }
}

}  // namespace gq
