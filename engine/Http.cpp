// The HTTP client's transport on the desktop: libcurl. The half both builds share is in
// HttpRequest.cpp; the browser build has platform/web/HttpFetch.cpp in place of this file.
#include "Http.hpp"
#include "HttpTransport.hpp"

#include <curl/curl.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "Log.hpp"
#include "SharedLibrary.hpp"

namespace gq {

static_assert(CURL_ERROR_SIZE <= 256, "HttpRequest::errorText_ must hold a whole transport error");

namespace {

// libcurl is loaded while the game runs (see SharedLibrary.hpp): these are the functions the
// transport calls, each through the table.
#define GQ_CURL_FUNCTIONS(X)                                                                       \
    X(curl_global_init) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_getinfo)                \
    X(curl_easy_setopt) X(curl_easy_strerror) X(curl_multi_init) X(curl_multi_cleanup)             \
    X(curl_multi_perform) X(curl_multi_info_read) X(curl_multi_add_handle)                         \
    X(curl_multi_remove_handle) X(curl_multi_strerror) X(curl_slist_append) X(curl_slist_free_all)

struct CurlApi {
#define GQ_CURL_FIELD(name) decltype(&::name) name = nullptr;
    GQ_CURL_FUNCTIONS(GQ_CURL_FIELD)
#undef GQ_CURL_FIELD
};

// The library's one table, loaded and started once for the process; null until then, and
// for good when it cannot load. Never unloaded, so a request may free its transfer through
// it even after its client has gone.
std::atomic<const CurlApi*> g_curl{nullptr};

const CurlApi* LoadCurl(std::string& error) {
    static std::mutex loading;
    static bool tried = false;
    static std::string failure;
    std::lock_guard<std::mutex> lock(loading);
    if (!tried) {
        tried = true;
        static CurlApi api;
        void* library = OpenSharedLibrary("libcurl.so.4", failure);
#define GQ_CURL_LOAD(name) &&GQ_LOAD_FUNCTION(api, library, failure, name)
        if (library GQ_CURL_FUNCTIONS(GQ_CURL_LOAD)) {
            if (api.curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) g_curl.store(&api);
            else failure = "the library failed to start";
        }
#undef GQ_CURL_LOAD
    }
    error = failure;
    return g_curl.load();
}

}  // namespace

// What the client and its requests share. Requests point here weakly, so a request that
// outlives its client finds it gone instead of touching freed memory.
struct HttpClientCore {
    // The transport loads on a thread of its own (StartTransport); until it is there, sent
    // requests wait in `waiting`. Once `settled`, `multi` is there, or null when the library
    // could not load (`loadError` says why) and every request fails.
    std::thread loading;
    std::atomic<bool> loaded{false};  // set by the loading thread as it ends
    bool started = false, settled = false;
    std::string loadError;
    std::vector<std::weak_ptr<HttpRequest>> waiting;
    CURLM* multi = nullptr;
    HttpSettings settings;
    std::string caFile;    // the extra CA file, used beside the system's hashed root folder
    std::string caBundle;  // system root bundle plus the extra CA file, when there is no such folder
    std::string caNote;    // a CA file that could not be read, logged when settling
    // Transfers in flight. Weak on purpose: a request's owner decides its lifetime, and a
    // request removes itself from here before it dies.
    std::unordered_map<CURL*, std::weak_ptr<HttpRequest>> active;

    // Takes the transport over once it has loaded (waiting for it when `wait`) and starts the
    // requests sent meanwhile; true once settled.
    bool Settle(bool wait);
};

namespace {

std::string ReadWholeFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The transport's built-in root locations (a bundle file and a hashed folder); empty when unknown.
std::string DefaultCaLocation(const CurlApi& curl, bool folder) {
    std::string location;
#if LIBCURL_VERSION_NUM >= 0x075400  // CURLINFO_CAINFO and CURLINFO_CAPATH appeared in 7.84
    if (CURL* probe = curl.curl_easy_init()) {
        char* path = nullptr;
        if (curl.curl_easy_getinfo(probe, folder ? CURLINFO_CAPATH : CURLINFO_CAINFO, &path) == CURLE_OK && path) {
            location = path;
        }
        curl.curl_easy_cleanup(probe);
    }
#else
    (void)curl, (void)folder;
#endif
    return location;
}

// Runs on the loading thread: the library, the client's transfer machinery and its trust.
void LoadTransport(HttpClientCore& core) {
    const CurlApi* curl = LoadCurl(core.loadError);
    if (!curl) return;
    core.multi = curl->curl_multi_init();
    if (!core.multi) core.loadError = "cannot create the transfer machinery";
    const std::string& extraCaFile = core.settings.extraCaFile;
    if (extraCaFile.empty()) return;
    const std::string extra = ReadWholeFile(extraCaFile.c_str());
    if (extra.empty()) {
        core.caNote = "cannot read the CA file " + extraCaFile;
    } else if (!DefaultCaLocation(*curl, true).empty()) {
        // Naming a CA file replaces only the default bundle; the system roots stay
        // reachable through the folder, which is read lazily and so costs nothing.
        core.caFile = extraCaFile;
    } else {
        // Without a root folder, an extra file would replace the system's trust:
        // hand over both as one bundle instead (parsed anew for every connection).
        core.caBundle = ReadWholeFile(DefaultCaLocation(*curl, false).c_str());
        core.caBundle += '\n';
        core.caBundle += extra;
    }
}

}  // namespace

