// The engine's HTTP client in the browser: engine/Http.hpp's interface on the page's fetch().
// It stands in for engine/Http.cpp (libcurl) in the browser build, beside engine/HttpRequest.cpp
// (the half both builds share), and keeps its behaviour:
//
//  - Send() only hands the request to the browser; Poll(), once per frame, completes the
//    requests the browser has finished, so completions arrive in the frame's callback step
//    exactly as on the desktop. The browser's promises only record what happened.
//  - HTTPS only, for the address and wherever a redirect ends. (The browser follows redirects
//    itself and tells only where they ended, so the desktop's limit of three cannot be kept.)
//  - connectTimeoutMs: the reply's status line and headers must have come by then (the page
//    cannot see the connection itself); totalTimeoutMs: the whole request.
//  - maxBodyBytes: a larger body fails the request, whether Content-Length says so up front or
//    the bytes run over while they arrive.
//  - A request that is dropped, or whose client goes first, is aborted on the spot.
//
// What a page adds: the host must allow the page's origin (CORS), and a GET with a
// Content-Type header is sent after a preflight OPTIONS request, which the host must answer.
#include <emscripten.h>

#include <cstdint>

#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Http.hpp"
#include "engine/HttpTransport.hpp"

// ---- the page's side: one record per transfer, in Module.gqFetches ----

// Starts a transfer and returns its id (above 0).
EM_JS(int, gq_fetch_start,
      (const char* url, const char* method, const char* headersJson, const char* body, int bodyLength,
       double connectMs, double totalMs, double maxBytes),
      {
          var all = Module.gqFetches || (Module.gqFetches = {next : 1, live : {}});
          var id = all.next++;
          var t = {done : false, ok : false, status : 0, body : null, error : "", abort : new AbortController()};
          all.live[id] = t;
          var why = "";
          var headersCame = false;
          function finish(ok, error) {
              if (t.done) return;
              clearTimeout(t.connectTimer);
              clearTimeout(t.totalTimer);
              t.done = true;
              t.ok = ok;
              t.error = error;
              if (!ok) t.body = null;
          }
          function stop(reason) {
              if (!why) why = reason;
              t.abort.abort();
              finish(false, why);
          }
          t.connectTimer = setTimeout(function() {
              if (!headersCame) stop("connection timed out after " + connectMs + " ms");
          }, connectMs);
          t.totalTimer = setTimeout(function() { stop("operation timed out after " + totalMs + " ms"); }, totalMs);
          var init = {
              method : UTF8ToString(method),
              headers : JSON.parse(UTF8ToString(headersJson)),
              redirect : "follow",
              credentials : "omit",
              cache : "no-store",
              signal : t.abort.signal
          };
          if (bodyLength > 0) init.body = HEAPU8.slice(body, body + bodyLength);
          var address = UTF8ToString(url);
          var tooLarge = "reply larger than " + maxBytes + " bytes";
          fetch(address, init)
              .then(function(response) {
                  headersCame = true;
                  t.status = response.status;
                  if (!/^https:/i.test(response.url || address)) return stop("redirected away from HTTPS");
                  var announced = Number(response.headers.get("Content-Length"));
                  if (announced > maxBytes) return stop(tooLarge);
                  if (!response.body) {
                      return response.arrayBuffer().then(function(b) {
                          if (b.byteLength > maxBytes) return stop(tooLarge);
                          t.body = new Uint8Array(b);
                          finish(true, "");
                      });
                  }
                  var reader = response.body.getReader();
                  var parts = [];
                  var size = 0;
                  function pump() {
                      return reader.read().then(function(step) {
                          if (t.done) return;
                          if (step.done) {
                              var whole = new Uint8Array(size);
                              var at = 0;
                              parts.forEach(function(p) {
                                  whole.set(p, at);
                                  at += p.length;
                              });
                              t.body = whole;
                              return finish(true, "");
                          }
                          size += step.value.length;
                          if (size > maxBytes) return stop(tooLarge);
                          parts.push(step.value);
                          return pump();
                      });
                  }
                  return pump();
              })
              .catch(function(e) { finish(false, why || String((e && e.message) || e)); });
          return id;
      });

// 0 while running, 1 once finished (successfully or not).
EM_JS(int, gq_fetch_done, (int id), {
    var t = Module.gqFetches && Module.gqFetches.live[id];
    return t && t.done ? 1 : 0;
});
EM_JS(int, gq_fetch_ok, (int id), { return Module.gqFetches.live[id].ok ? 1 : 0; });
EM_JS(int, gq_fetch_status, (int id), { return Module.gqFetches.live[id].status; });
EM_JS(int, gq_fetch_body_length, (int id), {
    var b = Module.gqFetches.live[id].body;
    return b ? b.length : 0;
});
EM_JS(void, gq_fetch_body_copy, (int id, char* to), { HEAPU8.set(Module.gqFetches.live[id].body, to); });
EM_JS(int, gq_fetch_error_length, (int id), { return lengthBytesUTF8(Module.gqFetches.live[id].error); });
EM_JS(void, gq_fetch_error_copy, (int id, char* to, int room), {
    stringToUTF8(Module.gqFetches.live[id].error, to, room);
});
// Aborts the transfer if it still runs and forgets it.
EM_JS(void, gq_fetch_forget, (int id), {
    var all = Module.gqFetches;
    var t = all && all.live[id];
    if (!t) return;
    if (!t.done) {
        clearTimeout(t.connectTimer);
        clearTimeout(t.totalTimer);
        t.done = true;
        t.abort.abort();
    }
    delete all.live[id];
});

