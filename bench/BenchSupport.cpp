/*
 * Starts child processes and reports their wall time, peak memory and exit status, and supplies
 * the percentile, display and temporary folders the benchmarks share. RunProcessForPeak goes
 * through RunProcess with its command wrapped in a helper program, then replaces two of the
 * results with numbers the helper wrote to a file. Display and TempFolder keep their state in
 * function-local statics, whose destructors clean up at normal process exit. Display may set
 * DISPLAY in this process, so call it before RunProcess when the child needs a window.
 */
#include "BenchSupport.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace gq::bench {

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // Nearest rank: the smallest value that at least p % of the values do not exceed.
    std::size_t rank = std::size_t(std::max(1.0, std::ceil(p / 100.0 * double(v.size()))));
    // The rank counts from 1, hence the minus one: four values at p = 50 give rank 2, index 1. The
    // lower clamp makes p = 0 pick the smallest value, the upper one keeps a p above 100 on the
    // largest.
    return v[std::min(rank, v.size()) - 1];
}

ProcessRun RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        // The name is matched together with its equals sign, so an override of PATH does not drop
        // PATH_EXTRA.
        bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& x) { return x.rfind(name + "=", 0) == 0; });
        if (!replaced) envStore.push_back(entry);
    }
    for (const std::string& e : env) envStore.push_back(e);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // These pointers reach into envStore, which must not grow from here until the spawn.
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ProcessRun run;
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // No PATH search is done, so argv[0] must be a path. A failed spawn returns the defaults: zero
    // times and exit code -1.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    // Unlike waitpid, wait4 also hands back the resource usage of this one child.
    wait4(pid, &status, 0, &usage);
    run.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    run.peakMb = double(usage.ru_maxrss) / 1024.0;
    // A child ended by a signal has no exit status and reports -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

ProcessRun RunProcessForPeak(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    std::string out = TempFolder("peak") + "/peak.txt";
    std::vector<std::string> wrapped{GQ_PEAK_EXE, out};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    ProcessRun run = RunProcess(wrapped, env);
    long kb = 0;
    int code = -1;
    // A missing or incomplete file leaves the exit code at -1. The wall time stays that of the
    // whole helper run.
    if (FILE* f = std::fopen(out.c_str(), "r")) {
        if (std::fscanf(f, "%ld %d", &kb, &code) != 2) code = -1;
        std::fclose(f);
    }
    run.peakMb = double(kb) / 1024.0;
    run.exitCode = code;
    return run;
}

namespace {

// A nonzero pid means this object started the server and must stop it; a display taken from the
// environment leaves it 0.
struct PrivateDisplay {
    pid_t pid = 0;
    std::string name;
    PrivateDisplay() {
        if (const char* d = std::getenv("DISPLAY"); d && *d) {
            name = d;
            return;
        }
        if (access("/usr/bin/Xvfb", X_OK) != 0) return;
        int n = 90;
        while (n < 200 && access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0) ++n;
        std::string display = ":" + std::to_string(n);
        const char* argv[] = {"/usr/bin/Xvfb", display.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        if (!pid) return;
        std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        // Xvfb is ready once its socket exists; the wait gives up after 100 polls of 20 ms, about
        // two seconds.
        for (int i = 0; i < 100 && access(socket.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // On a timeout the name stays empty, but pid is kept so that the destructor still ends the
        // server.
        if (access(socket.c_str(), F_OK) != 0) return;
        name = display;
        setenv("DISPLAY", display.c_str(), 1);
    }
    ~PrivateDisplay() {
        if (!pid) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

struct Folders {
    std::vector<std::string> made;
    ~Folders() {
        std::error_code ec;
        for (const std::string& f : made) std::filesystem::remove_all(f, ec);
    }
};

}  // namespace

std::string Display() {
    static PrivateDisplay display;
    return display.name;
}

std::string TempFolder(const std::string& tag) {
    static Folders folders;
    std::string pattern = (std::filesystem::temp_directory_path() / ("gq-bench-" + tag + "-XXXXXX")).string();
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer.
    char* made = mkdtemp(pattern.data());
    if (!made) return {};
    folders.made.push_back(made);
    return made;
}

}  // namespace gq::bench
