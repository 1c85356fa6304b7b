// Painted structures of a theme picture: tables, wall shelves, market stalls, lines of lights and
// garlands, a sunken wreck, rock ledges, shop fronts, a glass dome, lamp posts and rugs. Each is
// drawn as one sprite from its recipe entry, with the geometry the place model reads, so that
// what rests on a painted table rests on the table one sees.
#pragma once

#include "common/Image.hpp"
#include "common/PlaceModel.hpp"

namespace gq {

struct PaintedPiece {
  Image image;
  float cx = 0, cy = 0;  // world centre of the sprite
};

// Pixels per world unit of painted structures.
constexpr float kStructurePpu = 100.f;

bool PaintStructure(const Structure& s, PaintedPiece& out, std::string* error);

}  // namespace gq
