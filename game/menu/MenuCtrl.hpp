#pragma once
// The menu scene's controller. All its work happens once, when the menu starts: the ad steps,
// the interface scale every later scene applies, the theme locks and the first magnifiers on
// a new installation, and the magnifier count in the log once per process.
#include "engine/Component.hpp"
#include "engine/FieldReader.hpp"
#include "engine/ObjectRef.hpp"

namespace gq {

class MenuCtrl : public Component {
public:
    Template menuMapPrefab;  // one theme button, used by InitMenuBtn
    ObjectRef mask;          // the level intro panel, given to every button InitMenuBtn builds
    ObjectRef title;         // the menu's title element; its height decides the interface scale
    float initRate = 0.185f; // share of the screen height the title is scaled to fill
    bool isShowAds = false;  // ads are on for this platform (decided by the advertising steps)

    void Start() override;
    void Load(FieldReader& f) override;

    void InitScreenScale();
    void InitSceneLock();
    // Builds the seven theme buttons and the inert coming-soon button under this object.
    void InitMenuBtn();

    // The scale for a title `titleHeight` canvas units tall on a screen `screenHeight` pixels
    // high: 1 when the title already takes a fifth of the height or less.
    static float ScreenScaleFor(float titleHeight, float screenHeight, float initRate);

    // Advertising seams, filled in with the ads SDK: its start, the platform's ad switch, the
    // remote configuration fetch and the banner. Until then ads stay off and nothing is fetched.
    void StartAdsSdk() {}
    void checkShowAds() { isShowAds = false; }
    void StartConfigurationFetch() {}
    void RequestBanner() {}
};

}  // namespace gq
