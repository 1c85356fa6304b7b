#include "Log.hpp"

#include <algorithm>
#include <cstdio>

namespace gq {
namespace {
struct LogState {
    std::FILE* file = nullptr;
    bool console = true;
    std::vector<LogCapture*> captures;
};
LogState& State() {
    static LogState s;
    return s;
}
}  // namespace
struct LogWriter {
static void Write(bool error, std::string_view text) {
    LogState& s = State();
    if (s.console) {
        std::FILE* out = error ? stderr : stdout;
        std::fprintf(out, "%s%.*s\n", error ? "error: " : "", int(text.size()), text.data());
        std::fflush(out);
    }
    if (s.file) {
        std::fprintf(s.file, "%s%.*s\n", error ? "error: " : "", int(text.size()), text.data());
        std::fflush(s.file);
    }
    for (LogCapture* c : s.captures) c->Record({error, std::string(text)});
}
};

void Log::Info(std::string_view text) { LogWriter::Write(false, text); }
void Log::Error(std::string_view text) { LogWriter::Write(true, text); }

bool Log::OpenFile(const std::string& path) {
    LogState& s = State();
    if (s.file) std::fclose(s.file);
    s.file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
    return path.empty() || s.file != nullptr;
}

void Log::SetConsole(bool on) { State().console = on; }

LogCapture::LogCapture() { State().captures.push_back(this); }
LogCapture::~LogCapture() {
    auto& c = State().captures;
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}
int LogCapture::Count(std::string_view text) const {
    return int(std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text == text; }));
}

}  // namespace gq
