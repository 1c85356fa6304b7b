// The HTTP client's half that does not depend on how the bytes travel: the game's one client,
// the requests' settings and checks, and how a request ends. The transfers themselves are the
// transport's (see HttpTransport.hpp).
#include <string>
#include <utility>

#include "Http.hpp"
#include "HttpTransport.hpp"

namespace gq {

namespace {

HttpClient* g_current = nullptr;

// Header names are tokens and no part of a header may break the request's framing.
bool HeaderIsSafe(const std::string& name, const std::string& value) {
    if (name.empty()) return false;
    for (unsigned char c : name) {
        if (c <= ' ' || c >= 0x7f || c == ':') return false;
    }
    for (unsigned char c : value) {
        if (c == '\r' || c == '\n' || c == '\0') return false;
    }
    return true;
}

bool SameHeaderName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::string_view MethodName(HttpMethod method) {
    switch (method) {
        case HttpMethod::GET: return "GET";
        case HttpMethod::POST: return "POST";
        case HttpMethod::PUT: return "PUT";
    }
    return "GET";
}

// ---- client ----

HttpClient::~HttpClient() {
    // Collect first: failing a request takes it out of the transfers in flight.
    for (auto& request : LiveRequests(*core_)) request->Fail("cancelled: the HTTP client shut down");
    CloseTransport(*core_);
    if (g_current == this) g_current = nullptr;
}

std::size_t HttpClient::InFlight() const { return TransfersInFlight(*core_); }

std::shared_ptr<HttpRequest> HttpClient::CreateRequest(std::string url, HttpMethod method) {
    return std::make_shared<HttpRequest>(HttpRequest::Key{}, core_, std::move(url), method);
}

HttpClient* HttpClient::Current() { return g_current; }
void HttpClient::SetCurrent(HttpClient* client) { g_current = client; }

// ---- request ----

HttpRequest::HttpRequest(Key, std::weak_ptr<HttpClientCore> core, std::string url, HttpMethod method)
    : core_(std::move(core)), url_(std::move(url)), method_(method) {}

HttpRequest::~HttpRequest() { Release(); }

void HttpRequest::SetRawBody(std::string bytes) {
    // Once sent, the transfer reads straight from this buffer.
    if (state_ == State::Idle) requestBody_ = std::move(bytes);
}

void HttpRequest::SetHeader(std::string name, std::string value) {
    if (state_ != State::Idle) return;
    if (!HeaderIsSafe(name, value)) {
        badHeader_ = true;
        return;
    }
    for (auto& header : headers_) {
        if (SameHeaderName(header.first, name)) {
            header.second = std::move(value);
            return;
        }
    }
    headers_.emplace_back(std::move(name), std::move(value));
}

void HttpRequest::KeepWholeBody() {
    // The only reply handling there is: the body is gathered in memory up to the cap.
}

void HttpRequest::Send() {
    if (state_ != State::Idle) return;
    state_ = State::Running;
    std::shared_ptr<HttpClientCore> core = core_.lock();
    if (!core) return Fail("no HTTP client");
    if (badHeader_) return Fail("malformed request header");
    Start(core.get());
}

void HttpRequest::Fail(std::string why) {
    Release();
    state_ = State::Done;
    succeeded_ = false;
    std::string().swap(body_);
    error_ = std::move(why);
}

}  // namespace gq
