/*
 * Answers like an ad SDK on a clock that moves only in Advance. A call from the game records the
 * request and queues its answer with Later, and Advance fires the answer once enough frame time
 * has passed. A full-screen ad enters ads_ when its load comes due and showing_ when ShowAd
 * accepts it, and from then on Advance steps it through its events. TakeInput only notes presses
 * and closing wishes for Advance to act on, so callbacks and sinks run from Advance and never
 * inside the call that asked. Draw reads this state and changes none of it.
 */
#include "SimAdNetwork.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/Log.hpp"
#include "engine/Platform.hpp"

namespace gq {

namespace {

// Density-independent pixels to screen pixels: the 1080-pixel screen is a phone 411 dp wide.
constexpr float kPixelsPerDp = float(kScreenWidth) / 411.0f;

// Frame times add up in single precision: a countdown of whole frames must not miss its last one.
constexpr float kTimeSlack = 1e-4f;

constexpr Color kScreenShade{0.05f, 0.06f, 0.09f, 1};
constexpr Color kCard{0.16f, 0.19f, 0.28f, 1};
constexpr Color kAccent{0.98f, 0.74f, 0.18f, 1};
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kGrey{0.72f, 0.75f, 0.82f, 1};
constexpr Color kInk{0.1f, 0.1f, 0.12f, 1};

const char* FormatTitle(AdFormat format) {
    switch (format) {
        case AdFormat::Banner: return "Banner";
        case AdFormat::Interstitial: return "Interstitial";
        case AdFormat::Rewarded: return "Rewarded";
        case AdFormat::RewardedInterstitial: return "Rewarded interstitial";
    }
    // Reached only by a value outside the enumerators. With no default case above, a compiler can
    // warn when a new format lacks its title.
    return "Ad";
}

// The codes in use are 1 not available, 2 already shown, 3 no fill, 4 another ad showing and 5
// failed to show.
AdError SimError(int code, std::string message) { return {code, "sim", std::move(message)}; }

// Rounds up, so 4.2 reads "5 s" and "0 s" appears only when no time is left; negative times count
// as 0.
std::string Seconds(float s) { return std::to_string(int(std::ceil(std::max(0.0f, s)))) + " s"; }

}  // namespace

std::optional<AdOutcome> ParseAdOutcome(std::string_view text) {
    if (text == "fill") return AdOutcome::Fill;
    if (text == "no-fill") return AdOutcome::NoFill;
    if (text == "empty") return AdOutcome::Empty;
    if (text == "fail-to-show") return AdOutcome::FailToShow;
    return std::nullopt;
}

// The settings are a copy that Settings() lets tests change later. Latency and outcome are read
// when a load is requested, the countdown and impression times on each frame.
SimAdNetwork::SimAdNetwork(AdSimSettings settings) : settings_(settings) {}

SimAdNetwork::~SimAdNetwork() = default;

// ---------------------------------------------------------------- the SDK's side

void SimAdNetwork::SetRequestConfiguration(const RequestConfiguration& config) {
    config_ = config;
    ++configurationsSet_;
}

void SimAdNetwork::Initialize(std::function<void(const InitializationStatus&)> done) {
    ++initializations_;
    Later(settings_.latencySeconds, [done] {
        if (done) done(InitializationStatus{true});
    });
}

// Banners and full-screen ads take their ids from one counter, so an id names one or the other.
// The new banner stays blank until a load fills it.
std::uint32_t SimAdNetwork::CreateBanner(const std::string& adUnitId, AdSize size, AdPosition position) {
    std::uint32_t id = nextId_++;
    banners_[id] = Banner{adUnitId, size, position, false};
    ++bannersCreated_;
    return id;
}

void SimAdNetwork::LoadBanner(std::uint32_t banner, const AdRequest& request) {
    // An unknown id returns before the count and the script are touched, so it uses up no scripted
    // outcome.
    if (!banners_.count(banner)) return;
    ++loads_[AdFormat::Banner];
    lastRequests_[AdFormat::Banner] = request;
    // Chosen at the request, not when the result comes due: scripted outcomes go out in the order
    // of the calls, and a later change of settings leaves loads under way alone.
    AdOutcome outcome = NextOutcome(AdFormat::Banner);
    Later(settings_.latencySeconds, [this, banner, outcome] {
        auto it = banners_.find(banner);
        if (it == banners_.end()) return;  // destroyed while loading
        // Each result replaces the last one, so a reload that does not fill blanks a banner that
        // was showing.
        it->second.filled = outcome == AdOutcome::Fill;
        Log::Info(std::string("ad network: banner ") + (it->second.filled ? "filled" : "left blank") + " for unit " +
                  it->second.adUnitId);
    });
}

void SimAdNetwork::DestroyBanner(std::uint32_t banner) { banners_.erase(banner); }

// The ad is made when the result comes due, so AdsAlive does not count loads under way. It enters
// ads_ even when `done` is empty, and stays there until DestroyAd.
void SimAdNetwork::LoadAd(AdFormat format, const std::string& adUnitId, const AdRequest& request, LoadDone done) {
    ++loads_[format];
    lastRequests_[format] = request;
    AdOutcome outcome = NextOutcome(format);
    Later(settings_.latencySeconds, [this, format, adUnitId, outcome, done] {
        LoadResult result;
        switch (outcome) {
            case AdOutcome::NoFill: result.error = SimError(3, "No fill."); break;
            // The result keeps its defaults: no ad and no error.
            case AdOutcome::Empty: break;
            case AdOutcome::Fill:
            case AdOutcome::FailToShow: {
                std::uint32_t id = nextId_++;
                // An ad that will fail looks like any other filled load; the flag is read only in
                // ShowAd.
                ads_[id] = Ad{format, adUnitId, outcome == AdOutcome::FailToShow, false};
                result.ad = id;
                result.info = ResponseInfo{"sim-response-" + std::to_string(++responses_), "SimulatedAdNetwork"};
                break;
            }
        }
        if (done) done(std::move(result));
    });
}

// True is no promise that ShowAd will succeed: it looks neither at an ad already on screen nor at
// failsToShow.
bool SimAdNetwork::CanShowAd(std::uint32_t ad) const {
    auto it = ads_.find(ad);
    return it != ads_.end() && !it->second.shown;
}

void SimAdNetwork::ShowAd(std::uint32_t ad, EventSink sink) {
    // The inner lambda takes its own copy of the sink, because the parameter it refers to is gone
    // by the time the event fires. A delay of 0 still means the next batch in Advance, not this
    // call.
    auto fail = [this, &sink](AdError error) {
        EventData data;
        data.error = std::move(error);
        Later(0, [sink, data] { if (sink) sink(Event::FailedToShow, data); });
    };
    auto it = ads_.find(ad);
    if (it == ads_.end()) return fail(SimError(1, "The ad is not available."));
    if (it->second.shown) return fail(SimError(2, "The ad has already been shown."));
    // Tested before the ad is marked as shown, so one refused because the screen is taken can be
    // shown later. Asking again for the ad already on screen gives error 2, not this one.
    if (showing_) return fail(SimError(4, "Another ad is already showing."));
    it->second.shown = true;  // an ad shows once, whether or not it manages to
    if (it->second.failsToShow) return fail(SimError(5, "The ad failed to show."));
    OnScreen s;
    s.ad = ad;
    s.format = it->second.format;
    s.adUnitId = it->second.adUnitId;
    s.sink = std::move(sink);
    showing_ = std::move(s);
}

// An ad that has closed also stays in ads_, marked as shown, until this call; closing alone does
// not forget it.
void SimAdNetwork::DestroyAd(std::uint32_t ad) {
    // One on screen stays until the player closes it; it is forgotten then.
    if (showing_ && showing_->ad == ad) showing_->released = true;
    else ads_.erase(ad);
}

// ---------------------------------------------------------------- the frame's side

bool SimAdNetwork::TakeInput(const InputState& in) {
    using Target = OnScreen::Target;
    if (showing_) {
        auto at = [](Vec2 p) {
            if (CloseButtonRect().Contains(p)) return Target::Close;
            if (LearnMoreRect().Contains(p)) return Target::LearnMore;
            return Target::None;
        };
        // Only a press that began on the ad counts, not the release of one from before it opened.
        if (in.primaryDown) showing_->pressed = at(in.pointer);
        // The press is noted above before the release is handled, so a tap within one frame
        // counts. Press and release must be on the same button; sliding off it cancels.
        if (in.primaryUp) {
            Target released = at(in.pointer);
            if (released == showing_->pressed && released == Target::Close) showing_->closeRequested = true;
            if (released == showing_->pressed && released == Target::LearnMore) ++showing_->clicksRequested;
            showing_->pressed = Target::None;
        }
        return true;
    }
    if (!bannerPress_ && in.primaryDown && BannerShown() && BannerRect().Contains(in.pointer)) bannerPress_ = true;
    if (!bannerPress_) return false;
    // The release may never reach this branch, for example when a full-screen ad took it. A button
    // no longer held then ends the press without a click.
    if (in.primaryUp || !in.primaryHeld) {
        if (in.primaryUp && BannerRect().Contains(in.pointer)) ++bannerClicks_;
        bannerPress_ = false;
    }
    // The frame of the release is taken too, so the game does not see the end of a press it never
    // saw begin.
    return true;
}

void SimAdNetwork::Advance(float dt) {
    clock_ += double(dt);
    // What falls due now; what those queue waits for a later frame.
    std::size_t due = 0;
    while (due < pending_.size() && pending_[due].due <= clock_) ++due;
    // Moved out before firing, because a callback may call Later, and an insertion into pending_
    // would invalidate iterators into it.
    std::vector<Pending> now(std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.begin() + long(due)));
    pending_.erase(pending_.begin(), pending_.begin() + long(due));
    for (Pending& p : now) p.fire();

