// Sizes and fonts shared by the tools that draw and place pictures.
#pragma once

namespace gq {

struct ArtStyle {
  static constexpr int kItemRender = 256;     // pixels: hidden object sprites are drawn in a square this big, then trimmed
  static constexpr float kItemPpu = 200.f;    // sprite pixels per world unit for items and props
  static constexpr int kPropRender = 256;     // pixels: decoy clutter, same detail as the hidden objects
  static constexpr int kSceneryRender = 512;  // pixels: large scenery pieces
  static constexpr float kSceneryPpu = 128.f; // sprite pixels per world unit for scenery
  static constexpr float kBackgroundPpu = 40.f;  // the painted backdrop is smooth, so it can be coarse
  static constexpr int kCardW = 480;          // menu theme card, pixels
  static constexpr int kCardH = 340;
  static constexpr const char* kTextFont = "Comfortaa-Bold.ttf";
  static constexpr const char* kTitleFont = "Lobster.otf";
};

}  // namespace gq
