#pragma once
// A loopback server script run as a child process for tests. The script prints lines of
// "<key> <value>" and then "ready" on its standard output, and exits when its standard input
// closes, so it never outlives the test that started it.
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace gq::test {

class ChildServer {
public:
    ChildServer() = default;
    ~ChildServer() { Stop(); }
    ChildServer(const ChildServer&) = delete;
    ChildServer& operator=(const ChildServer&) = delete;

    // Starts `args` (args[0] is looked up on PATH) and waits up to `timeout` for "ready". Its
    // standard error goes to `errorLog` when that is not empty. False, with Failure(), if the
    // program cannot start or does not report ready in time.
    bool Start(const std::vector<std::string>& args, const std::string& errorLog, std::chrono::seconds timeout);
    // Closes its input, gives it a moment to exit, and kills it if it has not.
    void Stop();

    // The "<key> <value>" lines it printed before "ready", in order.
    const std::vector<std::pair<std::string, std::string>>& Reported() const { return reported_; }
    const std::string& Failure() const { return failure_; }

private:
    pid_t child_ = -1;
    int toChild_ = -1;  // closing it tells the script to exit
    std::vector<std::pair<std::string, std::string>> reported_;
    std::string failure_;
};

// A loopback port held bound but not listening, so that connecting to it is refused.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int Port() const { return port_; }  // 0 when no port could be reserved

private:
    int socket_ = -1;
    int port_ = 0;
};

}  // namespace gq::test
