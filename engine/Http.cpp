// The HTTP client's transport on the desktop: libcurl. The half both builds share is in
// HttpRequest.cpp; the browser build has platform/web/HttpFetch.cpp in place of this file.
#include "Http.hpp"
#include "HttpTransport.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <new>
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
    X(curl_multi_remove_handle) X(curl_slist_append) X(curl_slist_free_all)                        \
    X(curl_multi_poll) X(curl_multi_wakeup)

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

// What a transfer in flight writes as it goes, apart from its request: the transport's thread
// writes here, and a request given up mid-transfer can go at once, leaving its transfer to be
// taken down on that thread.
struct Transfer {
    std::string body;
    std::size_t maxBodyBytes = 0;
    bool tooLarge = false;
    char errorText[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    std::string postBody;  // the transport reads the request body from here
};

// What the client and its requests share. Requests point here weakly, so a request that
// outlives its client finds it gone instead of touching freed memory.
//
// The transfers move on a thread of the transport's own (the one that loads it), so that
// looking up a host, the TLS handshake and the bytes cost the frames nothing: curl's multi
// handle is touched there only. The main thread sets a transfer up, hands it over through
// `toAdd`, and takes it back from `finished` once it is done (or gives it up through
// `toRemove`). Where no thread can be made, Poll moves the transfers itself.
struct HttpClientCore {
    // Until the transport has loaded (StartTransport), sent requests wait in `waiting`. Once
    // `settled`, `multi` is there, or null when the library could not load (`loadError` says
    // why) and every request fails.
    std::thread thread;
    std::atomic<bool> loaded{false};  // set by the transport's thread once it has loaded
    bool started = false, settled = false;
    bool onMainThread = false;  // no thread could be made: Poll moves the transfers
    std::string loadError;
    std::vector<std::weak_ptr<HttpRequest>> waiting;
    CURLM* multi = nullptr;
    HttpSettings settings;
    std::string caFile;    // the extra CA file, used beside the system's hashed root folder
    std::string caBundle;  // system root bundle plus the extra CA file, when there is no such folder
    std::string caNote;    // a CA file that could not be read, logged when settling
    // Transfers in flight, on the main thread. Weak on purpose: a request's owner decides its
    // lifetime, and a request removes itself from here before it dies.
    std::unordered_map<CURL*, std::weak_ptr<HttpRequest>> active;
    // Set up since the last Poll: they go out from the next one, as they did when the frames
    // moved the transfers, so a request given up in the frame that sent it never goes out.
    std::vector<CURL*> toHandOver;

    // Between the threads, under `mutex`.
    std::mutex mutex;
    std::vector<CURL*> toAdd;     // set up, for the multi handle
    std::vector<CURL*> toRemove;  // given up: taken down wherever they are
    std::vector<std::pair<CURL*, CURLcode>> finished;  // done, out of the multi handle
    bool stop = false;
    // On the transport's thread (or in Poll without one): the transfers in the multi handle.
    std::vector<CURL*> running;

    // Takes the transport over once it has loaded and starts the requests sent meanwhile;
    // true once settled.
    bool Settle();
    // Wakes the transport's thread to look at what was handed over.
    void Wake();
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

// The library, the client's transfer machinery and its trust.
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

// Takes a transfer down: the handle, its header lines and what it wrote.
void TakeDown(const CurlApi& curl, CURL* easy) {
    Transfer* transfer = nullptr;
    curl.curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transfer));
    curl.curl_easy_cleanup(easy);
    if (transfer) {
        curl.curl_slist_free_all(transfer->headers);
        delete transfer;
    }
}

