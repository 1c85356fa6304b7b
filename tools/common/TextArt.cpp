/*
 * Sets a line of text into a float picture by rendering masks with SDL2_ttf and tinting them.
 * RenderText makes a mask of the letters and, if wanted, a wider one for the outline, then stacks
 * shadow, outline and fill; RenderTextFit repeats it at smaller sizes.
 */
#include "TextArt.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

namespace gq {

namespace {

bool Render(TTF_Font* font, const std::string& text, Image& out) {
  SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
  if (!s) return false;
  // The RGBA32 format fixes the byte order on every platform, so alpha is always the fourth byte.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(s);
  if (!rgba) return false;
  out = Image::Make(rgba->w, rgba->h);
  SDL_LockSurface(rgba);
  for (int y = 0; y < rgba->h; ++y) {
    const unsigned char* row = static_cast<const unsigned char*>(rgba->pixels) + y * rgba->pitch;
    for (int x = 0; x < rgba->w; ++x) {
      float a = row[x * 4 + 3] / 255.f;
      float* p = out.At(x, y);
      // White text with colour equal to alpha makes a premultiplied mask.
      p[0] = p[1] = p[2] = a;
      p[3] = a;
    }
  }
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return true;
}

}  // namespace

bool RenderText(const std::string& text, const TextStyle& style, Image& out, std::string* error) {
  if (!TTF_WasInit() && TTF_Init() != 0) {
    if (error) *error = TTF_GetError();
    return false;
  }
  TTF_Font* font = TTF_OpenFont(style.font.c_str(), style.size);
  if (!font) {
    if (error) *error = "cannot open font " + style.font + ": " + TTF_GetError();
    return false;
  }
  Image body, ring;
  bool ok = Render(font, text, body);
  int ow = style.outline.a > 0 ? style.outlineWidth : 0;
  if (ok && ow > 0) {
    // Set only after the letters are rendered, so the body stays free of the outline.
    TTF_SetFontOutline(font, ow);
    ok = Render(font, text, ring);
  }
  TTF_CloseFont(font);
  if (!ok) {
    if (error) *error = "cannot set text '" + text + "': " + TTF_GetError();
    return false;
  }
  int so = style.shadow.a > 0 ? style.shadowOffset : 0;
  // A 100 by 40 body with outline 3 and shadow 5 needs at least 106 by 51; the text is centred
  // above the shadow's extra rows.
  int w = std::max(body.w + ow * 2, ring.w), h = std::max(body.h + ow * 2, ring.h) + so;
  out = Image::Make(w, h);
  auto tinted = [](const Image& mask, Rgba c) {
    Image t = mask;
    for (size_t i = 0; i < t.px.size(); i += 4) {
      float a = mask.px[i + 3] * c.a;
      t.px[i] = c.r * a;
      t.px[i + 1] = c.g * a;
      t.px[i + 2] = c.b * a;
      t.px[i + 3] = a;
    }
    return t;
  };
  const Image& back = ow > 0 ? ring : body;
  float cx = w * 0.5f, cy = (h - so) * 0.5f;
  if (so > 0) DrawImage(out, tinted(back, style.shadow), cx, cy + so, 1, 1, 0);
  if (ow > 0) DrawImage(out, tinted(ring, style.outline), cx, cy, 1, 1, 0);
  DrawImage(out, tinted(body, style.fill), cx, cy, 1, 1, 0);
  return true;
}

bool RenderTextFit(const std::string& text, TextStyle style, int maxWidth, Image& out, std::string* error) {
  for (;;) {
    if (!RenderText(text, style, out, error)) return false;
    // Size 12 is the floor, so text there is accepted even when too wide.
    if (out.w <= maxWidth || style.size <= 12) return true;
    // Width grows roughly with size: 64 at 500 pixels wide for a limit of 400 gives 51.
    int next = std::max(12, style.size * maxWidth / out.w);
    style.size = next < style.size ? next : style.size - 1;
    style.outlineWidth = std::max(1, style.outlineWidth * style.size / (style.size + 1));
  }
}

}  // namespace gq
