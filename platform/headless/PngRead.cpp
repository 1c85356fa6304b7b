/*
 * Loads a picture through SDL_image, converts it to one fixed pixel format and copies it into the
 * caller's vector. The outputs are untouched unless both steps succeed.
 */
#include "PngRead.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

namespace gq {

bool ReadPng(const std::string& file, int& width, int& height, std::vector<std::uint32_t>& rgba) {
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (!loaded) return false;
    // RGBA8888 packs a pixel as 0xRRGGBBAA in native order.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA8888, 0);
    SDL_FreeSurface(loaded);
    if (!s) return false;
    width = s->w;
    height = s->h;
    rgba.resize(std::size_t(width) * std::size_t(height));
    // Copied row by row because a surface's pitch may exceed width * 4, and the vector holds no
    // padding.
    for (int y = 0; y < height; ++y)
        std::memcpy(rgba.data() + std::size_t(y) * std::size_t(width),
                    static_cast<const unsigned char*>(s->pixels) + std::size_t(y) * std::size_t(s->pitch),
                    std::size_t(width) * 4);
    SDL_FreeSurface(s);
    return true;
}

}  // namespace gq
