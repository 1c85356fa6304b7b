#include "ConfigHost.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace gq::test {
namespace fs = std::filesystem;

namespace {
constexpr const char* kScript = GQ_SOURCE_DIR "/scripts/config-host.py";
constexpr const char* kFile = "/glimmerquest_show_ads_v2.5.json";

std::string MakeTempDir(const char* prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

// Keeps a pipe end clear of 0..2 (a test runner may start without standard input).
int AboveStdio(int fd) {
    if (fd < 0 || fd > 2) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}
}  // namespace

ConfigHost::ConfigHost() {
    dir_ = MakeTempDir("gq-config-served-");
    state_ = MakeTempDir("gq-config-state-");
    if (dir_.empty() || state_.empty()) {
        failure_ = "cannot make temporary folders";
        return;
    }

    refusingSocket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (refusingSocket_ < 0 || bind(refusingSocket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(refusingSocket_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        failure_ = "cannot reserve a refusing loopback port";
        return;
    }
    refusingHost_ = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        failure_ = "cannot make pipes";
        return;
    }
    for (int* fd : {&in[0], &in[1], &out[0], &out[1]}) *fd = AboveStdio(*fd);
    toChild_ = in[1];
    const int fromChild = out[0];

    std::vector<std::string> args{"python3", kScript, "--serve", dir_, "--port", "0", "--state", state_,
                                  "--quit-with-stdin"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string log = state_ + "/host.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int spawned = posix_spawnp(&child_, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (spawned != 0) {
        child_ = -1;
        close(fromChild);
        failure_ = "cannot start python3 (is it installed?)";
        return;
    }

    // "port <n>", "ca <file>", "ready", within a few seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    std::string received;
    while (received.find("ready\n") == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fromChild, POLLIN, 0};
        char buffer[512];
        ssize_t n = 0;
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0 || (n = read(fromChild, buffer, sizeof buffer)) <= 0) {
            std::ifstream why(log);
            std::stringstream text;
            text << why.rdbuf();
            failure_ = "the configuration host did not start: " + text.str();
            close(fromChild);
            return;
        }
        received.append(buffer, std::size_t(n));
    }
    close(fromChild);
    std::istringstream lines(received);
    std::string key, value;
    while (lines >> key && key != "ready" && lines >> value) {
        if (key == "port") host_ = "127.0.0.1:" + value;
        if (key == "ca") caFile_ = value;
    }
    if (host_.empty() || caFile_.empty()) failure_ = "the configuration host reported no port: " + received;
}

ConfigHost::~ConfigHost() {
    if (toChild_ >= 0) close(toChild_);  // the host exits when its input closes
    if (child_ > 0) {
        int status = 0;
        for (int i = 0; i < 100 && waitpid(child_, &status, WNOHANG) == 0; ++i) usleep(10000);
        if (waitpid(child_, &status, WNOHANG) == 0) {
            kill(child_, SIGKILL);
            waitpid(child_, &status, 0);
        }
    }
    if (refusingSocket_ >= 0) close(refusingSocket_);
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
    if (!state_.empty()) fs::remove_all(state_, ignored);
}

void ConfigHost::SetBody(std::string_view body) {
    std::error_code ignored;
    fs::remove(dir_ + "/404.html", ignored);
    std::ofstream(dir_ + kFile, std::ios::binary | std::ios::trunc) << body;
}

void ConfigHost::ServeErrorPage() {
    std::error_code ignored;
    fs::remove(dir_ + kFile, ignored);
    std::ofstream(dir_ + "/404.html", std::ios::trunc)
        << "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1></body></html>\n";
}

int ConfigHost::Requests() const {
    std::ifstream in(state_ + "/host.log");
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        if (line.find(std::string("GET ") + kFile) != std::string::npos) ++n;
    return n;
}

}  // namespace gq::test
