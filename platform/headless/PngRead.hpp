#pragma once
// Reads a picture back into plain pixels, so tests can check screenshots without SDL.
#include <cstdint>
#include <string>
#include <vector>

namespace gq {

// Each pixel is 0xRRGGBBAA, rows from the top of the picture. False when the file is not
// a picture SDL_image reads.
bool ReadPng(const std::string& file, int& width, int& height, std::vector<std::uint32_t>& rgba);

}  // namespace gq