template <class T>
bool Erase(std::vector<T>& list, const T& value) {
    auto it = std::find(list.begin(), list.end(), value);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

// One turn of the transfers, where the multi handle lives: what was handed over joins it,
// what was given up leaves it, the transfers move, and those done are handed back.
void Pump(HttpClientCore& core, const CurlApi& curl) {
    std::vector<CURL*> add, remove;
    {
        std::lock_guard<std::mutex> lock(core.mutex);
        add.swap(core.toAdd);
        remove.swap(core.toRemove);
        // Given up after it finished, before the main thread took it back.
        for (auto it = remove.begin(); it != remove.end();) {
            auto done = std::find_if(core.finished.begin(), core.finished.end(), [&](const auto& f) { return f.first == *it; });
            if (done == core.finished.end()) {
                ++it;
                continue;
            }
            core.finished.erase(done);
            TakeDown(curl, *it);
            it = remove.erase(it);
        }
    }
    std::vector<std::pair<CURL*, CURLcode>> done;
    for (CURL* easy : add) {
        if (Erase(remove, easy)) {
            TakeDown(curl, easy);  // given up before it went out
        } else if (curl.curl_multi_add_handle(core.multi, easy) == CURLM_OK) {
            core.running.push_back(easy);
        } else {
            done.push_back({easy, CURLE_FAILED_INIT});
        }
    }
    for (CURL* easy : remove) {
        if (Erase(core.running, easy)) curl.curl_multi_remove_handle(core.multi, easy);
        TakeDown(curl, easy);
    }
    int running = 0;
    if (!core.running.empty()) curl.curl_multi_perform(core.multi, &running);
    int queued = 0;
    while (CURLMsg* msg = curl.curl_multi_info_read(core.multi, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        // The message dies with its handle's removal, so take what it says first.
        CURL* easy = msg->easy_handle;
        const CURLcode result = msg->data.result;
        if (!Erase(core.running, easy)) continue;
        curl.curl_multi_remove_handle(core.multi, easy);
        done.push_back({easy, result});
    }
    if (!done.empty()) {
        std::lock_guard<std::mutex> lock(core.mutex);
        core.finished.insert(core.finished.end(), done.begin(), done.end());
    }
}

// The client is going: what it gave up, what is still running, and what it never took back.
void TakeAllDown(HttpClientCore& core, const CurlApi& curl) {
    Pump(core, curl);
    std::lock_guard<std::mutex> lock(core.mutex);
    for (CURL* easy : core.running) {
        curl.curl_multi_remove_handle(core.multi, easy);
        TakeDown(curl, easy);
    }
    core.running.clear();
    for (CURL* easy : core.toAdd) TakeDown(curl, easy);
    core.toAdd.clear();
    for (auto& f : core.finished) TakeDown(curl, f.first);
    core.finished.clear();
}

// The transport's thread: it loads the library, then moves the transfers until the client goes.
void RunTransport(HttpClientCore& core) {
    LoadTransport(core);
    core.loaded.store(true, std::memory_order_release);
    if (!core.multi) return;
    const CurlApi& curl = *g_curl.load();
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(core.mutex);
            if (core.stop) break;
        }
        Pump(core, curl);
        // Until a transfer can move, something is handed over (Wake), or a second passes.
        curl.curl_multi_poll(core.multi, nullptr, 0, 1000, nullptr);
    }
    TakeAllDown(core, curl);
}

}  // namespace

void HttpClientCore::Wake() {
    if (!onMainThread && multi) g_curl.load()->curl_multi_wakeup(multi);
}

bool HttpClientCore::Settle() {
    if (settled) return true;
    if (!started || !loaded.load(std::memory_order_acquire)) return false;
    settled = true;
    if (!caNote.empty()) Log::Error("HTTP: " + caNote);
    if (!multi) {
        Log::Error("HTTP: the transport could not be loaded: " + loadError);
        if (thread.joinable()) thread.join();  // it has ended
    }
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
    try {
        core.thread = std::thread([&core] { RunTransport(core); });
    } catch (const std::system_error&) {
        // No threads here: the transport loads now, and Poll moves the transfers.
        core.onMainThread = true;
        LoadTransport(core);
        core.loaded.store(true, std::memory_order_release);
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
    if (core.thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(core.mutex);
            core.stop = true;
        }
        // Still loading, it sees `stop` once loaded; the wake-up needs the multi handle.
        while (!core.loaded.load(std::memory_order_acquire)) std::this_thread::yield();
        core.Wake();
        core.thread.join();
    } else if (core.onMainThread && core.multi) {
        TakeAllDown(core, *g_curl.load());
    }
    core.waiting.clear();
    core.active.clear();
    if (core.multi) g_curl.load()->curl_multi_cleanup(core.multi);
    core.multi = nullptr;
}

void HttpClient::Poll() {
    HttpClientCore& core = *core_;
    if (!core.Settle() || core.active.empty() || !core.multi) return;
    const CurlApi& curl = *g_curl.load();  // there with the transfer machinery
    if (!core.toHandOver.empty()) {
        {
            std::lock_guard<std::mutex> lock(core.mutex);
            core.toAdd.insert(core.toAdd.end(), core.toHandOver.begin(), core.toHandOver.end());
        }
        core.toHandOver.clear();
        core.Wake();
    }
    if (core.onMainThread) Pump(core, curl);
    std::vector<std::pair<CURL*, CURLcode>> done;
    {
        std::lock_guard<std::mutex> lock(core.mutex);
        done.swap(core.finished);
        // Taken back: these transfers are the main thread's again, also one given up since.
        for (auto& f : done)
            if (Erase(core.toRemove, f.first)) f.first = (TakeDown(curl, f.first), nullptr);
    }
    for (auto [easy, result] : done) {
        if (!easy) continue;
        auto it = core.active.find(easy);
        std::shared_ptr<HttpRequest> request = it == core.active.end() ? nullptr : it->second.lock();
        if (request) {
            request->Complete(int(result));  // takes the transfer down as it releases it
            continue;
        }
        if (it != core.active.end()) core.active.erase(it);
        TakeDown(curl, easy);
    }
}