    if (!showing_) return;
    // The reference stays good while sinks run: a ShowAd from one is refused while this ad is up,
    // and DestroyAd only sets a flag.
    OnScreen& s = *showing_;
    if (!s.opened) {
        // Shown in the previous frame's steps: it opens now and its countdown starts.
        s.opened = true;
        // The opening frame's time is not counted, and returning here puts Opened before every
        // other event, even when a close was already requested.
        ++opened_[s.format];
        s.sink(Event::Opened, {});
        return;
    }
    s.elapsed += dt;
    // The slack covers rounding: with a limit of 5 s, frames that add up to 4.99995 still reach
    // it.
    if (!s.impression && s.elapsed + kTimeSlack >= settings_.impressionSeconds) {
        s.impression = true;
        s.sink(Event::ImpressionRecorded, {});
        EventData paid;
        paid.value = AdValue{1000, "USD"};
        s.sink(Event::Paid, paid);
    }
    for (; s.clicksRequested > 0; --s.clicksRequested) s.sink(Event::Clicked, {});
    bool rewardedNow = false;
    if (IsRewarded(s.format) && !s.rewarded && s.elapsed + kTimeSlack >= settings_.countdownSeconds) {
        s.rewarded = true;
        rewardedNow = true;
        EventData data;
        data.reward = Reward{"reward", 1};
        s.sink(Event::Rewarded, data);
    }
    // A close in the frame that granted the reward waits one frame, so the game's reward
    // handler (which may change the scene) always runs a frame before the closed event.
    if (s.closeRequested && !rewardedNow) {
        // The sink is moved out because reset() destroys `s`, and called last so that a ShowAd
        // from the closed event finds the screen free.
        EventSink sink = std::move(s.sink);
        if (s.released) ads_.erase(s.ad);
        showing_.reset();
        sink(Event::Closed, {});
    }
}

