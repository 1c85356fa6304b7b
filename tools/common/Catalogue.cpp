/*
 * Reads the item catalogue and the theme list from JSON into one Content, and turns names into
 * identifier stems. Both files must parse before anything is stored; missing or mistyped fields
 * then surface as JSON exceptions, which become an error text and a false result.
 */
#include "Catalogue.hpp"

#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>

namespace gq {

using nlohmann::json;

namespace {

bool ReadJson(const std::string& path, json& j, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  j = json::parse(in, nullptr, false);
  if (j.is_discarded()) {
    if (error) *error = path + " is not valid JSON";
    return false;
  }
  return true;
}

}  // namespace

// On false, out may already hold part of the data, so callers should drop it. Themes are appended,
// so pass a fresh Content. When an item id repeats, the later entry wins.
bool LoadContent(const std::string& contentDir, Content& out, std::string* error) {
  json items, themes;
  if (!ReadJson(contentDir + "/items.json", items, error) || !ReadJson(contentDir + "/themes.json", themes, error))
    return false;
  try {
    for (const json& it : items.at("items")) {
      CatalogueItem c{it.at("id").get<int>(), it.at("name").get<std::string>(), it.at("icon").get<std::string>()};
      out.items[c.id] = c;
    }
    out.searchW = themes.at("searchArea").at("size").at(0).get<float>();
    out.searchH = themes.at("searchArea").at("size").at(1).get<float>();
    for (const json& t : themes.at("themes")) {
      ThemeInfo ti;
      ti.index = t.at("index").get<int>();
      ti.key = t.at("key").get<std::string>();
      ti.menuName = t.at("menuName").get<std::string>();
      ti.recipe = t.at("recipe").get<std::string>();
      ti.levels = t.at("levels").get<std::vector<std::vector<int>>>();
      out.themes.push_back(ti);
    }
  } catch (const json::exception& e) {
    if (error) *error = std::string("content data: ") + e.what();
    return false;
  }
  return true;
}

// A run of other characters becomes one '_', and none stays at either end: " Gold - Coin!" gives
// gold_coin. A name without letters or digits gives an empty string.
std::string Slug(const std::string& name) {
  std::string s;
  for (char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!s.empty() && s.back() != '_') {
      s += '_';
    }
  }
  while (!s.empty() && s.back() == '_') s.pop_back();
  return s;
}

}  // namespace gq
