/*
 * Runs a helper program over two pipes: Start spawns it, collects its output until "ready" and
 * splits that into key and value pairs, and Stop ends it by closing its input. The write end kept
 * in toChild_ has to stay open for as long as the child should run. A Start that fails while
 * waiting leaves the child to Stop, which the destructor also calls. RefusingPort is separate and
 * holds its port for as long as its socket is open.
 */
#include "ChildServer.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace gq::test {
namespace {

// Keeps a pipe end clear of 0..2: when the test runner starts without standard input, a new
// pipe can land there, and moving it onto the same number would keep close-on-exec.
int AboveStdio(int fd) {
    if (fd < 0 || fd > 2) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

bool ChildServer::Start(const std::vector<std::string>& args, const std::string& errorLog, std::chrono::seconds timeout) {
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        failure_ = "cannot make pipes";
        return false;
    }
    for (int* fd : {&in[0], &in[1], &out[0], &out[1]}) *fd = AboveStdio(*fd);
    toChild_ = in[1];
    const int fromChild = out[0];

    // posix_spawnp takes mutable char pointers, so argv points into this copy, which must outlive
    // the spawn. With empty args, argv[0] is the null terminator and the spawn counts as failed.
    std::vector<std::string> owned(args);
    std::vector<char*> argv;
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates on 0 and 1 lose close-on-exec, while the original pipe ends close at exec. If
    // the child inherited in[1] as well, closing toChild_ would not give it end of input.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (!errorLog.empty()) posix_spawn_file_actions_addopen(&actions, 2, errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int spawned = argv[0] ? posix_spawnp(&child_, argv[0], &actions, nullptr, argv.data(), environ) : -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    // If the parent kept this write end, a child that died early would not show as end of file,
    // and the wait below would last the whole timeout.
    close(out[1]);
    if (spawned != 0) {
        child_ = -1;
        close(fromChild);
        failure_ = "cannot start " + (args.empty() ? std::string("a program") : args[0]) + " (is it installed?)";
        return false;
    }

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string received;
    // The search covers all the text so far because the word can arrive split, as "rea" and then
    // "dy\n".
    while (received.find("ready\n") == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fromChild, POLLIN, 0};
        char buffer[512];
        ssize_t n = 0;
        // Less than 1 ms left truncates to 0 and counts as expired. A negative value must not
        // reach poll, which would then wait without limit.
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0 || (n = read(fromChild, buffer, sizeof buffer)) <= 0) {
            failure_ = "the server did not report ready";
            if (!errorLog.empty()) failure_ += ": " + ReadText(errorLog);
            close(fromChild);
            return false;
        }
        received.append(buffer, std::size_t(n));
    }
    close(fromChild);
    // "port 4000\nready\n" gives the pair (port, 4000). Splitting is on whitespace, so a value
    // cannot contain spaces.
    std::istringstream lines(received);
    std::string key, value;
    while (lines >> key && key != "ready" && lines >> value) reported_.emplace_back(key, value);
    return true;
}

void ChildServer::Stop() {
    if (toChild_ >= 0) close(toChild_);
    toChild_ = -1;
    if (child_ <= 0) return;
    int status = 0;
    // Polls 100 times at 10 ms, about one second. If the child is reaped here, the next waitpid
    // returns -1 rather than 0, and the kill is skipped.
    for (int i = 0; i < 100 && waitpid(child_, &status, WNOHANG) == 0; ++i) usleep(10000);
    if (waitpid(child_, &status, WNOHANG) == 0) {
        kill(child_, SIGKILL);
        waitpid(child_, &status, 0);
    }
    child_ = -1;
}

RefusingPort::RefusingPort() {
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // sin_port is still 0 at the bind, so the system picks a free port and getsockname reads it
    // back.
    if (socket_ >= 0 && bind(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(socket_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port_ = ntohs(addr.sin_port);
}

RefusingPort::~RefusingPort() {
    if (socket_ >= 0) close(socket_);
}

}  // namespace gq::test
