// The content data the tools share: the item catalogue (content/items.json) and the themes with
// their level lists (content/themes.json).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace gq {

struct CatalogueItem {
  int id = -1;
  std::string name;  // shown on the name label
  std::string icon;  // name of the source picture in the emoji set
};

struct ThemeInfo {
  int index = 0;
  std::string key;                     // short word: forest, sea, ...
  std::string menuName;                // name on the menu card
  std::string recipe;                  // recipe file, relative to content/
  std::vector<std::vector<int>> levels;  // item ids of levels 0, 1 and 2
};

struct Content {
  std::map<int, CatalogueItem> items;
  std::vector<ThemeInfo> themes;
  float searchW = 0, searchH = 0;  // world units
};

bool LoadContent(const std::string& contentDir, Content& out, std::string* error);
// Lower-case words joined by '_', the stem of hidden object names ("Gold Coin" -> gold_coin).
std::string Slug(const std::string& name);

}  // namespace gq
