#pragma once
// A simulated ad network with on-screen test ads, for the desktop window, headless runs and
// tests. No ad SDK exists on these machines; this one answers like one:
//
// - loads complete after a latency of frame time, each with the outcome set for its format
//   (fill, no fill, an empty result, or an ad that fails when shown); a test can script the
//   outcomes of the next loads of a format;
// - a filled banner is docked over the game at the bottom (or top) of the screen in the
//   standard banner proportions, and a press that begins on it belongs to it;
// - a shown full-screen ad covers everything with a countdown, a "learn more" button (a click)
//   and a close button that is always there; the rewarded formats grant the reward only when
//   the countdown has run out, so closing early earns nothing; while it covers the screen
//   every press goes to it.
//
// Everything it reports goes through the engine's delivery (Ads.hpp): in the callback step,
// addressed to the object that asked. It runs on the main thread only: the runtime calls
// TakeInput, Advance and Draw (ScreenOverlay), the game calls the AdNetwork side.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Ads.hpp"
#include "engine/Math.hpp"
#include "engine/ScreenOverlay.hpp"

namespace gq {

enum class AdOutcome {
    Fill,        // the load brings an ad
    NoFill,      // the load fails with an error ("No fill.")
    Empty,       // the load brings neither an ad nor an error
    FailToShow,  // the load brings an ad that fails to show (for a banner: stays blank)
};
// "fill", "no-fill", "empty", "fail-to-show"; nothing for any other text.
std::optional<AdOutcome> ParseAdOutcome(std::string_view text);

struct AdSimSettings {
    AdOutcome banner = AdOutcome::Fill;                // outcome of every banner load
    AdOutcome interstitial = AdOutcome::Fill;          // ... of every interstitial load
    AdOutcome rewarded = AdOutcome::Fill;              // ... of every rewarded ad load
    AdOutcome rewardedInterstitial = AdOutcome::Fill;  // ... of every rewarded interstitial load
    float latencySeconds = 1.0f;     // seconds of frame time from a load (or the start) to its result
    float countdownSeconds = 5.0f;   // length of a full-screen test ad; rewards come at its end
    float impressionSeconds = 0.5f;  // seconds from opening to the impression (and the paid event)
};

class SimAdNetwork final : public AdNetwork, public ScreenOverlay {
public:
    explicit SimAdNetwork(AdSimSettings settings = {});
    ~SimAdNetwork() override;

    // ---- AdNetwork
    void SetRequestConfiguration(const RequestConfiguration& config) override;
    void Initialize(std::function<void(const InitializationStatus&)> done) override;
    std::uint32_t CreateBanner(const std::string& adUnitId, AdSize size, AdPosition position) override;
    void LoadBanner(std::uint32_t banner, const AdRequest& request) override;
    void DestroyBanner(std::uint32_t banner) override;
    void LoadAd(AdFormat format, const std::string& adUnitId, const AdRequest& request, LoadDone done) override;
    bool CanShowAd(std::uint32_t ad) const override;
    void ShowAd(std::uint32_t ad, EventSink sink) override;
    void DestroyAd(std::uint32_t ad) override;

    // ---- ScreenOverlay
    bool TakeInput(const InputState& input) override;
    void Advance(float dt) override;
    void Draw(RenderDevice& device) override;

    // ---- behaviour, for tests and the settings file
    AdSimSettings& Settings() { return settings_; }
    // The next loads of `format` take these outcomes in order, before the settings' one.
    void Script(AdFormat format, std::vector<AdOutcome> outcomes);

    // ---- what happened, for tests
    int ConfigurationsSet() const { return configurationsSet_; }
    const RequestConfiguration& LastConfiguration() const { return config_; }
    int Initializations() const { return initializations_; }
    int LoadsRequested(AdFormat format) const;
    const AdRequest* LastRequest(AdFormat format) const;  // nullptr before the first load
    int BannersCreated() const { return bannersCreated_; }
    int BannersAlive() const { return int(banners_.size()); }
    bool BannerShown() const;                // a filled banner is on screen
    int BannerClicks() const { return bannerClicks_; }
    int AdsAlive() const { return int(ads_.size()); }  // full-screen ads loaded and not yet released
    std::optional<AdFormat> Showing() const;  // the full-screen ad on screen, if any
    int Opened(AdFormat format) const;        // full-screen ads of `format` that have come up
    bool ShowingRewardEarned() const;         // its reward has been granted
    // Its countdown has run out ("Reward earned" or "Ad finished" on the card).
    bool ShowingFinished() const;

    // ---- where things are on the screen (screen pixels, y up)
    // The banner of this size and position; the one on screen by default.
    static Rect BannerRect(AdSize size = AdSize::Banner(), AdPosition position = AdPosition::Bottom);
    static Rect CloseButtonRect();
    static Rect LearnMoreRect();

private:
    struct Banner {
        std::string adUnitId;
        AdSize size;
        AdPosition position;
        bool filled = false;  // its last load filled: on screen
    };
    struct Ad {
        AdFormat format;
        std::string adUnitId;
        bool failsToShow = false;
        bool shown = false;
    };
    struct OnScreen {
        std::uint32_t ad = 0;
        AdFormat format;
        std::string adUnitId;
        EventSink sink;
        bool opened = false;
        float elapsed = 0;  // seconds since it opened
        bool impression = false;
        bool rewarded = false;
        bool closeRequested = false;
        bool released = false;  // the game destroyed it while it was on screen
        int clicksRequested = 0;
        enum class Target { None, Close, LearnMore } pressed = Target::None;
    };
    struct Pending {
        double due = 0;            // clock time at which it fires
        std::function<void()> fire;
    };

    AdOutcome NextOutcome(AdFormat format);
    void Later(float seconds, std::function<void()> fire);
    bool IsRewarded(AdFormat format) const;
    void DrawBanner(RenderDevice& device, const Banner& banner) const;
    void DrawFullScreen(RenderDevice& device, const OnScreen& s) const;

    AdSimSettings settings_;
    double clock_ = 0;  // seconds of frame time seen by Advance
    std::deque<Pending> pending_;  // in order of `due`, ties in arrival order
    std::map<std::uint32_t, Banner> banners_;
    std::map<std::uint32_t, Ad> ads_;
    std::optional<OnScreen> showing_;
    std::map<AdFormat, std::deque<AdOutcome>> scripts_;
    std::map<AdFormat, int> loads_;
    std::map<AdFormat, int> opened_;
    std::map<AdFormat, AdRequest> lastRequests_;
    RequestConfiguration config_;
    int configurationsSet_ = 0;
    int initializations_ = 0;
    int bannersCreated_ = 0;
    int bannerClicks_ = 0;
    bool bannerPress_ = false;  // a press that began on the banner is still down
    std::uint32_t nextId_ = 1;
    int responses_ = 0;
};

}  // namespace gq
