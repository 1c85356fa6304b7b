/*
 * Lays the values of a TOML file over settings the caller already holds. Both readers parse first,
 * fill a copy and assign it back at the end, so a parse error leaves the caller's struct
 * untouched. They differ over a number out of range: the first reader passes over it silently, the
 * second keeps the old value and reports it.
 */
#include "SettingsFile.hpp"

#include <toml++/toml.h>

#include <cstdint>

namespace gq {

bool ReadSettingsFile(const std::string& file, GameSettings& s, std::string& error) {
    toml::table t;
    try {
        t = toml::parse_file(file);
    } catch (const toml::parse_error& e) {
        error = std::string(e.description());
        // Lines count from 1, so a line of 0 means the error has no position and the suffix is
        // left out.
        if (auto line = e.source().begin.line) error += " (line " + std::to_string(line) + ")";
        return false;
    }
    GameSettings read = s;
    // A missing key, a missing [ads] table and a value of another type all give no value here, so
    // the old one stays. An empty string is a value and does replace it.
    auto str = [&](toml::node_view<toml::node> n, std::string& out) {
        if (auto v = n.value<std::string>()) out = *v;
    };
    str(t["remote_host"], read.remoteHost);
    str(t["ca_file"], read.caFile);
    str(t["platform"], read.platform);
    str(t["ads"]["banner_id"], read.bannerId);
    str(t["ads"]["reward_id"], read.rewardId);
    str(t["ads"]["rewarded_interstitial_id"], read.rewardedInterstitialId);
    str(t["ads"]["interstitial_id"], read.interstitialId);
    str(t["ads"]["test_device_id"], read.testDeviceId);
    str(t["ads"]["keyword_tag"], read.keywordTag);
    // The upper bound also keeps the narrowing to int in range; 0 or 65537 leaves the earlier
    // budget.
    if (auto mb = t["picture_budget_mb"].value<std::int64_t>(); mb && *mb >= 1 && *mb <= 65536)
        read.pictureBudgetMb = int(*mb);
    s = read;
    return true;
}

// False does not mean that nothing changed: with latency = 2 and countdown = 4000, latency is
// taken, countdown keeps its value and the result is false. Only a parse error leaves everything
// as it was.
bool ReadAdSimSettings(const std::string& file, AdSimSettings& sim, std::string& error) {
    toml::table t;
    try {
        t = toml::parse_file(file);
    } catch (const toml::parse_error& e) {
        error = std::string(e.description());
        return false;
    }
    AdSimSettings read = sim;
    std::string bad;
    auto outcome = [&](const char* key, AdOutcome& out) {
        auto v = t["adsim"][key].value<std::string>();
        if (!v) return;
        if (auto o = ParseAdOutcome(*v)) out = *o;
        else bad += std::string(bad.empty() ? "" : "; ") + "adsim." + key + " = \"" + *v +
                    "\" is not fill, no-fill, empty or fail-to-show";
    };
    // Whole numbers convert to double, so 5 is as good as 5.0. A TOML nan fails both comparisons
    // and is reported like a value out of range.
    auto seconds = [&](const char* key, float& out) {
        auto v = t["adsim"][key].value<double>();
        if (!v) return;
        if (*v >= 0 && *v <= 3600) out = float(*v);
        else bad += std::string(bad.empty() ? "" : "; ") + "adsim." + key + " is not between 0 and 3600 seconds";
    };
    outcome("banner", read.banner);
    outcome("interstitial", read.interstitial);
    outcome("rewarded", read.rewarded);
    outcome("rewarded_interstitial", read.rewardedInterstitial);
    seconds("latency", read.latencySeconds);
    seconds("countdown", read.countdownSeconds);
    seconds("impression", read.impressionSeconds);
    sim = read;
    error = bad;
    return bad.empty();
}

}  // namespace gq
