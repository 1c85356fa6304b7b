/*
 * Builds the certificates with openssl, then hands them to a Python server that listens with each
 * of them and once without TLS. The constructor runs these steps in order and stops at the first
 * failure, leaving its reason in failure_, which is what Ready tests. The ports the child reports
 * are stored and turned into addresses by Url. The temporary folder holds keys, certificates and
 * the tool log until the destructor removes it.
 */
#include "HttpsTestServer.hpp"

#include <fcntl.h>
#include <spawn.h>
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

}  // namespace

HttpsTestServer::HttpsTestServer() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gq-https-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        failure_ = "cannot make a temporary folder";
        return;
    }
    dir_ = pattern;
    caFile_ = dir_ + "/ca.pem";

    // closed_ keeps its socket for the life of this object, so the number cannot go to one of the
    // listeners started later.
    if (!closed_.Port()) {
        failure_ = "cannot reserve a closed loopback port";
        return;
    }
    closedPort_ = closed_.Port();

    if (MakeCertificates()) StartServer();
}

HttpsTestServer::~HttpsTestServer() {
    // The child is stopped first, so that it is not still using the folder when that is removed.
    server_.Stop();
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

std::string HttpsTestServer::Url(const char* scheme, int port, std::string_view path) {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + std::string(path);
}

// Runs one program to its end and succeeds only on exit status 0. argv must end with a null
// pointer, and its strings must stay valid until the call returns.
bool HttpsTestServer::RunTool(const char* const* argv) {
    const std::string log = dir_ + "/tools.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // File actions run in order: output 1 already points at the log here, so errors join it there.
    // Reversed, errors would go to the parent's own output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // The log is opened for appending, so this text also holds what earlier tools printed.
        failure_ = std::string(argv[0]) + " failed (is it installed?): " + ReadText(log);
        return false;
    }
    return true;
}

bool HttpsTestServer::MakeCertificates() {
    const std::string d = dir_ + "/";
    const std::string caKey = d + "ca.key";
    const char* curve[] = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2"};
    // argv borrows the text of args, which is a by-value parameter and so lives until RunTool has
    // waited for the program.
    auto run = [&](std::vector<std::string> args) {
        std::vector<const char*> argv{"openssl", "req"};
        argv.insert(argv.end(), std::begin(curve), std::end(curve));
        for (const auto& a : args) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        return RunTool(argv.data());
    };
    // Certificates for a CA-signed server: one the client is told to trust, one whose name is wrong.
    auto signedBy = [&](const std::string& name, const std::string& subject, const std::string& altNames) {
        // Signing reads the CA's certificate and key from disk, so the CA has to exist before this
        // is called.
        return run({"-keyout", d + name + ".key", "-out", d + name + ".pem", "-subj", "/CN=" + subject, "-CA",
                    caFile_, "-CAkey", caKey, "-addext", "subjectAltName=" + altNames, "-addext",
                    "basicConstraints=CA:FALSE", "-addext", "extendedKeyUsage=serverAuth"});
    };
    // The && chain makes the CA first and stops at the first failure. Each bad certificate has one
    // fault: "wronghost" is signed by the CA but names another host, while "untrusted" names the
    // right host but is signed by itself. A client that refuses one of them therefore shows which
    // check it made.
    return run({"-x509", "-keyout", caKey, "-out", caFile_, "-subj", "/CN=gq test CA", "-addext",
                "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"}) &&
           signedBy("trusted", "localhost", "IP:127.0.0.1,DNS:localhost") &&
           signedBy("wronghost", "elsewhere.invalid", "DNS:elsewhere.invalid") &&
           run({"-x509", "-keyout", d + "untrusted.key", "-out", d + "untrusted.pem", "-subj", "/CN=localhost",
                "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
}

bool HttpsTestServer::StartServer() {
    const std::string d = dir_ + "/";
    std::vector<std::string> args{"python3", kScript, "--plain", "plain"};
    for (const char* name : {"trusted", "untrusted", "wronghost"}) {
        // For "trusted" this adds --tls, trusted, <dir>/trusted.pem and <dir>/trusted.key. The
        // names are the ones matched against the report below.
        args.insert(args.end(), {"--tls", name, d + name + ".pem", d + name + ".key"});
    }
    // "<name> <port>" lines up to "ready", within a few seconds.
    if (!server_.Start(args, "", std::chrono::seconds(10))) {
        failure_ = "the test server did not start: " + server_.Failure();
        return false;
    }
    for (const auto& [name, value] : server_.Reported()) {
        // atoi gives 0 for text that is not a number, which the check below treats like a port
        // that was not reported.
        const int port = std::atoi(value.c_str());
        if (name == "trusted") trustedPort_ = port;
        if (name == "untrusted") untrustedPort_ = port;
        if (name == "wronghost") wrongHostPort_ = port;
        if (name == "plain") plainPort_ = port;
    }
    if (!trustedPort_ || !untrustedPort_ || !wrongHostPort_ || !plainPort_) {
        failure_ = "the test server reported no ports";
        return false;
    }
    return true;
}

}  // namespace gq::test
