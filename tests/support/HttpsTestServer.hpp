#pragma once
// A real HTTPS server on loopback for the HTTP client tests: a child process running
// tests/engine/data/HttpsTestServer.py (needs `python3` and `openssl` on PATH).
//
// Certificates are made fresh in a temporary folder: a test CA that signs the trusted
// server certificate (127.0.0.1 and localhost), a self-signed certificate nobody trusts,
// and a CA-signed certificate for another host name. Each has its own listener, and one
// more listener speaks plain HTTP. The server stops and the folder goes when this object
// is destroyed.
#include <string>
#include <string_view>

#include "ChildServer.hpp"

namespace gq::test {

class HttpsTestServer {
public:
    HttpsTestServer();
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    bool Ready() const { return failure_.empty(); }
    const std::string& Failure() const { return failure_; }  // why it did not start

    const std::string& CaFile() const { return caFile_; }  // PEM of the CA behind TrustedUrl

    // Addresses of a route on each listener, e.g. TrustedUrl("/ok.json").
    std::string TrustedUrl(std::string_view path) const { return Url("https", trustedPort_, path); }
    std::string UntrustedUrl(std::string_view path) const { return Url("https", untrustedPort_, path); }
    std::string WrongHostUrl(std::string_view path) const { return Url("https", wrongHostPort_, path); }
    std::string PlainUrl(std::string_view path) const { return Url("http", plainPort_, path); }
    // A loopback port held bound but not listening, so connecting is refused.
    std::string ClosedUrl(std::string_view path) const { return Url("https", closedPort_, path); }

private:
    static std::string Url(const char* scheme, int port, std::string_view path);
    bool MakeCertificates();
    bool StartServer();
    bool RunTool(const char* const* argv);

    std::string failure_;
    std::string dir_;
    std::string caFile_;
    RefusingPort closed_;
    ChildServer server_;
    int trustedPort_ = 0;
    int untrustedPort_ = 0;
    int wrongHostPort_ = 0;
    int plainPort_ = 0;
    int closedPort_ = 0;
};

}  // namespace gq::test
