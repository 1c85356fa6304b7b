#pragma once
// The remote ad configuration: a small JSON file on a static HTTPS host that switches ads on
// per platform and sets, per theme and level, how many finds pass between two interstitials.
// It is fetched at run time by the menu, the level controller and the hint button, each with
// the timed sequence MakeRequests, and never stored.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/Http.hpp"
#include "engine/JsonRecord.hpp"
#include "engine/Sequence.hpp"

namespace gq {

// The method of a request; the text sent is the enumerator's name.
enum class RequestType { GET = 0, POST = 1, PUT = 2 };

// The configuration file's record. A member the file lacks keeps false or 0 here.
struct AdsValue {
    bool Ios = false;      // ads on for iOS
    bool Android = false;  // ads on for Android
    // Finds between two interstitials in level M of theme N (0 or less: the default pace).
    int scene0level0 = 0, scene0level1 = 0, scene0level2 = 0;
    int scene1level0 = 0, scene1level1 = 0, scene1level2 = 0;
    int scene2level0 = 0, scene2level1 = 0, scene2level2 = 0;
    int scene3level0 = 0, scene3level1 = 0, scene3level2 = 0;
    int scene4level0 = 0, scene4level1 = 0, scene4level2 = 0;
    int scene5level0 = 0, scene5level1 = 0, scene5level2 = 0;
    int scene6level0 = 0, scene6level1 = 0, scene6level2 = 0;
    int scene7level0 = 0, scene7level1 = 0, scene7level2 = 0;
    int scene8level0 = 0, scene8level1 = 0, scene8level2 = 0;
    int scene9level0 = 0, scene9level1 = 0, scene9level2 = 0;

    // The count of theme `scene` (0..9), level `level` (0..2); nullptr outside.
    const int* Count(int scene, int level) const;
};

GQ_JSON_RECORD(AdsValue, Ios, Android, scene0level0, scene0level1, scene0level2, scene1level0, scene1level1,
               scene1level2, scene2level0, scene2level1, scene2level2, scene3level0, scene3level1, scene3level2,
               scene4level0, scene4level1, scene4level2, scene5level0, scene5level1, scene5level2, scene6level0,
               scene6level1, scene6level2, scene7level0, scene7level1, scene7level2, scene8level0, scene8level1,
               scene8level2, scene9level0, scene9level1, scene9level2)

struct RemoteConfig {
    RemoteConfig() = delete;

    static constexpr const char* kPath = "/glimmerquest_show_ads_v2.5.json";
    // "https://" + the configured host + kPath.
    static std::string Url();

    // An HTTP request for the full address `path`, not yet sent: the method of `type`, the
    // body kept whole, the header "Content-Type: application/json". Null without an HTTP client.
    static std::shared_ptr<HttpRequest> CreateRequest(const std::string& path, RequestType type);
    // The same with `data` written as JSON text (UTF-8) for the request body.
    template <class T>
    static std::shared_ptr<HttpRequest> CreateRequest(const std::string& path, RequestType type, const T& data) {
        return CreateRequestWithBody(path, type, WriteJsonRecord(data));
    }

    // The fetch, as a timed sequence for its owner to start by name: one GET of the file; a
    // reply that reads as a JSON object (whatever its HTTP status) sets both switches of the
    // global game state, then runs the owner's `followUp` with the record. Anything else
    // (no connection, an error page) applies nothing. The sequence, and with it the request,
    // ends with its owner, so a reply after a scene change is never applied.
    static Sequence MakeRequests(std::function<void(const AdsValue&)> followUp);

    // Copies the 30 counts of `ads` into the pace fields of the global game state.
    static void InitAdsCount(const AdsValue& ads);

private:
    static std::shared_ptr<HttpRequest> CreateRequestWithBody(const std::string& path, RequestType type,
                                                              std::optional<std::string> body);
};

}  // namespace gq
