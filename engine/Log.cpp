#include "Log.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace gq {
namespace {
// Plain lines are not flushed one by one (a line a frame would cost two writes to the system
// every frame): they go out when the buffers fill, at most this long after they were written
// (checked at each line and at the end of each frame), at exit, and before any error line.
constexpr auto kFlushEvery = std::chrono::milliseconds(250);

struct LogState {
    std::FILE* file = nullptr;
    bool console = true;
    bool unflushed = false;
    std::chrono::steady_clock::time_point lastFlush = std::chrono::steady_clock::now();
    std::vector<LogCapture*> captures;
};
LogState& State() {
    static LogState s;
    return s;
}
void FlushNow(LogState& s) {
    if (s.console) std::fflush(stdout);
    if (s.file) std::fflush(s.file);
    s.unflushed = false;
    s.lastFlush = std::chrono::steady_clock::now();
}
}  // namespace
struct LogWriter {
static void Write(bool error, std::string_view text) {
    LogState& s = State();
    // An error line is what one looks for after a crash: it is out at once, and after every
    // plain line before it, so the two streams keep their order.
    if (error && s.unflushed) FlushNow(s);
    if (s.console) {
        std::FILE* out = error ? stderr : stdout;
        std::fprintf(out, "%s%.*s\n", error ? "error: " : "", int(text.size()), text.data());
    }
    if (s.file) std::fprintf(s.file, "%s%.*s\n", error ? "error: " : "", int(text.size()), text.data());
    if (error) {
        if (s.file) std::fflush(s.file);
    } else {
        s.unflushed = true;
        Log::FlushIfDue();
    }
    for (LogCapture* c : s.captures) c->Record({error, std::string(text)});
}
};

void Log::Info(std::string_view text) { LogWriter::Write(false, text); }
void Log::Error(std::string_view text) { LogWriter::Write(true, text); }

bool Log::OpenFile(const std::string& path) {
    LogState& s = State();
    FlushNow(s);
    if (s.file) std::fclose(s.file);
    s.file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
    return path.empty() || s.file != nullptr;
}

void Log::SetConsole(bool on) { State().console = on; }

void Log::Flush() { FlushNow(State()); }

void Log::FlushIfDue() {
    LogState& s = State();
    if (s.unflushed && std::chrono::steady_clock::now() - s.lastFlush >= kFlushEvery) FlushNow(s);
}

LogCapture::LogCapture() { State().captures.push_back(this); }
LogCapture::~LogCapture() {
    auto& c = State().captures;
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}
int LogCapture::Count(std::string_view text) const {
    return int(std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text == text; }));
}

}  // namespace gq
