/*
 * Writes timing lines to one file handle shared by the whole program; until Open succeeds, the
 * other calls do nothing.
 */
#include "FrameLog.hpp"

namespace gq {

bool FrameLog::Open(const std::string& file) {
    // The old file is closed first, so a failed open leaves logging off.
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (file.empty()) return true;
    file_ = std::fopen(file.c_str(), "w");
    if (!file_) return false;
    std::fputs("# frame n total_us input_us callbacks_us start_us update_us sequences_us end_us draw_us\n", file_);
    return true;
}

void FrameLog::Frame(std::int64_t frame, const double (&stepMs)[kSteps]) {
    if (!file_) return;
    double total = 0;
    for (double ms : stepMs) total += ms;
    // Milliseconds become whole microseconds: 16.7 is written as 16700. Columns are rounded
    // separately and may not add up exactly.
    std::fprintf(file_, "frame\t%lld\t%.0f", static_cast<long long>(frame), total * 1000);
    for (double ms : stepMs) std::fprintf(file_, "\t%.0f", ms * 1000);
    std::fputc('\n', file_);
}

void FrameLog::Event(std::string_view kind, std::string_view what, double ms) {
    if (!file_) return;
    // A string_view need not end in a null, so its length is passed along.
    std::fprintf(file_, "%.*s\t%.*s\t%.3f\n", int(kind.size()), kind.data(), int(what.size()), what.data(), ms);
}

void FrameLog::Event(std::string_view kind, std::string_view what) {
    if (!file_) return;
    std::fprintf(file_, "%.*s\t%.*s\n", int(kind.size()), kind.data(), int(what.size()), what.data());
}

}  // namespace gq