bool HttpClientCore::Settle(bool wait) {
    if (settled) return true;
    if (!started || (!wait && !loaded.load(std::memory_order_acquire))) return false;
    if (loading.joinable()) loading.join();
    settled = true;
    if (!caNote.empty()) Log::Error("HTTP: " + caNote);
    if (!multi) Log::Error("HTTP: the transport could not be loaded: " + loadError);
    std::vector<std::weak_ptr<HttpRequest>> sent;
    sent.swap(waiting);
    for (auto& weak : sent)
        if (std::shared_ptr<HttpRequest> request = weak.lock()) request->Start(this);
    return true;
}

// ---- client ----

HttpClient::HttpClient(HttpSettings settings) : core_(std::make_shared<HttpClientCore>()) {
    const bool later = settings.transportLater;
    core_->settings = std::move(settings);
    if (!later) StartTransport();
}

void HttpClient::StartTransport() {
    HttpClientCore& core = *core_;
    if (core.started) return;
    core.started = true;
    auto run = [&core] {
        LoadTransport(core);
        core.loaded.store(true, std::memory_order_release);
    };
    try {
        core.loading = std::thread(run);
    } catch (const std::system_error&) {
        run();  // no threads here: load it now
    }
}

std::size_t TransfersInFlight(const HttpClientCore& core) {
    std::size_t waiting = 0;
    for (auto& weak : core.waiting) waiting += !weak.expired();
    return core.active.size() + waiting;
}

std::vector<std::shared_ptr<HttpRequest>> LiveRequests(const HttpClientCore& core) {
    std::vector<std::shared_ptr<HttpRequest>> live = LiveIn(core.active);
    for (auto& weak : core.waiting)
        if (auto request = weak.lock()) live.push_back(std::move(request));
    return live;
}

void CloseTransport(HttpClientCore& core) {
    if (core.loading.joinable()) core.loading.join();  // it writes into the core
    core.waiting.clear();
    core.active.clear();
    if (core.multi) g_curl.load()->curl_multi_cleanup(core.multi);
    core.multi = nullptr;
}

void HttpClient::Poll() {
    HttpClientCore& core = *core_;
    if (!core.Settle(false) || core.active.empty() || !core.multi) return;
    const CurlApi& curl = *g_curl.load();  // there with the transfer machinery
    int running = 0;
    curl.curl_multi_perform(core.multi, &running);
    int queued = 0;
    while (CURLMsg* msg = curl.curl_multi_info_read(core.multi, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        // The message dies with its handle's removal, so take what it says first.
        CURL* easy = msg->easy_handle;
        const CURLcode result = msg->data.result;
        auto it = core.active.find(easy);
        if (it == core.active.end()) continue;
        std::shared_ptr<HttpRequest> request = it->second.lock();
        core.active.erase(it);
        if (request) request->Complete(int(result));
    }
}

// ---- request ----

void HttpRequest::Start(HttpClientCore* core) {
    if (!core->Settle(false)) {
        core->waiting.push_back(weak_from_this());  // goes out once the transport is there
        return;
    }
    if (!core->multi) return Fail("the HTTP transport could not be loaded: " + core->loadError);
    const CurlApi& curl = *g_curl.load();
    CURL* easy = curl.curl_easy_init();
    if (!easy) return Fail("cannot create a transfer");
    easy_ = easy;
    const HttpSettings& settings = core->settings;
    maxBodyBytes_ = settings.maxBodyBytes;

    CURLcode rc = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = curl.curl_easy_setopt(easy, option, value);
    };
    set(CURLOPT_ERRORBUFFER, errorText_);
    set(CURLOPT_URL, url_.c_str());
    // Only TLS, for the first hop and for every redirect.
#if LIBCURL_VERSION_NUM >= 0x075500
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
#else
    set(CURLOPT_PROTOCOLS, long(CURLPROTO_HTTPS));
    set(CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTPS));
