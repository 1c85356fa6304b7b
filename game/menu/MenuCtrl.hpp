#pragma once
// The menu scene's controller. All its work happens once, when the menu starts: the ad steps,
// the interface scale every later scene applies, the theme locks and the first magnifiers on
// a new installation (and any of them a damaged store has lost), and the magnifier count in the
// log once per process.
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/FieldReader.hpp"
#include "engine/ObjectRef.hpp"

namespace gq {

class BannerView;
struct AdsValue;

class MenuCtrl : public Component {
public:
    Template menuMapPrefab;  // one theme button, used by InitMenuBtn
    ObjectRef mask;          // the level intro panel, given to every button InitMenuBtn builds
    ObjectRef title;         // the menu's title element; its height decides the interface scale
    float initRate = 0.185f; // share of the screen height the title is scaled to fill
    std::shared_ptr<BannerView> bannerAd;  // the banner this menu created, if it made the process's one
    bool isShowAds = false;  // ads are on for this platform (checkShowAds)

    void Start() override;
    void Load(FieldReader& f) override;

    void InitScreenScale();
    // Creates each of the seven theme locks that is missing (1 for the first theme, 0 for the
    // others) and repairs one that holds no lock value; a stored lock is never lowered.
    void InitSceneLock();
    // Builds the seven theme buttons and the inert coming-soon button under this object.
    void InitMenuBtn();
    // The pictures InitMenuBtn gives the buttons, as the stored locks stand now (the menu's
    // scene file names none of them).
    static std::vector<std::string> ButtonPictures();

    // The scale for a title `titleHeight` canvas units tall on a screen `screenHeight` pixels
    // high: 1 when the title already takes a fifth of the height or less.
    static float ScreenScaleFor(float titleHeight, float screenHeight, float initRate);

    // Advertising: the SDK start (every time the menu starts), the platform's remote ad switch
    // (the editor on macOS reads iOS's; logs "####### @@@@1  " and the flag), the remote
    // configuration fetch started by name as "MakeRequests", and the banner of the process
    // (nothing while isShowAds is false; logs "%%%%% ").
    void StartAdsSdk();
    void checkShowAds();
    void StartConfigurationFetch();
    void RequestBanner();

private:
    // What the menu's fetch does after it has set the switches.
    void OnAdsConfig(const AdsValue& ads);
};

}  // namespace gq
