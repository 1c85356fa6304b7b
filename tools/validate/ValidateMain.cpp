// gq_validate: proves that every level of every theme picture can be played, printing each rule
// that breaks by object name; optionally writes a contact sheet per theme.
//
//   gq_validate --content DIR --assets DIR [--theme T] [--sheets DIR] [--picture FILE]
//
// --picture checks one scene file in place of the generated picture of the chosen theme.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Validator.hpp"

#include <fstream>
#include <nlohmann/json.hpp>

namespace {

// File name of a theme's play scene from the build index list, or the usual name without one.
std::string PlayScene(const std::string& assets, int theme) {
  std::ifstream in(assets + "/scenes/scenes.json");
  nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  size_t index = static_cast<size_t>(theme) + 1;
  if (!j.is_discarded() && j.contains("scenes") && j["scenes"].is_array() && j["scenes"].size() > index &&
      j["scenes"][index].is_string())
    return j["scenes"][index].get<std::string>();
  return "play" + std::to_string(theme) + ".json";
}

}  // namespace

int main(int argc, char** argv) {
  std::string content, assets, sheets, picture;
  int only = -1;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--content") content = v;
    else if (k == "--assets") assets = v;
    else if (k == "--theme") only = std::atoi(v.c_str());
    else if (k == "--sheets") sheets = v;
    else if (k == "--picture") picture = v;
    else {
      std::fprintf(stderr, "gq_validate: unknown option %s\n", k.c_str());
      return 2;
    }
  }
  if (content.empty() || assets.empty()) {
    std::fprintf(stderr, "usage: gq_validate --content DIR --assets DIR [--theme T] [--sheets DIR]\n");
    return 2;
  }
  gq::Content data;
  std::string err;
  if (!gq::LoadContent(content, data, &err)) {
    std::fprintf(stderr, "gq_validate: %s\n", err.c_str());
    return 1;
  }
  gq::SpriteCache sprites(assets);
  gq::PlaceCatalogue catalogue;
  if (!gq::LoadPlaceCatalogue(content, catalogue, &err)) {
    std::printf("ERROR the picture model: %s\n", err.c_str());
    return 1;
  }
  int errors = 0, themes = 0;
  for (const gq::ThemeInfo& theme : data.themes) {
    if (only >= 0 && theme.index != only) continue;
    ++themes;
    std::string file = "generated/picture" + std::to_string(theme.index) + ".json";
    gq::Picture pic = picture.empty() ? gq::ReadPicture(assets + "/scenes", file)
                                      : gq::ReadPicture(std::filesystem::path(picture).parent_path().string(),
                                                        std::filesystem::path(picture).filename().string());
    // The theme's play scene (build index theme + 1) holds the camera the level opens with.
    gq::CameraSetup camera = gq::ReadCameraSetup(assets + "/scenes/" + PlayScene(assets, theme.index));
    if (!camera.fromScene)
      std::printf("theme %d: no main camera in its play scene; checking at orthographic size %.2f\n", theme.index,
                  camera.opening);
    // The theme's places, from its recipe.
    gq::ThemePlaces places;
    std::ifstream rin(content + "/" + theme.recipe);
    nlohmann::json recipe = nlohmann::json::parse(rin, nullptr, false);
    if (recipe.is_discarded() || !gq::ReadThemePlaces(recipe, places, &err)) {
      std::printf("ERROR theme %d: cannot read the places of %s: %s\n", theme.index, theme.recipe.c_str(),
                  recipe.is_discarded() ? "not JSON" : err.c_str());
      ++errors;
      continue;
    }
    gq::PictureModel model{&catalogue, &places};
    gq::ThemeReport rep = gq::ValidateTheme(theme, pic, sprites, camera, &model);
    for (const std::string& e : rep.errors) std::printf("ERROR %s\n", e.c_str());
    for (const std::string& n : rep.notes) std::printf("%s\n", n.c_str());
    errors += static_cast<int>(rep.errors.size());
    if (!sheets.empty()) {
      std::string path = sheets + "/sheet" + std::to_string(theme.index) + ".png";
      if (!gq::WriteContactSheet(theme, pic, sprites, path)) {
        std::printf("ERROR theme %d: cannot write the contact sheet %s\n", theme.index, path.c_str());
        ++errors;
      }
    }
  }
  if (themes == 0) {
    std::printf("ERROR no theme %d in the content data\n", only);
    return 1;
  }
  std::printf("%d theme(s) checked, %d error(s)\n", themes, errors);
  return errors == 0 ? 0 : 1;
}
