/*
 * Reaches the separately named pace fields by theme and level index, and returns the global state
 * to its starting values, using that same lookup to zero the paces.
 */
#include "game/state/StaticClass.hpp"

namespace gq {

int* StaticClass::PaceField(int scene, int level) {
    // The table holds addresses, so writing through the result changes the field itself:
    // PaceField(1, 2) is &scene1level2.
    static int* const fields[kPaceThemes][kPaceLevels] = {
        {&scene0level0, &scene0level1, &scene0level2}, {&scene1level0, &scene1level1, &scene1level2},
        {&scene2level0, &scene2level1, &scene2level2}, {&scene3level0, &scene3level1, &scene3level2},
        {&scene4level0, &scene4level1, &scene4level2}, {&scene5level0, &scene5level1, &scene5level2},
        {&scene6level0, &scene6level1, &scene6level2}, {&scene7level0, &scene7level1, &scene7level2},
        {&scene8level0, &scene8level1, &scene8level2}, {&scene9level0, &scene9level1, &scene9level2},
    };
    if (scene < 0 || scene >= kPaceThemes || level < 0 || level >= kPaceLevels) return nullptr;
    return fields[scene][level];
}

void StaticClass::ResetForTests() {
    isShowAdsIOS = false;
    isShowAdsAndroid = false;
    isShowBanner = false;
    currentScene = 0;
    currentLevel = 0;
    rate = 0;
    for (int s = 0; s < kPaceThemes; ++s)
        for (int l = 0; l < kPaceLevels; ++l) *PaceField(s, l) = 0;
    // Drops this reference only; a banner also held elsewhere lives on.
    bannerAd.reset();
    isNotLaunchApp = false;
}

}  // namespace gq