// ---- request ----

void HttpRequest::Start(HttpClientCore* core) {
    if (!core->Settle()) {
        core->waiting.push_back(weak_from_this());  // goes out once the transport is there
        return;
    }
    if (!core->multi) return Fail("the HTTP transport could not be loaded: " + core->loadError);
    const CurlApi& curl = *g_curl.load();
    CURL* easy = curl.curl_easy_init();
    if (!easy) return Fail("cannot create a transfer");
    auto* transfer = new (std::nothrow) Transfer;
    if (!transfer) {
        curl.curl_easy_cleanup(easy);
        return Fail("cannot create a transfer");
    }
    easy_ = easy;
    const HttpSettings& settings = core->settings;
    transfer->maxBodyBytes = settings.maxBodyBytes;
    maxBodyBytes_ = settings.maxBodyBytes;

    CURLcode rc = curl.curl_easy_setopt(easy, CURLOPT_PRIVATE, static_cast<void*>(transfer));
    if (rc != CURLE_OK) {
        curl.curl_easy_cleanup(easy);
        delete transfer;
        easy_ = nullptr;
        return Fail(curl.curl_easy_strerror(rc));
    }
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = curl.curl_easy_setopt(easy, option, value);
    };
    set(CURLOPT_ERRORBUFFER, transfer->errorText);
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
    set(CURLOPT_WRITEDATA, static_cast<void*>(transfer));

    const bool hasBody = !requestBody_.empty();
    if (method_ == HttpMethod::GET && !hasBody) {
        set(CURLOPT_HTTPGET, 1L);
    } else {
        // A body goes out from memory; without POSTFIELDS the transport would read stdin.
        transfer->postBody = requestBody_;
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(transfer->postBody.size()));
        set(CURLOPT_POSTFIELDS, transfer->postBody.data());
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
    transfer->headers = list;
    if (list) set(CURLOPT_HTTPHEADER, list);

    if (rc != CURLE_OK) return Fail(curl.curl_easy_strerror(rc));
    // Handed over at the next Poll: from then until it comes back done, the transfer is the
    // transport's.
    core->active.emplace(easy, weak_from_this());
    core->toHandOver.push_back(easy);
}

// On the transport's thread: `self` is the transfer, never the request, which may be gone.
std::size_t HttpRequest::OnData(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    const std::size_t bytes = size * count;
    // Anything but the full count stops the transfer.
    if (bytes > transfer->maxBodyBytes - transfer->body.size()) {
        transfer->tooLarge = true;
        return 0;
    }
    try {
        transfer->body.append(data, bytes);
    } catch (...) {
        return 0;  // never let an exception unwind through the transport
    }
    return bytes;
}

void HttpRequest::Complete(int curlCode) {
    const CurlApi& curl = *g_curl.load();  // a transfer finished: the library is there
    const auto code = CURLcode(curlCode);
    long status = 0;
    Transfer* transfer = nullptr;
    if (easy_) {
        curl.curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        curl.curl_easy_getinfo(easy_, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transfer));
    }
    status_ = status;
    if (transfer) {
        body_ = std::move(transfer->body);
        tooLarge_ = transfer->tooLarge;
        std::memcpy(errorText_, transfer->errorText, sizeof errorText_);
        errorText_[sizeof errorText_ - 1] = 0;
    }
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
    // A transfer exists only once the library is there.
    if (!easy_) return;
    const CurlApi* curl = g_curl.load();
    CURL* easy = static_cast<CURL*>(easy_);
    easy_ = nullptr;
    std::shared_ptr<HttpClientCore> core = core_.lock();
    // Sent since the last Poll, it never went out.
    const bool handedOver = core && core->active.erase(easy) && !Erase(core->toHandOver, easy);
    if (core && core->multi && !core->onMainThread) {
        // The transport's thread takes every transfer down, off the frame: one still handed
        // over wherever it has got to.
        {
            std::lock_guard<std::mutex> lock(core->mutex);
            core->toRemove.push_back(easy);
        }
        core->Wake();
        return;
    }
    if (handedOver) {  // in the multi handle, which only Poll touches here
        core->toRemove.push_back(easy);
        return;
    }
    TakeDown(*curl, easy);
}

}  // namespace gq
