// The game's content as built into the asset folder: every picture and sound the game loads by
// path exists, and every level of every theme picture passes the picture validator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/menu/ThemeNames.hpp"
#include "game/state/Constants.hpp"

namespace {

struct RunResult {
  int status = -1;
  std::string output;
};

RunResult RunTool(const std::string& command) {
  RunResult r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  r.status = pclose(p);
  return r;
}

std::string Validator() { return std::string(GQ_BINARY_DIR) + "/tools/gq_validate"; }

bool AssetExists(const std::string& path) { return std::filesystem::is_regular_file(std::string(GQ_ASSET_DIR) + "/" + path); }

class ThemePicture : public ::testing::TestWithParam<int> {};

TEST_P(ThemePicture, EveryLevelIsPlayable) {
  int theme = GetParam();
  RunResult r = RunTool(Validator() + " --content " GQ_SOURCE_DIR "/content --assets " GQ_ASSET_DIR " --theme " +
                    std::to_string(theme));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("ERROR"), std::string::npos) << r.output;
  // Findability is proven at the zoom of the theme's own play scene, not at an assumed one.
  EXPECT_EQ(r.output.find("no main camera"), std::string::npos) << r.output;
  for (int level = 0; level < 3; ++level) {
    std::string line = "theme " + std::to_string(theme) + " level " + std::to_string(level) + ": ";
    EXPECT_NE(r.output.find(line), std::string::npos) << "no report for " << line << "\n" << r.output;
  }
}

INSTANTIATE_TEST_SUITE_P(AllThemes, ThemePicture, ::testing::Range(0, 7));

TEST(ThemePicture, LevelSizesMatchTheCatalogue) {
  RunResult r = RunTool(Validator() + " --content " GQ_SOURCE_DIR "/content --assets " GQ_ASSET_DIR);
  // Five objects per listed id: 5, 8 and 10 ids, except theme 2 (id 14 in two levels) and the
  // market, whose three levels share one list of eight.
  for (const char* expected : {"theme 0 level 0: 25 hidden", "theme 0 level 1: 40 hidden", "theme 0 level 2: 50 hidden",
                               "theme 2 level 2: 50 hidden", "theme 5 level 2: 50 hidden", "theme 6 level 0: 40 hidden",
                               "theme 6 level 2: 40 hidden"})
    EXPECT_NE(r.output.find(expected), std::string::npos) << expected << "\n" << r.output;
}

