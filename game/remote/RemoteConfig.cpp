/*
 * Fetches the ad configuration with one GET and moves it into the global game state. MakeRequests
 * builds the request through CreateRequest, suspends until the reply is in, and writes the two
 * platform switches itself. InitAdsCount copies the pace counts separately, so a fetch without a
 * follow-up leaves them as they were.
 */
#include "game/remote/RemoteConfig.hpp"

#include "game/GameSettings.hpp"
#include "game/state/StaticClass.hpp"

namespace gq {

namespace {
using Counts = int AdsValue::*;
// Pointers to members let two indexes pick a named field of whichever record is at hand:
// kCounts[2][1] is scene2level1. Rows and columns must keep the order of the table in
// StaticClass::PaceField, because InitAdsCount pairs the two by index.
constexpr Counts kCounts[StaticClass::kPaceThemes][StaticClass::kPaceLevels] = {
    {&AdsValue::scene0level0, &AdsValue::scene0level1, &AdsValue::scene0level2},
    {&AdsValue::scene1level0, &AdsValue::scene1level1, &AdsValue::scene1level2},
    {&AdsValue::scene2level0, &AdsValue::scene2level1, &AdsValue::scene2level2},
    {&AdsValue::scene3level0, &AdsValue::scene3level1, &AdsValue::scene3level2},
    {&AdsValue::scene4level0, &AdsValue::scene4level1, &AdsValue::scene4level2},
    {&AdsValue::scene5level0, &AdsValue::scene5level1, &AdsValue::scene5level2},
    {&AdsValue::scene6level0, &AdsValue::scene6level1, &AdsValue::scene6level2},
    {&AdsValue::scene7level0, &AdsValue::scene7level1, &AdsValue::scene7level2},
    {&AdsValue::scene8level0, &AdsValue::scene8level1, &AdsValue::scene8level2},
    {&AdsValue::scene9level0, &AdsValue::scene9level1, &AdsValue::scene9level2},
};
}  // namespace

const int* AdsValue::Count(int scene, int level) const {
    // The result points into this record, so it must not outlive it.
    if (scene < 0 || scene >= StaticClass::kPaceThemes || level < 0 || level >= StaticClass::kPaceLevels) return nullptr;
    return &(this->*kCounts[scene][level]);
}

std::string RemoteConfig::Url() { return "https://" + GameSettings::Current().remoteHost + kPath; }

std::shared_ptr<HttpRequest> RemoteConfig::CreateRequest(const std::string& path, RequestType type) {
    return CreateRequestWithBody(path, type, std::nullopt);
}

std::shared_ptr<HttpRequest> RemoteConfig::CreateRequestWithBody(const std::string& path, RequestType type,
                                                                 std::optional<std::string> body) {
    HttpClient* client = HttpClient::Current();
    if (!client) return nullptr;
    // The cast passes the number on unchanged, so both enums must number their methods alike.
    std::shared_ptr<HttpRequest> request = client->CreateRequest(path, HttpMethod(int(type)));
    if (body) request->SetRawBody(std::move(*body));
    request->KeepWholeBody();
    request->SetHeader("Content-Type", "application/json");
    return request;
}

// `followUp` is taken by value so that the coroutine keeps its own copy while suspended.
Sequence RemoteConfig::MakeRequests(std::function<void(const AdsValue&)> followUp) {
    std::shared_ptr<HttpRequest> request = CreateRequest(Url(), RequestType::GET);
    if (!request) co_return;
    request->Send();
    // The wait gets a raw pointer; the local `request` keeps the object alive across the
    // suspension.
    co_await WaitForReply{request.get()};
    // A failed request has an empty body, and an error page is no JSON object: neither reads.
    std::optional<AdsValue> ads = ReadJsonRecord<AdsValue>(request->Body());
    if (!ads) co_return;
    // Both switches are set before the follow-up runs, so it can already read the new values.
    StaticClass::isShowAdsIOS = ads->Ios;
    StaticClass::isShowAdsAndroid = ads->Android;
    if (followUp) followUp(*ads);
}

void RemoteConfig::InitAdsCount(const AdsValue& ads) {
    // Neither lookup can return nullptr here, since the loops stop at the same limits both of them
    // check.
    for (int s = 0; s < StaticClass::kPaceThemes; ++s)
        for (int l = 0; l < StaticClass::kPaceLevels; ++l) *StaticClass::PaceField(s, l) = *ads.Count(s, l);
}

}  // namespace gq
