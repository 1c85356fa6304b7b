/*
 * Passes ad requests from the game to the installed AdNetwork and brings the answers back as
 * callbacks posted to the World. Banners and full-screen ads hold a shared Link instead of a
 * network pointer, so their calls stop once that network is gone. A full-screen load runs from a
 * typed Load through LoadAs and LoadFormat to the backend, and its result returns through Deliver.
 * A show runs through ShowWith, and its events return through Deliver to Dispatch, which calls the
 * game's handlers.
 */
#include "Ads.hpp"

#include <utility>

#include "World.hpp"

namespace gq {

// Shared by a network and the banners and ads made on it. It lasts as long as any of them holds
// it, so it can still be read after the network's end.
struct AdNetwork::Link {
    AdNetwork* network = nullptr;  // null once the network is gone
};

namespace {

AdNetwork* g_network = nullptr;

// Runs `fn` in the next callback step, addressed to `owner` (dropped if it is gone by then).
// An empty owner means nobody in particular: the callback always runs.
void Deliver(ObjectRef owner, std::function<void()> fn) {
    // With no current world there is nowhere to post, so `fn` is destroyed unrun with whatever it
    // captured.
    World* world = World::Current();
    if (!world) return;
    if (owner.generation == 0) world->PostGlobal(std::move(fn));
    else world->Post(owner, std::move(fn));
}

AdNetwork* NetworkOf(const std::shared_ptr<AdNetwork::Link>& link) { return link ? link->network : nullptr; }

AdError NoNetwork() { return {0, "engine", "No ad network is available."}; }

}  // namespace

std::string AdError::ToString() const {
    return "Code: " + std::to_string(code) + ", Domain: " + domain + ", Message: " + message;
}

std::string ResponseInfo::ToString() const { return "ResponseId: " + responseId + ", Adapter: " + adapterClassName; }

const char* AdFormatName(AdFormat format) {
    switch (format) {
        case AdFormat::Banner: return "banner";
        case AdFormat::Interstitial: return "interstitial";
        case AdFormat::Rewarded: return "rewarded";
        case AdFormat::RewardedInterstitial: return "rewarded interstitial";
    }
    return "ad";
}

// ---------------------------------------------------------------- network

AdNetwork::AdNetwork() : link_(std::make_shared<Link>()) { link_->network = this; }

AdNetwork::~AdNetwork() {
    link_->network = nullptr;
    // Another network may have been installed since, and that one must stay current.
    if (g_network == this) g_network = nullptr;
}

AdNetwork* AdNetwork::Current() { return g_network; }
void AdNetwork::SetCurrent(AdNetwork* network) { g_network = network; }

// ---------------------------------------------------------------- SDK start

void MobileAds::SetRequestConfiguration(const RequestConfiguration& config) {
    // Without a network the configuration is dropped, not kept for one installed later.
    if (AdNetwork* n = AdNetwork::Current()) n->SetRequestConfiguration(config);
}

void MobileAds::Initialize(ObjectRef owner, std::function<void(const InitializationStatus&)> done) {
    AdNetwork* n = AdNetwork::Current();
    if (!n) {
        if (done) Deliver(owner, [done] { done(InitializationStatus{false}); });
        return;
    }
    // The backend may answer at once or later; either way the game's handler waits for a callback
    // step. `status` is captured by value because the reference may end with this call.
    n->Initialize([owner, done](const InitializationStatus& status) {
        if (done) Deliver(owner, [done, status] { done(status); });
    });
}

// ---------------------------------------------------------------- banner

BannerView::BannerView(std::string adUnitId, AdSize size, AdPosition position)
    : adUnitId_(std::move(adUnitId)), size_(size), position_(position) {
    // Without a network, link_ stays null and id_ stays 0, so this view does nothing for its whole
    // life, even if a network is installed later.
    if (AdNetwork* n = AdNetwork::Current()) {
        link_ = n->link_;
        id_ = n->CreateBanner(adUnitId_, size_, position_);
    }
}

BannerView::~BannerView() { Destroy(); }

void BannerView::LoadAd(const AdRequest& request) {
    if (AdNetwork* n = NetworkOf(link_); n && id_) n->LoadBanner(id_, request);
}

void BannerView::Destroy() {
    if (AdNetwork* n = NetworkOf(link_); n && id_) n->DestroyBanner(id_);
    // A second Destroy, such as the destructor's after an explicit one, now finds id 0 and skips
    // the network. LoadAd is ignored from here on for the same reason.
    id_ = 0;
}

// ---------------------------------------------------------------- full-screen ads

FullScreenAd::FullScreenAd(AdFormat format, std::shared_ptr<AdNetwork::Link> link, std::uint32_t id, ObjectRef owner,
                           std::optional<ResponseInfo> info)
    : format_(format), link_(std::move(link)), id_(id), owner_(owner), info_(std::move(info)) {}

FullScreenAd::~FullScreenAd() { Destroy(); }

bool FullScreenAd::CanShowAd() const {
    AdNetwork* n = NetworkOf(link_);
    return n && !destroyed_ && n->CanShowAd(id_);
}

void FullScreenAd::Destroy() {
    if (destroyed_) return;
    // Set even when the network is gone, so DestroyAd is called at most once per ad.
    destroyed_ = true;
    if (AdNetwork* n = NetworkOf(link_)) n->DestroyAd(id_);
}

void FullScreenAd::LoadFormat(AdFormat format, const std::string& adUnitId, const AdRequest& request, ObjectRef owner,
                              Make make, std::function<void(std::shared_ptr<FullScreenAd>, const LoadAdError*)> done) {
    AdNetwork* n = AdNetwork::Current();
    if (!n) {
        // Posted even though the failure is known already, so `done` runs in a callback step as it
        // does after a real load. The error lives only for the call, so a handler must copy what
        // it wants to keep.
        Deliver(owner, [done] {
            AdError error = NoNetwork();
            if (done) done(nullptr, &error);
        });
        return;
    }
    // Taken now because another network may be current when the answer comes, and the ad belongs
    // to the one that loaded it.
    std::shared_ptr<AdNetwork::Link> link = n->link_;
    n->LoadAd(format, adUnitId, request, [link, owner, make, done](AdNetwork::LoadResult result) {
        // The ad is made now, so that if its owner has gone by the callback step the ad goes
        // with the dropped callback and is released at the network.
        std::shared_ptr<FullScreenAd> ad;
        // With id 0 no ad is made, and `done` gets a null ad plus the error, or null for both when
        // the network gave no error.
        if (result.ad != 0) ad = make(link, result.ad, owner, std::move(result.info));
        std::optional<AdError> error = std::move(result.error);
        Deliver(owner, [ad, error, done] {
            if (done) done(ad, error ? &*error : nullptr);
        });
    });
}

void FullScreenAd::ShowWith(std::function<void(const Reward&)> onReward) {
    AdNetwork* n = NetworkOf(link_);
    // Needs an ad already owned by a shared_ptr, as make_shared in LoadAs provides; otherwise this
    // throws std::bad_weak_ptr.
    std::shared_ptr<FullScreenAd> self = shared_from_this();
    if (!n || destroyed_) {
        AdNetwork::EventData data;
        // The missing network wins: an ad that is destroyed and has also lost its network reports
        // code 0, while a destroyed ad on a live network reports code 1.
        data.error = n ? AdError{1, "engine", "The ad has been destroyed."} : NoNetwork();
        Deliver(owner_, [self, data] { self->Dispatch(AdNetwork::Event::FailedToShow, data); });
        return;
    }
    // Kept on the ad so that Dispatch finds it when Rewarded arrives. Interstitials pass nullptr,
    // which makes that event do nothing.
    onReward_ = std::move(onReward);
    // The network holds the ad through its sink while it is on screen, so an ad the game lets
    // go of mid-show still closes properly.
    n->ShowAd(id_, [self](AdNetwork::Event event, const AdNetwork::EventData& data) {
        Deliver(self->owner_, [self, event, data] { self->Dispatch(event, data); });
    });
}

void FullScreenAd::Dispatch(AdNetwork::Event event, const AdNetwork::EventData& data) {
    using E = AdNetwork::Event;
    // Handlers are looked up when the event is delivered, not when the show starts, so one set or
    // cleared in between takes effect.
    switch (event) {
        case E::Paid: if (OnAdPaid) OnAdPaid(data.value); break;
        case E::ImpressionRecorded: if (OnAdImpressionRecorded) OnAdImpressionRecorded(); break;
        case E::Clicked: if (OnAdClicked) OnAdClicked(); break;
        case E::Opened: if (OnAdFullScreenContentOpened) OnAdFullScreenContentOpened(); break;
        case E::Closed: if (OnAdFullScreenContentClosed) OnAdFullScreenContentClosed(); break;
        case E::FailedToShow: if (OnAdFullScreenContentFailed) OnAdFullScreenContentFailed(data.error); break;
        case E::Rewarded: if (onReward_) onReward_(data.reward); break;
    }
}

namespace {
// Joins a typed Load to the untyped LoadFormat: the first lambda makes a T, the second casts the
// result back to T. That cast is valid because `done` receives only what the first lambda made, or
// null. LoadFormat is protected, so the ad classes pass its address in `load`; this free function
// could not name it.
template <class T>
void LoadAs(AdFormat format, const std::string& adUnitId, const AdRequest& request, ObjectRef owner,
            std::function<void(std::shared_ptr<T>, const LoadAdError*)> callback,
            void (*load)(AdFormat, const std::string&, const AdRequest&, ObjectRef,
                         std::function<std::shared_ptr<FullScreenAd>(std::shared_ptr<AdNetwork::Link>, std::uint32_t,
                                                                     ObjectRef, std::optional<ResponseInfo>)>,
                         std::function<void(std::shared_ptr<FullScreenAd>, const LoadAdError*)>)) {
    load(
        format, adUnitId, request, owner,
        [](std::shared_ptr<AdNetwork::Link> link, std::uint32_t id, ObjectRef o, std::optional<ResponseInfo> info) {
            return std::static_pointer_cast<FullScreenAd>(std::make_shared<T>(std::move(link), id, o, std::move(info)));
        },
        [callback](std::shared_ptr<FullScreenAd> ad, const LoadAdError* error) {
            if (callback) callback(std::static_pointer_cast<T>(ad), error);
        });
}
}  // namespace

InterstitialAd::InterstitialAd(std::shared_ptr<AdNetwork::Link> link, std::uint32_t id, ObjectRef owner,
                               std::optional<ResponseInfo> info)
    : FullScreenAd(AdFormat::Interstitial, std::move(link), id, owner, std::move(info)) {}

void InterstitialAd::Load(const std::string& adUnitId, const AdRequest& request, ObjectRef owner, LoadCallback callback) {
    LoadAs<InterstitialAd>(AdFormat::Interstitial, adUnitId, request, owner, std::move(callback), &LoadFormat);
}

void InterstitialAd::Show() { ShowWith(nullptr); }

RewardedAd::RewardedAd(std::shared_ptr<AdNetwork::Link> link, std::uint32_t id, ObjectRef owner,
                       std::optional<ResponseInfo> info)
    : FullScreenAd(AdFormat::Rewarded, std::move(link), id, owner, std::move(info)) {}

void RewardedAd::Load(const std::string& adUnitId, const AdRequest& request, ObjectRef owner, LoadCallback callback) {
    LoadAs<RewardedAd>(AdFormat::Rewarded, adUnitId, request, owner, std::move(callback), &LoadFormat);
}

void RewardedAd::Show(std::function<void(const Reward&)> onReward) { ShowWith(std::move(onReward)); }

RewardedInterstitialAd::RewardedInterstitialAd(std::shared_ptr<AdNetwork::Link> link, std::uint32_t id,
                                               ObjectRef owner, std::optional<ResponseInfo> info)
    : FullScreenAd(AdFormat::RewardedInterstitial, std::move(link), id, owner, std::move(info)) {}

void RewardedInterstitialAd::Load(const std::string& adUnitId, const AdRequest& request, ObjectRef owner,
                                  LoadCallback callback) {
    // The format and the template argument must agree: one picks what the backend loads, the other
    // the class the game receives.
    LoadAs<RewardedInterstitialAd>(AdFormat::RewardedInterstitial, adUnitId, request, owner, std::move(callback),
                                   &LoadFormat);
}

void RewardedInterstitialAd::Show(std::function<void(const Reward&)> onReward) { ShowWith(std::move(onReward)); }

}  // namespace gq
