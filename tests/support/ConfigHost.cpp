/*
 * Starts the configuration host on a temporary folder and controls its answers by changing the
 * files there. The constructor makes the folders, reserves the refusing port and starts the
 * server, in that order; the first step to fail sets failure_, which Ready reports, and ends the
 * setup. SetBody and ServeErrorPage each remove the other's file, and Requests counts from the log
 * the child writes.
 */
#include "ConfigHost.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace gq::test {
namespace fs = std::filesystem;

namespace {
constexpr const char* kScript = GQ_SOURCE_DIR "/scripts/config-host.py";
// The leading slash lets this serve both as a suffix to dir_ and as the request path searched for
// in the log.
constexpr const char* kFile = "/glimmerquest_show_ads_v2.5.json";

// mkdtemp fills in the six X characters in place, so pattern holds the real path afterwards. An
// empty result means failure.
std::string MakeTempDir(const char* prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    return mkdtemp(pattern.data()) ? pattern : std::string();
}
}  // namespace

ConfigHost::ConfigHost() {
    dir_ = MakeTempDir("gq-config-served-");
    state_ = MakeTempDir("gq-config-state-");
    // Returning rather than throwing means the destructor still runs, so if just one folder was
    // made, it is removed.
    if (dir_.empty() || state_.empty()) {
        failure_ = "cannot make temporary folders";
        return;
    }
    if (!refusing_.Port()) {
        failure_ = "cannot reserve a refusing loopback port";
        return;
    }
    refusingHost_ = "127.0.0.1:" + std::to_string(refusing_.Port());

    // "port <n>", "ca <file>", "ready", within a few seconds.
    if (!server_.Start({"python3", kScript, "--serve", dir_, "--port", "0", "--state", state_, "--quit-with-stdin"},
                       state_ + "/host.log", std::chrono::seconds(15))) {
        failure_ = "the configuration host did not start: " + server_.Failure();
        return;
    }
    // The address uses the port the host reports, not the 0 passed to it.
    for (const auto& [key, value] : server_.Reported()) {
        if (key == "port") host_ = "127.0.0.1:" + value;
        if (key == "ca") caFile_ = value;
    }
    if (host_.empty() || caFile_.empty()) failure_ = "the configuration host reported no port";
}

ConfigHost::~ConfigHost() {
    // Stopped before the folders go, so that the child is not still using them while they are
    // deleted.
    server_.Stop();  // the host exits when its input closes
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
    if (!state_.empty()) fs::remove_all(state_, ignored);
}

void ConfigHost::SetBody(std::string_view body) {
    std::error_code ignored;
    fs::remove(dir_ + "/404.html", ignored);
    // The temporary stream closes at the end of this statement, so the body is written out before
    // the call returns. Binary mode keeps its bytes exact.
    std::ofstream(dir_ + kFile, std::ios::binary | std::ios::trunc) << body;
}

void ConfigHost::ServeErrorPage() {
    std::error_code ignored;
    fs::remove(dir_ + kFile, ignored);
    std::ofstream(dir_ + "/404.html", std::ios::trunc)
        << "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1></body></html>\n";
}

int ConfigHost::Requests() const {
    // Reads the log afresh on each call; if it cannot be opened, the count is 0.
    std::ifstream in(state_ + "/host.log");
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        if (line.find(std::string("GET ") + kFile) != std::string::npos) ++n;
    return n;
}

}  // namespace gq::test
