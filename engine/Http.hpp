#pragma once
// The engine's HTTP client. The game speaks to it on the main thread only: Send() hands the
// transfer to the client, and the client's Poll(), called once per frame, completes the
// transfers that have finished, without blocking. The bytes travel beside the frames (on the
// desktop, on the transport's own thread; in the browser, in the page's fetch()), or, where
// no thread can be made, Poll moves them. A waiting sequence looks at IsDone() each frame.
//
// Ownership: the game holds requests through shared_ptr; the client only knows them
// weakly. Dropping the last reference to a request in flight cancels it on the spot, and
// destroying the client first ends every request still in flight as failed.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Sequence.hpp"

namespace gq {

enum class HttpMethod { GET = 0, POST = 1, PUT = 2 };

// The method text that goes on the wire: "GET", "POST" or "PUT".
std::string_view MethodName(HttpMethod method);

struct HttpSettings {
    long connectTimeoutMs = 5000;        // ms until the TLS connection must be up; default 5 s
    long totalTimeoutMs = 10000;         // ms for the whole request, redirects included; default 10 s
    std::size_t maxBodyBytes = 1 << 20;  // a reply body larger than this fails the request; default 1 MiB
    std::string extraCaFile;             // PEM bundle trusted besides the system's; empty = system only
    // The transport (the HTTPS library) starts loading only at StartTransport(), not with the
    // client; requests sent before it is there wait for it. Default false. The windowed
    // game sets it so that the library loads once its first frames are up.
    bool transportLater = false;
};

struct HttpClientCore;
class HttpRequest;

// One per running game; owns the transfer machinery.
class HttpClient {
public:
    explicit HttpClient(HttpSettings settings = {});
    ~HttpClient();  // requests still in flight end as failed ("cancelled")
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts loading the transport on a thread of its own, if it has not started yet.
    void StartTransport();
    // Once per frame: completes the finished transfers (and moves them all, where the
    // transport has no thread). Never blocks.
    void Poll();
    // Requests sent and not yet completed.
    std::size_t InFlight() const;
    // A request for the full address url, not yet sent.
    std::shared_ptr<HttpRequest> CreateRequest(std::string url, HttpMethod method);

    // The game's one client, set by the app or the test host; null when none.
    static HttpClient* Current();
    static void SetCurrent(HttpClient* client);

private:
    std::shared_ptr<HttpClientCore> core_;
};

class HttpRequest : public std::enable_shared_from_this<HttpRequest> {
    struct Key {
        explicit Key() = default;
    };

public:
    HttpRequest(Key, std::weak_ptr<HttpClientCore> core, std::string url, HttpMethod method);
    ~HttpRequest();  // a request in flight is withdrawn from the client here
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // These three only count before Send(); afterwards they change nothing.
    void SetRawBody(std::string bytes);                  // sent as is, for any method
    void SetHeader(std::string name, std::string value);  // replaces an earlier header of that name
    void KeepWholeBody();                                 // the reply body is kept in memory (always on)

    // Starts the transfer on the client and returns at once. A request that cannot start
    // (its client is gone, a header is malformed) is done and failed right away. Only the
    // first call counts.
    void Send();

    bool IsDone() const { return state_ == State::Done; }  // completed, successfully or not
    bool Succeeded() const { return succeeded_; }  // a whole reply came, whatever its HTTP status
    long Status() const { return status_; }        // HTTP status of the reply; 0 when none came
    const std::string& Body() const { return body_; }    // the kept reply body; empty on failure
    const std::string& Error() const { return error_; }  // why it failed; empty on success

private:
    friend class HttpClient;
    friend struct HttpClientCore;
    enum class State { Idle, Running, Done };

    static std::size_t OnData(char* data, std::size_t size, std::size_t count, void* self);
    void Fail(std::string why);
    void Start(HttpClientCore* core);  // the transport's half of Send(), once the request may go
    void Complete(int curlCode);  // takes the result of a finished transfer
    void Release();               // detaches from the client and frees the transfer

    std::weak_ptr<HttpClientCore> core_;
    std::string url_;
    HttpMethod method_;
    std::string requestBody_;
    std::vector<std::pair<std::string, std::string>> headers_;
    bool badHeader_ = false;

    State state_ = State::Idle;
    void* easy_ = nullptr;         // the transfer while in flight
    std::size_t maxBodyBytes_ = 0;
    bool tooLarge_ = false;
    char errorText_[256] = {};     // the transport's account of a failure, once the transfer is back

    bool succeeded_ = false;
    long status_ = 0;
    std::string body_;
    std::string error_;
};

// co_await WaitForReply{request.get()}: a timed sequence waits across frames until the request
// has completed, successfully or not. The sequence holds the request itself (a local
// shared_ptr), so when the sequence ends first (its object destroyed, the scene changed) the
// request goes with it and is cancelled. The awaiter holds a plain pointer on purpose (see
// ResumeWhen).
struct WaitForReply {
    const HttpRequest* request = nullptr;
    bool await_ready() const noexcept { return !request || request->IsDone(); }
    void await_suspend(Sequence::Handle h) const {
        const HttpRequest* r = request;
        ResumeWhen(h, [r] { return r->IsDone(); });
    }
    void await_resume() const noexcept {}
};

}  // namespace gq
