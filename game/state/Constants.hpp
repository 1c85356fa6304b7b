#pragma once
// The game's built-in content table: the item ids of every level of every theme, the theme
// titles and descriptions of the intro panel, and the four ad unit identifiers.
// An item id (0..92) names a kind of findable item: its bar icon, its name picture, and the
// `id` of its list entry and of each of its five hidden objects.
#include <string>
#include <vector>

namespace gq {

struct Constants {
    Constants() = delete;
    using LevelList = std::vector<int>;
    using ThemeList = std::vector<LevelList>;

    // Ad unit identifiers: configuration values, copied from the settings by SetUp().
    static inline std::string BannerId;
    static inline std::string RewardId;
    static inline std::string RewardedInterstitialId;
    static inline std::string InterstitialId;

    // Level lists; the lists numbered 1, 2, 3 are levels 0, 1, 2 of their theme. A theme list
    // starts empty and is filled by the first level setup of the process.
    static inline const LevelList spaceLevel1List{0, 1, 2, 3, 4};
    static inline const LevelList spaceLevel2List{5, 6, 7, 8, 9, 10, 11, 12};
    static inline const LevelList spaceLevel3List{13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
    static inline ThemeList spaceLevel;
    static inline const LevelList winterLevel1List{23, 24, 25, 26, 27};
    static inline const LevelList winterLevel2List{28, 29, 30, 0, 3, 31, 32, 12};
    static inline const LevelList winterLevel3List{13, 33, 34, 35, 36, 37, 38, 6, 17, 21};
    static inline ThemeList winterLevel;
    static inline const LevelList forestLevel1List{39, 40, 41, 42, 43};
    static inline const LevelList forestLevel2List{44, 45, 46, 47, 48, 49, 50, 51};
    static inline const LevelList forestLevel3List{52, 53, 54, 55, 56, 57, 5, 10, 9, 25};
    static inline ThemeList forestLevel;
    static inline const LevelList animalsLevel1List{5, 4, 35, 44, 6};
    static inline const LevelList animalsLevel2List{14, 25, 24, 21, 42, 49, 56, 0};
    static inline const LevelList animalsLevel3List{41, 15, 11, 13, 3, 53, 43, 47, 12, 14};
    static inline ThemeList animalsLevel;
    static inline ThemeList oceanLevel;  // never filled: no theme plays these lists
    static inline const LevelList oceanLevel1List{58, 59, 60, 61, 62};
    static inline const LevelList oceanLevel2List{63, 64, 65, 66, 10, 1, 19, 12};
    static inline const LevelList oceanLevel3List{67, 68, 69, 70, 71, 72, 73, 0, 35, 6};
    static inline ThemeList birthdayLevel;
    static inline const LevelList birthdayLevel1List{74, 75, 77, 78, 79};
    static inline const LevelList birthdayLevel2List{76, 27, 24, 25, 26, 80, 81, 3};
    static inline const LevelList birthdayLevel3List{82, 83, 84, 47, 37, 30, 17, 0, 72, 36};
    static inline ThemeList christmasLevel;
    static inline const LevelList christmasLevel1List{85, 86, 87, 88, 55};
    static inline const LevelList christmasLevel2List{89, 90, 91, 79, 7, 31, 30, 5};
    static inline const LevelList christmasLevel3List{0, 23, 25, 36, 42, 47, 67, 78, 54, 92};

    // Intro panel texts by theme index.
    static inline const std::vector<std::string> menuTitle{
        "Welcome to Everland of Grass Village",
        "Welcome to Oceana",
        "Welcome to Exblaze",
        "Welcome to Edgartown",
        "Welcome to Outlander Field of Force",
        "Welcome to the Happiest Birthday Party",
        "Welcome to Holiday Market",
    };
    static inline const std::vector<std::string> menuDesc{
        "Can you find all hidden treasures in the fairy forest?",
        "Dive into the deep sea and explore the source of energy and powers.",
        "Head to the vast snow-covered field and find out all the winter ornaments.",
        "Can you find all the items in the corner of the city?",
        "Can you find all the items in the packing list for a space travel at the Cosmical Gala?",
        "Check the tallest birthday cake ever in the world with many lovely friends.",
        "Enjoy the delightful holiday with happy friends!",
    };

    // Takes the ad unit identifiers from the game's settings, once per process (the settings
    // are read before anything runs). Every user of an identifier calls it first.
    static void SetUp();
    // Fills each empty theme list that a theme plays with its three level lists (oceanLevel
    // stays empty). Lists already filled are left alone.
    static void FillThemeLists();
    // The theme list a theme index plays (0 forest, 1 winter, 2 animals, 3 space, 4 birthday,
    // 5 christmas), or nullptr for any other index: theme 6 carries its items in its scene.
    static const ThemeList* ThemeListFor(int currentScene);
    // The item list level `level` of a theme plays (the list FillThemeLists puts there), read
    // without filling anything; nullptr for theme 6 and any index out of range.
    static const LevelList* LevelListFor(int currentScene, int level);

    // Back to the state of a new process: theme lists empty, identifiers taken again.
    static void ResetForTests();

private:
    static inline bool setUp_ = false;
};

}  // namespace gq
