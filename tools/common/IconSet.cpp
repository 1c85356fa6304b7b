/*
 * Loads a JSON collection of SVG fragments and draws them by name into square images. Load fills
 * the icon and alias tables, Resolve follows aliases to an icon, and Render wraps its fragment in
 * an SVG document for SDL_image to rasterise.
 */
#include "IconSet.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace gq {

bool IconSet::Load(const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.contains("icons")) {
    if (error) *error = path + " is not an icon collection";
    return false;
  }
  // An icon's own size wins over the collection's, and 16 is the last resort.
  int dw = j.value("width", 16), dh = j.value("height", 16);
  for (auto& [name, v] : j["icons"].items()) {
    icons_[name] = Icon{v.value("body", std::string()), v.value("width", dw), v.value("height", dh)};
  }
  if (j.contains("aliases")) {
    for (auto& [name, v] : j["aliases"].items()) aliases_[name] = v.value("parent", std::string());
  }
  return true;
}

const IconSet::Icon* IconSet::Resolve(const std::string& name) const {
  std::string n = name;
  // The hop limit ends the search when aliases point at each other in a circle.
  for (int hops = 0; hops < 8; ++hops) {
    auto it = icons_.find(n);
    if (it != icons_.end()) return &it->second;
    auto al = aliases_.find(n);
    if (al == aliases_.end()) return nullptr;
    n = al->second;
  }
  return nullptr;
}

bool IconSet::Render(const std::string& name, int size, Image& out, std::string* error) const {
  const Icon* icon = Resolve(name);
  if (!icon) {
    if (error) *error = "no icon named '" + name + "' in the emoji set";
    return false;
  }
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 "
      << icon->width << ' ' << icon->height << "\" width=\"" << icon->width << "\" height=\"" << icon->height << "\">"
      << icon->body << "</svg>";
  std::string text = svg.str();
  int w = size, h = size;
  // The longer side gets the full size and the shape is kept: a 32 by 16 icon at 256 is drawn 256
  // by 128, then centred with 64 empty rows above and below.
  if (icon->width > icon->height) h = size * icon->height / icon->width;
  if (icon->height > icon->width) w = size * icon->width / icon->height;
  // SDL reads straight from text's memory, so the string must outlive the stream.
  SDL_RWops* rw = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
  SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, w, h);
  SDL_RWclose(rw);
  if (!s) {
    if (error) *error = "cannot draw '" + name + "': " + IMG_GetError();
    return false;
  }
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(s);
  if (!rgba) return false;
  out = Image::Make(size, size);
  int ox = (size - rgba->w) / 2, oy = (size - rgba->h) / 2;
  SDL_LockSurface(rgba);
  for (int y = 0; y < rgba->h; ++y) {
    // Rows are found by pitch because a surface may pad them beyond its width.
    const unsigned char* row = static_cast<const unsigned char*>(rgba->pixels) + y * rgba->pitch;
    for (int x = 0; x < rgba->w; ++x) {
      float a = row[x * 4 + 3] / 255.f;
      float* p = out.At(x + ox, y + oy);
      // Colour is stored multiplied by alpha: full red at half alpha becomes about 0.5.
      for (int k = 0; k < 3; ++k) p[k] = row[x * 4 + k] / 255.f * a;
      p[3] = a;
    }
  }
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return true;
}

}  // namespace gq
