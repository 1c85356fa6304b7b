// Text set into pictures with SDL2_ttf: labels, titles and numbers with an outline and a drop shadow.
#pragma once

#include <string>

#include "Image.hpp"

namespace gq {

struct TextStyle {
  std::string font;            // path of a TTF/OTF file
  int size = 64;               // pixels
  Rgba fill{1, 1, 1, 1};       // letters
  Rgba outline{0, 0, 0, 0};    // ring around the letters; alpha 0 for none
  int outlineWidth = 0;        // pixels
  Rgba shadow{0, 0, 0, 0};     // offset copy below; alpha 0 for none
  int shadowOffset = 0;        // pixels down
};

// The text as a tight picture (false with a message when the font cannot be opened).
bool RenderText(const std::string& text, const TextStyle& style, Image& out, std::string* error);
// Like RenderText, shrinking the size until the text is no wider than maxWidth.
bool RenderTextFit(const std::string& text, TextStyle style, int maxWidth, Image& out, std::string* error);

}  // namespace gq