namespace gq {

struct HttpClientCore {
    HttpSettings settings;
    // Transfers in flight by the page's id. Weak on purpose, as on the desktop: a request's
    // owner decides its lifetime, and a request removes itself from here before it dies.
    std::unordered_map<int, std::weak_ptr<HttpRequest>> active;
};

namespace {

bool IsHttps(const std::string& url) {
    static const char kScheme[] = "https://";
    if (url.size() < sizeof kScheme - 1) return false;
    for (std::size_t i = 0; i + 1 < sizeof kScheme; ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != kScheme[i]) return false;
    }
    return true;
}

// The page's id of a transfer, kept where the desktop keeps its transfer handle.
int TransferId(void* handle) { return int(reinterpret_cast<std::intptr_t>(handle)); }
void* TransferHandle(int id) { return reinterpret_cast<void*>(std::intptr_t(id)); }

}  // namespace

// ---- client ----

HttpClient::HttpClient(HttpSettings settings) : core_(std::make_shared<HttpClientCore>()) {
    // The browser decides whom to trust; an extra CA file means nothing in a page.
    core_->settings = std::move(settings);
}

void HttpClient::StartTransport() {}  // the page's fetch() is always there

std::size_t TransfersInFlight(const HttpClientCore& core) { return core.active.size(); }

std::vector<std::shared_ptr<HttpRequest>> LiveRequests(const HttpClientCore& core) { return LiveIn(core.active); }

void CloseTransport(HttpClientCore& core) { core.active.clear(); }

void HttpClient::Poll() {
    HttpClientCore& core = *core_;
    if (core.active.empty()) return;
    // Completing a request takes it out of the table, so collect the finished ones first.
    std::vector<std::shared_ptr<HttpRequest>> finished;
    std::vector<int> orphans;
    for (auto& [id, weak] : core.active) {
        if (!gq_fetch_done(id)) continue;
        if (auto request = weak.lock()) finished.push_back(std::move(request));
        else orphans.push_back(id);
    }
    for (int id : orphans) {
        core.active.erase(id);
        gq_fetch_forget(id);
    }
    for (auto& request : finished) request->Complete(0);
}

// ---- request ----

void HttpRequest::Start(HttpClientCore* core) {
    if (!IsHttps(url_)) return Fail("only HTTPS addresses are fetched: " + url_);
    const HttpSettings& settings = core->settings;
    maxBodyBytes_ = settings.maxBodyBytes;

    nlohmann::json headers = nlohmann::json::object();
    for (const auto& header : headers_) headers[header.first] = header.second;
    // A browser sends no body with a GET; like the desktop, a body makes it go out as a POST.
    HttpMethod method = method_;
    if (method == HttpMethod::GET && !requestBody_.empty()) method = HttpMethod::POST;
    const std::string headerText = headers.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const int id = gq_fetch_start(url_.c_str(), std::string(MethodName(method)).c_str(), headerText.c_str(),
                                  requestBody_.data(), int(requestBody_.size()), double(settings.connectTimeoutMs),
                                  double(settings.totalTimeoutMs), double(settings.maxBodyBytes));
    easy_ = TransferHandle(id);
    core->active.emplace(id, weak_from_this());
}

// Takes the result of a finished transfer (the argument is unused in the page).
void HttpRequest::Complete(int) {
    const int id = TransferId(easy_);
    if (!id) return;
    status_ = gq_fetch_status(id);
    if (gq_fetch_ok(id)) {
        const int length = gq_fetch_body_length(id);
        body_.assign(std::size_t(length), '\0');
        if (length > 0) gq_fetch_body_copy(id, body_.data());
        Release();
        state_ = State::Done;
        succeeded_ = true;
        return;
    }
    std::string why(std::size_t(gq_fetch_error_length(id)) + 1, '\0');
    gq_fetch_error_copy(id, why.data(), int(why.size()));
    why.resize(why.size() - 1);
    Fail(why.empty() ? std::string("the request failed") : why);
}

void HttpRequest::Release() {
    const int id = TransferId(easy_);
    if (!id) return;
    if (std::shared_ptr<HttpClientCore> core = core_.lock()) core->active.erase(id);
    gq_fetch_forget(id);
    easy_ = nullptr;
}

}  // namespace gq