void SimAdNetwork::Draw(RenderDevice& device) {
    // Banners go first, so a full-screen ad covers them.
    for (const auto& [id, banner] : banners_)
        if (banner.filled) DrawBanner(device, banner);
    if (showing_) DrawFullScreen(device, *showing_);
}

// ---------------------------------------------------------------- tests and settings

void SimAdNetwork::Script(AdFormat format, std::vector<AdOutcome> outcomes) {
    auto& q = scripts_[format];
    // Added behind outcomes still left from an earlier script.
    for (AdOutcome o : outcomes) q.push_back(o);
}

int SimAdNetwork::LoadsRequested(AdFormat format) const {
    auto it = loads_.find(format);
    return it == loads_.end() ? 0 : it->second;
}

// Points into the map: the next load of the same format overwrites what it shows.
const AdRequest* SimAdNetwork::LastRequest(AdFormat format) const {
    auto it = lastRequests_.find(format);
    return it == lastRequests_.end() ? nullptr : &it->second;
}

bool SimAdNetwork::BannerShown() const {
    return std::any_of(banners_.begin(), banners_.end(), [](const auto& b) { return b.second.filled; });
}

std::optional<AdFormat> SimAdNetwork::Showing() const {
    if (!showing_) return std::nullopt;
    return showing_->format;
}

