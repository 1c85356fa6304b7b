#include "HttpsTestServer.hpp"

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
namespace {

constexpr const char* kScript = GQ_SOURCE_DIR "/tests/engine/data/HttpsTestServer.py";

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Keeps a pipe end clear of 0..2: when the test runner starts without standard input, a
// new pipe can land there, and moving it onto the same number would keep close-on-exec.
int AboveStdio(int fd) {
    if (fd < 0 || fd > 2) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

}  // namespace

HttpsTestServer::HttpsTestServer() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gq-https-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        failure_ = "cannot make a temporary folder";
        return;
    }
    dir_ = pattern;
    caFile_ = dir_ + "/ca.pem";

    closedSocket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (closedSocket_ < 0 || bind(closedSocket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(closedSocket_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        failure_ = "cannot reserve a closed loopback port";
        return;
    }
    closedPort_ = ntohs(addr.sin_port);

    if (MakeCertificates()) StartServer();
}

HttpsTestServer::~HttpsTestServer() {
    if (child_ > 0) {
        kill(child_, SIGKILL);
        int status = 0;
        waitpid(child_, &status, 0);
    }
    for (int fd : {toChild_, fromChild_, closedSocket_}) {
        if (fd >= 0) close(fd);
    }
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

std::string HttpsTestServer::Url(const char* scheme, int port, std::string_view path) {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + std::string(path);
}

bool HttpsTestServer::RunTool(const char* const* argv) {
    const std::string log = dir_ + "/tools.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        failure_ = std::string(argv[0]) + " failed (is it installed?): " + ReadText(log);
        return false;
    }
    return true;
}

bool HttpsTestServer::MakeCertificates() {
    const std::string d = dir_ + "/";
    const std::string caKey = d + "ca.key";
    const char* curve[] = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2"};
    auto run = [&](std::vector<std::string> args) {
        std::vector<const char*> argv{"openssl", "req"};
        argv.insert(argv.end(), std::begin(curve), std::end(curve));
        for (const auto& a : args) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        return RunTool(argv.data());
    };
    // Certificates for a CA-signed server: one the client is told to trust, one whose name is wrong.
    auto signedBy = [&](const std::string& name, const std::string& subject, const std::string& altNames) {
        return run({"-keyout", d + name + ".key", "-out", d + name + ".pem", "-subj", "/CN=" + subject, "-CA",
                    caFile_, "-CAkey", caKey, "-addext", "subjectAltName=" + altNames, "-addext",
                    "basicConstraints=CA:FALSE", "-addext", "extendedKeyUsage=serverAuth"});
    };
    return run({"-x509", "-keyout", caKey, "-out", caFile_, "-subj", "/CN=gq test CA", "-addext",
                "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"}) &&
           signedBy("trusted", "localhost", "IP:127.0.0.1,DNS:localhost") &&
           signedBy("wronghost", "elsewhere.invalid", "DNS:elsewhere.invalid") &&
           run({"-x509", "-keyout", d + "untrusted.key", "-out", d + "untrusted.pem", "-subj", "/CN=localhost",
                "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
}

bool HttpsTestServer::StartServer() {
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        failure_ = "cannot make pipes";
        return false;
    }
    for (int* fd : {&in[0], &in[1], &out[0], &out[1]}) *fd = AboveStdio(*fd);
    if (in[0] < 0 || in[1] < 0 || out[0] < 0 || out[1] < 0) {
        failure_ = "cannot make pipes";
        return false;
    }
    toChild_ = in[1];
    fromChild_ = out[0];

    const std::string d = dir_ + "/";
    std::vector<std::string> args{"python3", kScript, "--plain", "plain"};
    for (const char* name : {"trusted", "untrusted", "wronghost"}) {
        args.insert(args.end(), {"--tls", name, d + name + ".pem", d + name + ".key"});
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const int spawned = posix_spawnp(&child_, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (spawned != 0) {
        child_ = -1;
        failure_ = "cannot start python3 (is it installed?)";
        return false;
    }

    // Read "<name> <port>" lines up to "ready", within a few seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string received;
    while (received.find("ready\n") == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fromChild_, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) {
            failure_ = "the test server did not report ready";
            return false;
        }
        char buffer[256];
        const ssize_t n = read(fromChild_, buffer, sizeof buffer);
        if (n <= 0) {
            failure_ = "the test server exited early";
            return false;
        }
        received.append(buffer, std::size_t(n));
    }
    std::istringstream lines(received);
    std::string name;
    int port = 0;
    while (lines >> name && name != "ready" && lines >> port) {
        if (name == "trusted") trustedPort_ = port;
        if (name == "untrusted") untrustedPort_ = port;
        if (name == "wronghost") wrongHostPort_ = port;
        if (name == "plain") plainPort_ = port;
    }
    if (!trustedPort_ || !untrustedPort_ || !wrongHostPort_ || !plainPort_) {
        failure_ = "the test server reported no ports: " + received;
        return false;
    }
    return true;
}

}  // namespace gq::test
