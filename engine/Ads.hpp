#pragma once
// The engine's advertising interface, shaped like a mobile ads SDK: the global request
// configuration, initialisation, ad requests, banner views and the three full-screen formats
// with their load callbacks, show, destroy, response information and six events.
//
// Delivery: every callback and event reaches the game on the main thread, in the frame's
// callback step, addressed to the object that asked for it (the `owner` of a load or of
// Initialize). One whose owner is gone by then is dropped, so a handler may use its
// component freely: it runs only while that component's object exists. An empty owner means
// nobody in particular: such a callback always runs.
//
// Behind the interface sits an AdNetwork backend (platform/adsim/ is the simulated one).
// With no backend installed, loads fail with an error and banners stay blank.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ObjectRef.hpp"

namespace gq {

// ---------------------------------------------------------------- plain values

enum class TagForChildDirectedTreatment { Unspecified, True, False };

// Applies to every ad request of the process made after it is set.
struct RequestConfiguration {
    TagForChildDirectedTreatment tagForChildDirectedTreatment = TagForChildDirectedTreatment::Unspecified;
    std::vector<std::string> testDeviceIds;  // devices served test ads, in the order given
};

// An ad request: empty, or with keyword tags.
struct AdRequest {
    std::vector<std::string> keywords;
};

struct AdError {
    int code = 0;            // the network's error code
    std::string domain;      // who raised it
    std::string message;     // what went wrong, for people
    // "Code: <code>, Domain: <domain>, Message: <message>"
    std::string ToString() const;
};
using LoadAdError = AdError;

struct ResponseInfo {
    std::string responseId;       // the network's id of this response
    std::string adapterClassName; // the source that filled it
    // "ResponseId: <id>, Adapter: <adapter>"
    std::string ToString() const;
};

struct AdValue {
    std::int64_t valueMicros = 0;  // value in millionths of the currency
    std::string currencyCode;      // ISO 4217
};

struct Reward {
    std::string type;    // what was earned, as the ad unit names it
    double amount = 0;   // how much
};

struct InitializationStatus {
    bool ready = false;  // the network answered
};

// Width and height in density-independent pixels (the network turns them into screen pixels).
struct AdSize {
    int width = 0;
    int height = 0;
    static constexpr AdSize Banner() { return {320, 50}; }  // the standard banner
};

enum class AdPosition { Top, Bottom };
enum class AdFormat { Banner, Interstitial, Rewarded, RewardedInterstitial };
const char* AdFormatName(AdFormat format);  // "banner", "interstitial", "rewarded", "rewarded interstitial"

// ---------------------------------------------------------------- the backend contract

// A backend of the ad network. It is called on the main thread only, and it may call the
// `done` and `sink` functions it is given at any later time on the main thread (the engine
// turns each call into a callback addressed to its owner). Ad and banner ids are the
// backend's own; 0 never names one.
class AdNetwork {
public:
    AdNetwork();
    virtual ~AdNetwork();  // banners and ads made on this network go inert
    AdNetwork(const AdNetwork&) = delete;
    AdNetwork& operator=(const AdNetwork&) = delete;

    // The game's network, set by the app or the test host; null when none.
    static AdNetwork* Current();
    static void SetCurrent(AdNetwork* network);

    struct LoadResult {
        std::uint32_t ad = 0;                // the loaded ad; 0 when none came
        std::optional<AdError> error;        // why not; empty with no ad is a result with neither
        std::optional<ResponseInfo> info;    // what filled it, when the ad came
    };
    enum class Event { Paid, ImpressionRecorded, Clicked, Opened, Closed, FailedToShow, Rewarded };
    struct EventData {
        AdValue value;   // Paid
        AdError error;   // FailedToShow
        Reward reward;   // Rewarded
    };
    using LoadDone = std::function<void(LoadResult)>;
    using EventSink = std::function<void(Event, const EventData&)>;

    virtual void SetRequestConfiguration(const RequestConfiguration& config) = 0;
    virtual void Initialize(std::function<void(const InitializationStatus&)> done) = 0;

    virtual std::uint32_t CreateBanner(const std::string& adUnitId, AdSize size, AdPosition position) = 0;
    virtual void LoadBanner(std::uint32_t banner, const AdRequest& request) = 0;
    virtual void DestroyBanner(std::uint32_t banner) = 0;

    virtual void LoadAd(AdFormat format, const std::string& adUnitId, const AdRequest& request, LoadDone done) = 0;
    virtual bool CanShowAd(std::uint32_t ad) const = 0;
    // Shows the ad; its events (and a reward) go to `sink` until it closes or fails to show.
    virtual void ShowAd(std::uint32_t ad, EventSink sink) = 0;
    virtual void DestroyAd(std::uint32_t ad) = 0;

