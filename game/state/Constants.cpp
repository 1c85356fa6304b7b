/*
 * Fills the theme lists and finds the item list of a theme and level. FillThemeLists runs SetUp
 * first, then copies the constant level lists into the theme lists. ThemeListFor points at those
 * copies, which are empty until filled, while LevelListFor reads the constant lists directly and
 * needs no earlier call.
 */
#include "game/state/Constants.hpp"

#include "game/GameSettings.hpp"

namespace gq {

void Constants::SetUp() {
    // Later calls keep the identifiers copied first, until ResetForTests clears the flag.
    if (setUp_) return;
    setUp_ = true;
    const GameSettings& s = GameSettings::Current();
    BannerId = s.bannerId;
    RewardId = s.rewardId;
    RewardedInterstitialId = s.rewardedInterstitialId;
    InterstitialId = s.interstitialId;
}

void Constants::FillThemeLists() {
    SetUp();
    auto fill = [](ThemeList& theme, const LevelList& l0, const LevelList& l1, const LevelList& l2) {
        // A list with entries counts as complete; without this check a second call would grow it
        // from three levels to six.
        if (!theme.empty()) return;
        theme.push_back(l0);
        theme.push_back(l1);
        theme.push_back(l2);
    };
    fill(spaceLevel, spaceLevel1List, spaceLevel2List, spaceLevel3List);
    fill(winterLevel, winterLevel1List, winterLevel2List, winterLevel3List);
    fill(forestLevel, forestLevel1List, forestLevel2List, forestLevel3List);
    fill(animalsLevel, animalsLevel1List, animalsLevel2List, animalsLevel3List);
    fill(birthdayLevel, birthdayLevel1List, birthdayLevel2List, birthdayLevel3List);
    fill(christmasLevel, christmasLevel1List, christmasLevel2List, christmasLevel3List);
}

const Constants::ThemeList* Constants::ThemeListFor(int currentScene) {
    // Theme indexes follow their own order, not that of the fill calls: space is filled first but
    // is index 3.
    switch (currentScene) {
        case 0: return &forestLevel;
        case 1: return &winterLevel;
        case 2: return &animalsLevel;
        case 3: return &spaceLevel;
        case 4: return &birthdayLevel;
        case 5: return &christmasLevel;
        default: return nullptr;
    }
}

const Constants::LevelList* Constants::LevelListFor(int currentScene, int level) {
    // The same pairing as ThemeListFor and FillThemeLists.
    static const LevelList* const kLists[6][3] = {
        {&forestLevel1List, &forestLevel2List, &forestLevel3List},
        {&winterLevel1List, &winterLevel2List, &winterLevel3List},
        {&animalsLevel1List, &animalsLevel2List, &animalsLevel3List},
        {&spaceLevel1List, &spaceLevel2List, &spaceLevel3List},
        {&birthdayLevel1List, &birthdayLevel2List, &birthdayLevel3List},
        {&christmasLevel1List, &christmasLevel2List, &christmasLevel3List},
    };
    // For example, theme 3 with level 1 gives spaceLevel2List, ids 5 to 12.
    if (currentScene < 0 || currentScene > 5 || level < 0 || level > 2) return nullptr;
    return kLists[currentScene][level];
}

void Constants::ResetForTests() {
    spaceLevel.clear();
    winterLevel.clear();
    forestLevel.clear();
    animalsLevel.clear();
    oceanLevel.clear();
    birthdayLevel.clear();
    christmasLevel.clear();
    // The flag must fall together with the identifiers, or the next SetUp would return early and
    // leave them empty.
    setUp_ = false;
    BannerId.clear();
    RewardId.clear();
    RewardedInterstitialId.clear();
    InterstitialId.clear();
}

}  // namespace gq
