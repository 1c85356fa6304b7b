// The vector emoji set the pictures are drawn from (an Iconify JSON collection: every icon's SVG
// body by name, with aliases), rasterised at any size through SDL2_image's SVG reader.
#pragma once

#include <map>
#include <string>

#include "Image.hpp"

namespace gq {

class IconSet {
 public:
  bool Load(const std::string& path, std::string* error);
  bool Has(const std::string& name) const { return Resolve(name) != nullptr; }
  // The icon drawn to fit a size x size square, aspect kept; false when the name is unknown.
  bool Render(const std::string& name, int size, Image& out, std::string* error) const;

 private:
  struct Icon {
    std::string body;
    int width = 0;   // viewBox units
    int height = 0;  // viewBox units
  };
  const Icon* Resolve(const std::string& name) const;
  std::map<std::string, Icon> icons_;
  std::map<std::string, std::string> aliases_;
};

}  // namespace gq