    struct Link;  // how banners and ads find their network, or learn it is gone

protected:
    std::shared_ptr<Link> link_;
    friend class BannerView;
    friend class FullScreenAd;
};

// ---------------------------------------------------------------- the game's side

class MobileAds {
public:
    MobileAds() = delete;
    static void SetRequestConfiguration(const RequestConfiguration& config);
    // `done` runs in a later callback step, addressed to `owner`.
    static void Initialize(ObjectRef owner, std::function<void(const InitializationStatus&)> done);
};

// A banner view. It shows once its load fills and stays on screen until it is destroyed
// (or the last reference to it goes), across scene loads.
class BannerView {
public:
    BannerView(std::string adUnitId, AdSize size, AdPosition position);
    ~BannerView();
    BannerView(const BannerView&) = delete;
    BannerView& operator=(const BannerView&) = delete;

    void LoadAd(const AdRequest& request);
    void Destroy();

    const std::string& AdUnitId() const { return adUnitId_; }
    AdSize Size() const { return size_; }
    AdPosition Position() const { return position_; }

private:
    std::shared_ptr<AdNetwork::Link> link_;
    std::uint32_t id_ = 0;
    std::string adUnitId_;
    AdSize size_;
    AdPosition position_;
};

// What the three full-screen formats share.
class FullScreenAd : public std::enable_shared_from_this<FullScreenAd> {
public:
    virtual ~FullScreenAd();  // released at the network unless it is still on screen
    FullScreenAd(const FullScreenAd&) = delete;
    FullScreenAd& operator=(const FullScreenAd&) = delete;

    // Events, set by the game. Each runs in a callback step, addressed to the ad's owner.
    std::function<void(const AdValue&)> OnAdPaid;
    std::function<void()> OnAdImpressionRecorded;
    std::function<void()> OnAdClicked;
    std::function<void()> OnAdFullScreenContentOpened;
    std::function<void()> OnAdFullScreenContentClosed;
    std::function<void(const AdError&)> OnAdFullScreenContentFailed;

    AdFormat Format() const { return format_; }
    ObjectRef Owner() const { return owner_; }
    // The ad can still be shown: loaded, not shown yet, not destroyed, its network still there.
    bool CanShowAd() const;
    void Destroy();
    bool IsDestroyed() const { return destroyed_; }
    // What filled the ad, or nullptr when the network said nothing.
    const ResponseInfo* GetResponseInfo() const { return info_ ? &*info_ : nullptr; }

protected:
    FullScreenAd(AdFormat format, std::shared_ptr<AdNetwork::Link> link, std::uint32_t id, ObjectRef owner,
                 std::optional<ResponseInfo> info);
    // Loads an ad of `format`; `done` runs in a callback step addressed to `owner` with the ad
    // (made by `make`) or an error, or neither.
    using Make = std::function<std::shared_ptr<FullScreenAd>(std::shared_ptr<AdNetwork::Link>, std::uint32_t,
                                                             ObjectRef, std::optional<ResponseInfo>)>;
    static void LoadFormat(AdFormat format, const std::string& adUnitId, const AdRequest& request, ObjectRef owner,
                           Make make, std::function<void(std::shared_ptr<FullScreenAd>, const LoadAdError*)> done);
    void ShowWith(std::function<void(const Reward&)> onReward);

private:
    void Dispatch(AdNetwork::Event event, const AdNetwork::EventData& data);

    AdFormat format_;
    std::shared_ptr<AdNetwork::Link> link_;
    std::uint32_t id_;
    ObjectRef owner_;
    std::optional<ResponseInfo> info_;
    bool destroyed_ = false;
    std::function<void(const Reward&)> onReward_;  // of the show under way
};

class InterstitialAd final : public FullScreenAd {
public:
    using LoadCallback = std::function<void(std::shared_ptr<InterstitialAd> ad, const LoadAdError* error)>;
    // `callback` runs in a later callback step, addressed to `owner`.
    static void Load(const std::string& adUnitId, const AdRequest& request, ObjectRef owner, LoadCallback callback);
    void Show();

    InterstitialAd(std::shared_ptr<AdNetwork::Link> link, std::uint32_t id, ObjectRef owner,
                   std::optional<ResponseInfo> info);
};

class RewardedAd final : public FullScreenAd {
public:
    using LoadCallback = std::function<void(std::shared_ptr<RewardedAd> ad, const LoadAdError* error)>;
    static void Load(const std::string& adUnitId, const AdRequest& request, ObjectRef owner, LoadCallback callback);
    // `onReward` runs (addressed to the owner) when the player has earned the reward.
    void Show(std::function<void(const Reward&)> onReward);

    RewardedAd(std::shared_ptr<AdNetwork::Link> link, std::uint32_t id, ObjectRef owner,
               std::optional<ResponseInfo> info);
};

class RewardedInterstitialAd final : public FullScreenAd {
public:
    using LoadCallback = std::function<void(std::shared_ptr<RewardedInterstitialAd> ad, const LoadAdError* error)>;
    static void Load(const std::string& adUnitId, const AdRequest& request, ObjectRef owner, LoadCallback callback);
    void Show(std::function<void(const Reward&)> onReward);

    RewardedInterstitialAd(std::shared_ptr<AdNetwork::Link> link, std::uint32_t id, ObjectRef owner,
                           std::optional<ResponseInfo> info);
};

}  // namespace gq
