#pragma once
// The game's log. Its texts are part of the game's behaviour (tests read them), so every
// line goes through here: to the console, to the log file when one is open, and to any
// capture a test has installed.
#include <string>
#include <string_view>
#include <vector>

namespace gq {

struct LogLine {
    bool error = false;
    std::string text;
    friend bool operator==(const LogLine&, const LogLine&) = default;
};

class Log {
public:
    static void Info(std::string_view text);   // a plain line (progress)
    static void Error(std::string_view text);  // an error line (failed loads, broken files)

    // Also append every line to this file (opened for appending). Empty path closes it.
    static bool OpenFile(const std::string& path);
    // Console output can be silenced (tests keep it on; benchmarks turn it off).
    static void SetConsole(bool on);
    // Plain lines are written out in batches, within a quarter of a second (error lines at
    // once); Flush writes out what waits now, FlushIfDue only when the quarter has passed.
    static void Flush();
    static void FlushIfDue();
};

// While alive, every log line is also recorded here. Captures nest; the innermost one
// and all outer ones see each line.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogLine>& Lines() const { return lines_; }
    int Count(std::string_view text) const;  // lines (plain or error) equal to text
    bool Has(std::string_view text) const { return Count(text) > 0; }
    void Clear() { lines_.clear(); }

private:
    friend struct LogWriter;
    void Record(LogLine line) { lines_.push_back(std::move(line)); }
    std::vector<LogLine> lines_;
};

}  // namespace gq