// Counted when Advance opens the ad, so an ad that fails to show is not included.
int SimAdNetwork::Opened(AdFormat format) const {
    auto it = opened_.find(format);
    return it == opened_.end() ? 0 : it->second;
}

bool SimAdNetwork::ShowingRewardEarned() const { return showing_ && showing_->rewarded; }

bool SimAdNetwork::ShowingFinished() const {
    if (!showing_) return false;
    if (IsRewarded(showing_->format)) return showing_->rewarded;
    // Without the test of `opened`, a countdown of 0 would count as finished before the ad came
    // up.
    return showing_->opened && showing_->elapsed + kTimeSlack >= settings_.countdownSeconds;
}

// A scripted outcome is used up by the load that takes it; with the queue empty, the setting for
// the format applies again.
AdOutcome SimAdNetwork::NextOutcome(AdFormat format) {
    auto& q = scripts_[format];
    if (!q.empty()) {
        AdOutcome o = q.front();
        q.pop_front();
        return o;
    }
    switch (format) {
        case AdFormat::Banner: return settings_.banner;
        case AdFormat::Interstitial: return settings_.interstitial;
        case AdFormat::Rewarded: return settings_.rewarded;
        case AdFormat::RewardedInterstitial: return settings_.rewardedInterstitial;
    }
    return AdOutcome::Fill;
}

// Keeps pending_ sorted by due time, which lets Advance stop at the first entry not yet due.
// upper_bound places a new entry behind equal ones: at clock 2.0 a delay of 1 gives 3.0 and goes
// after an entry already due at 3.0. Negative delays count as 0.
void SimAdNetwork::Later(float seconds, std::function<void()> fire) {
    double due = clock_ + double(std::max(0.0f, seconds));
    auto at = std::upper_bound(pending_.begin(), pending_.end(), due,
                               [](double d, const Pending& p) { return d < p.due; });
    pending_.insert(at, Pending{due, std::move(fire)});
}

bool SimAdNetwork::IsRewarded(AdFormat format) const {
    return format == AdFormat::Rewarded || format == AdFormat::RewardedInterstitial;
}

// ---------------------------------------------------------------- the look of the test ads

Rect SimAdNetwork::BannerRect(AdSize size, AdPosition position) {
    // On the 1080-pixel screen a size 320 dp wide becomes about 841 pixels, which centres it at x
    // of about 120. With y up, a bottom banner starts at 0.
    float w = float(size.width) * kPixelsPerDp, h = float(size.height) * kPixelsPerDp;
    float x = (float(kScreenWidth) - w) * 0.5f;
    float y = position == AdPosition::Bottom ? 0.0f : float(kScreenHeight) - h;
    return {x, y, w, h};
}

// TakeInput tests this same rectangle and DrawFullScreen paints it, so the button is hit where it
// is seen; the same holds for LearnMoreRect.
Rect SimAdNetwork::CloseButtonRect() { return {float(kScreenWidth) - 40 - 150, float(kScreenHeight) - 40 - 150, 150, 150}; }

Rect SimAdNetwork::LearnMoreRect() { return {float(kScreenWidth) * 0.5f - 300, 560, 600, 150}; }