// A picture with one fault of each kind: the validator must name every one of them. Its places
// are those of tests/game/data/content/fixture.json.
TEST(PictureValidator, NamesEveryBrokenRule) {
  RunResult r = RunTool(Validator() + " --content " GQ_SOURCE_DIR "/tests/game/data/content --assets " GQ_ASSET_DIR
                    " --theme 0 --picture " GQ_SOURCE_DIR "/tests/game/data/broken_picture.json");
  EXPECT_NE(r.status, 0) << r.output;
  for (const char* expected : {
           "level 0: item 1 has 4 hidden objects, not 5",
           "key,1: name holds a comma",
           "level 0: key_edge: hit area outside the searchable rectangle",
           "level 1: far_2: hit area outside the searchable rectangle",
           "level 1: deep_2: cannot be brought above the item bar and clear of the buttons",
           // In the strip that shows above the bar only when pinched in: not findable at the opening zoom.
           "level 0: taxi_4: cannot be brought above the item bar and clear of the buttons at the opening zoom",
           "key_a: hit area overlaps that of key_b",
           "key_c: ",
           // More than a fifth hidden under the object drawn above it.
           "level 0: key_a: 29% hidden under objects drawn above it",
           // Fair hiding: in its own colours, big enough.
           "news_2: drawn darkened or faded",
           "too small to find fairly",
           // The picture model: a ground piece in the sky, a place the recipe lacks, drawing order.
           "sky_wood: out of place, belongs in ground",
           "lost_wood: names no place of the recipe (nowhere)",
           "far_wood: stands behind near_wood but is drawn over it",
       })
    EXPECT_NE(r.output.find(expected), std::string::npos) << "missing: " << expected << "\n" << r.output;
  EXPECT_NE(r.output.find("hidden under objects drawn above it"), std::string::npos) << r.output;
  // The object at x = 7.9 is outside the level-0 rectangle but inside the widened one.
  EXPECT_EQ(r.output.find("level 1: key_edge"), std::string::npos) << r.output;
  // Objects that are fine are not reported.
  EXPECT_EQ(r.output.find("taxi_1"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("news_1"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("theme 0: near_wood"), std::string::npos) << r.output;
}

// The pictures are laid out from content/themes.json; the game plays the catalogue in
// Constants. Both must name the same ids in the same order.
TEST(ContentFiles, LevelListsMatchTheGameCatalogue) {
  std::ifstream in(GQ_SOURCE_DIR "/content/themes.json");
  nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(j.is_discarded());
  using gq::Constants;
  const std::vector<std::vector<Constants::LevelList>> catalogue = {
      {Constants::forestLevel1List, Constants::forestLevel2List, Constants::forestLevel3List},
      {Constants::winterLevel1List, Constants::winterLevel2List, Constants::winterLevel3List},
      {Constants::animalsLevel1List, Constants::animalsLevel2List, Constants::animalsLevel3List},
      {Constants::spaceLevel1List, Constants::spaceLevel2List, Constants::spaceLevel3List},
      {Constants::birthdayLevel1List, Constants::birthdayLevel2List, Constants::birthdayLevel3List},
      {Constants::christmasLevel1List, Constants::christmasLevel2List, Constants::christmasLevel3List},
  };
  const auto& themes = j.at("themes");
  ASSERT_EQ(themes.size(), 7u);
  ASSERT_EQ(Constants::menuTitle.size(), themes.size());
  for (size_t t = 0; t < catalogue.size(); ++t) {
    auto levels = themes.at(t).at("levels").get<std::vector<std::vector<int>>>();
    for (size_t l = 0; l < 3; ++l) EXPECT_EQ(levels.at(l), catalogue[t][l]) << "theme " << t << " level " << l;
  }
  // The game names themes in its lines as their cards do.
  for (size_t t = 0; t < themes.size(); ++t)
    EXPECT_EQ(themes.at(t).at("menuName").get<std::string>(), gq::ThemeName(static_cast<int>(t))) << "theme " << t;
  auto ocean = j.at("unusedLevelLists").at("oceanLevel").get<std::vector<std::vector<int>>>();
  EXPECT_EQ(ocean.at(0), Constants::oceanLevel1List);
  EXPECT_EQ(ocean.at(1), Constants::oceanLevel2List);
  EXPECT_EQ(ocean.at(2), Constants::oceanLevel3List);
  // The market's own ids stand only in the ocean lists, which no theme plays.
  auto market = themes.at(6).at("listItems").get<std::vector<int>>();
  EXPECT_EQ(market.size(), 8u);
  for (int id : market) {
    for (const auto& theme : catalogue)
      for (const auto& level : theme)
        EXPECT_EQ(std::count(level.begin(), level.end(), id), 0) << "market item " << id << " is also played elsewhere";
  }
}

TEST(ContentFiles, EveryPicturePathExists) {
  std::vector<std::string> paths;
  for (int id = 0; id <= 92; ++id) {
    paths.push_back("Textures/hidden_item_icon/hidden_item_icon_" + std::to_string(id) + ".png");
    paths.push_back("Textures/name_panel/name_panel_" + std::to_string(id) + ".png");
    paths.push_back("Textures/items/item_" + std::to_string(id) + ".png");
  }
  for (int n = 1; n <= 5; ++n) paths.push_back("Textures/button/" + std::to_string(n) + "_text.png");
  for (const char* p : {"start_btn", "switch_on", "switch_off"}) paths.push_back(std::string("Textures/button/") + p + ".png");
  for (int t = 0; t < 7; ++t) {
    for (const char* p : {"menu_item_", "menu_item_lock_", "menu_title_"})
      paths.push_back(std::string("Textures/menu/") + p + std::to_string(t) + ".png");
    paths.push_back("Textures/pictures/backdrop_" + std::to_string(t) + ".png");
    paths.push_back("scenes/generated/picture" + std::to_string(t) + ".json");
    paths.push_back("scenes/play" + std::to_string(t) + ".json");
  }
  paths.push_back("Textures/menu/coming_soon_btn.png");
  for (const char* p : {"item_bar", "item_slot", "hint_btn", "hint_count", "home_btn", "settings_btn", "intro_panel",
                        "level_panel", "continue_btn", "play_btn", "free_hint_panel", "watch_btn", "settings_panel",
                        "close_btn", "ad_mask", "menu_bg", "logo", "progress_pill", "level_pill", "toast", "done_badge",
                        "theme_done"})
    paths.push_back(std::string("Textures/ui/") + p + ".png");
  for (const char* p : {"Audio/find.wav", "Audio/music.wav", "Fonts/Comfortaa-Bold.ttf", "Fonts/Lobster.otf",
                        "scenes/scenes.json", "scenes/menu.json"})
    paths.push_back(p);
  for (const std::string& p : paths) EXPECT_TRUE(AssetExists(p)) << "missing asset " << p;
}

}  // namespace