#endif
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 3L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!core->caFile.empty()) {
        set(CURLOPT_CAINFO, core->caFile.c_str());
    } else if (!core->caBundle.empty()) {
        curl_blob blob{core->caBundle.data(), core->caBundle.size(), CURL_BLOB_COPY};
        set(CURLOPT_CAINFO_BLOB, &blob);
    }
    set(CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
    set(CURLOPT_TIMEOUT_MS, settings.totalTimeoutMs);
    // The game has no threads to spare for signal-based DNS time-outs.
    set(CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
    // A request given up while its host name is still being looked up (its scene unloaded)
    // leaves the lookup to finish on its own thread instead of waiting for it on the main one:
    // an unreachable name server would hold the frame for its whole time-out.
    set(CURLOPT_QUICK_EXIT, 1L);
#endif
    set(CURLOPT_MAXFILESIZE_LARGE, curl_off_t(settings.maxBodyBytes));
    set(CURLOPT_WRITEFUNCTION, &HttpRequest::OnData);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));

    const bool hasBody = !requestBody_.empty();
    if (method_ == HttpMethod::GET && !hasBody) {
        set(CURLOPT_HTTPGET, 1L);
    } else {
        // A body goes out from memory; without POSTFIELDS the transport would read stdin.
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(requestBody_.size()));
        set(CURLOPT_POSTFIELDS, requestBody_.data());
        if (method_ != HttpMethod::POST) set(CURLOPT_CUSTOMREQUEST, MethodName(method_).data());
    }

    curl_slist* list = nullptr;
    for (const auto& header : headers_) {
        // "Name;" is how the transport sends a header with an empty value.
        std::string line = header.second.empty() ? header.first + ";" : header.first + ": " + header.second;
        curl_slist* grown = curl.curl_slist_append(list, line.c_str());
        if (!grown) {
            rc = CURLE_OUT_OF_MEMORY;
            break;
        }
        list = grown;
    }
    headerList_ = list;
    if (list) set(CURLOPT_HTTPHEADER, list);

    if (rc != CURLE_OK) return Fail(curl.curl_easy_strerror(rc));
    const CURLMcode added = curl.curl_multi_add_handle(core->multi, easy);
    if (added != CURLM_OK) return Fail(curl.curl_multi_strerror(added));
    core->active.emplace(easy, weak_from_this());
}

std::size_t HttpRequest::OnData(char* data, std::size_t size, std::size_t count, void* self) {
    auto* request = static_cast<HttpRequest*>(self);
    const std::size_t bytes = size * count;
    // Anything but the full count stops the transfer.
    if (bytes > request->maxBodyBytes_ - request->body_.size()) {
        request->tooLarge_ = true;
        return 0;
    }
    try {
        request->body_.append(data, bytes);
    } catch (...) {
        return 0;  // never let an exception unwind through the transport
    }
    return bytes;
}

void HttpRequest::Complete(int curlCode) {
    const CurlApi& curl = *g_curl.load();  // a transfer finished: the library is there
    const auto code = CURLcode(curlCode);
    long status = 0;
    if (easy_) curl.curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    status_ = status;
    if (code == CURLE_OK) {
        Release();
        state_ = State::Done;
        succeeded_ = true;
        return;
    }
    if (tooLarge_ || code == CURLE_FILESIZE_EXCEEDED) {
        Fail("reply larger than " + std::to_string(maxBodyBytes_) + " bytes");
    } else {
        Fail(errorText_[0] ? std::string(errorText_) : std::string(curl.curl_easy_strerror(code)));
    }
}

void HttpRequest::Release() {
    // A transfer or a header list exists only once the library is there.
    const CurlApi* curl = g_curl.load();
    if (easy_) {
        if (std::shared_ptr<HttpClientCore> core = core_.lock()) {
            core->active.erase(easy_);
            if (core->multi) curl->curl_multi_remove_handle(core->multi, easy_);
        }
        curl->curl_easy_cleanup(easy_);
        easy_ = nullptr;
    }
    if (headerList_) {
        curl->curl_slist_free_all(static_cast<curl_slist*>(headerList_));
        headerList_ = nullptr;
    }
}

}  // namespace gq