void SimAdNetwork::DrawBanner(RenderDevice& device, const Banner& banner) const {
    Rect r = BannerRect(banner.size, banner.position);
    device.FillRect(r, kInk);
    Rect inner{r.x + 4, r.y + 4, r.w - 8, r.h - 8};
    device.FillRect(inner, {0.97f, 0.97f, 0.95f, 1});
    // Padding, badge and text sizes all follow from the inner height, so they scale with the
    // banner.
    float pad = inner.h * 0.18f;
    Rect badge{inner.x + pad, inner.y + pad, inner.h * 1.6f, inner.h - 2 * pad};
    device.FillRect(badge, kAccent);
    device.DrawText("Test Ad", badge.h * 0.42f, badge, TextAlign::Center, kInk, 0);
    // Starts one pad right of the badge and ends one pad before the inner edge, hence the two pads
    // taken off the width.
    Rect text{badge.x + badge.w + pad, inner.y, inner.x + inner.w - (badge.x + badge.w + 2 * pad), inner.h};
    device.DrawText("This is a test banner.", inner.h * 0.3f, {text.x, text.y + text.h * 0.4f, text.w, text.h * 0.6f},
                    TextAlign::Left, kInk, 0);
    device.DrawText("Unit " + banner.adUnitId, inner.h * 0.22f, {text.x, text.y, text.w, text.h * 0.45f},
                    TextAlign::Left, {0.35f, 0.35f, 0.4f, 1}, 0);
}

void SimAdNetwork::DrawFullScreen(RenderDevice& device, const OnScreen& s) const {
    const float W = float(kScreenWidth), H = float(kScreenHeight);
    device.FillRect({0, 0, W, H}, kScreenShade);
    Rect card{90, 420, W - 180, 1160};
    device.FillRect(card, kCard);
    device.DrawText("Test Ad", 130, {card.x, 1330, card.w, 180}, TextAlign::Center, kAccent, 0);
    device.DrawText(FormatTitle(s.format), 70, {card.x, 1210, card.w, 100}, TextAlign::Center, kWhite, 0);
    device.DrawText("Unit " + s.adUnitId, 40, {card.x, 1140, card.w, 60}, TextAlign::Center, kGrey, 0);

    // The countdown, as words and as a bar that empties.
    float left = settings_.countdownSeconds - s.elapsed;
    bool rewarded = IsRewarded(s.format);
    // Rewarded formats go by the flag, not the time left, so the card says "Reward earned" only
    // once the event has gone out.
    bool over = rewarded ? s.rewarded : left <= 0;
    std::string line = rewarded ? (over ? "Reward earned" : "Reward in " + Seconds(left))
                                : (over ? "Ad finished" : "Ad ends in " + Seconds(left));
    // An interstitial still counting down has no note, and its line stays out.
    const char* note = over ? "You may close the ad" : rewarded ? "Closing it now earns nothing" : nullptr;
    device.DrawText(line, 64, {card.x, 920, card.w, 110}, TextAlign::Center, kWhite, 0);
    if (note) device.DrawText(note, 40, {card.x, 850, card.w, 70}, TextAlign::Center, kGrey, 0);
    Rect bar{card.x + 80, 780, card.w - 160, 28};
    device.FillRect(bar, {0.3f, 0.33f, 0.42f, 1});
    // A countdown of 0 must not divide, and the time left turns negative once it has run out,
    // hence the clamp. With 2 of 5 seconds gone the share is 0.6, which fills 444 of the bar's 740
    // pixels.
    float share = settings_.countdownSeconds > 0 ? std::clamp(left / settings_.countdownSeconds, 0.0f, 1.0f) : 0.0f;
    if (share > 0) device.FillRect({bar.x, bar.y, bar.w * share, bar.h}, kAccent);

    Rect learn = LearnMoreRect();
    device.FillRect(learn, kAccent);
    device.DrawText("Learn more", 60, learn, TextAlign::Center, kInk, 0);

    Rect close = CloseButtonRect();
    device.FillRect(close, {0.92f, 0.92f, 0.95f, 1});
    device.DrawText("X", 90, close, TextAlign::Center, kInk, 0);
}

}  // namespace gq
