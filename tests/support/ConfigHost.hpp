#pragma once
// The development host of the remote ad configuration (scripts/config-host.py), run as a child
// process on loopback for tests: it makes its own CA and certificate and serves the files of a
// temporary folder, so a test writes the exact body the game then fetches. The host stops and
// its folders go when this object is destroyed. Needs `python3` and `openssl`.
#include <string>
#include <string_view>

#include "ChildServer.hpp"

namespace gq::test {

class ConfigHost {
public:
    ConfigHost();
    ~ConfigHost();
    ConfigHost(const ConfigHost&) = delete;
    ConfigHost& operator=(const ConfigHost&) = delete;

    bool Ready() const { return failure_.empty(); }
    const std::string& Failure() const { return failure_; }

    const std::string& Host() const { return host_; }       // "127.0.0.1:<port>", for remoteHost
    const std::string& CaFile() const { return caFile_; }   // the host's own CA, for the HTTP client
    // A loopback host:port held bound but not listening, so connecting to it is refused.
    const std::string& RefusingHost() const { return refusingHost_; }

    // The configuration file the host serves from now on.
    void SetBody(std::string_view body);
    // No configuration file: the host answers with an HTML error page and the status 404.
    void ServeErrorPage();
    // Requests for the configuration file the host has answered so far.
    int Requests() const;

private:
    std::string failure_;
    std::string dir_;      // served folder
    std::string state_;    // certificates and the host's log
    std::string host_;
    std::string caFile_;
    std::string refusingHost_;
    RefusingPort refusing_;
    ChildServer server_;
};

}  // namespace gq::test
