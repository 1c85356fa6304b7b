#pragma once
// Parsed scene files kept between loads. Each level of a theme loads the same scene files
// again, and parsing a theme's picture is most of what a load does; an entry is used only
// while its file's size and time of change are what they were when it was read.
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace gq {

class ParsedFiles {
public:
    ParsedFiles() = default;
    ~ParsedFiles();  // waits for files still being read or freed
    ParsedFiles(const ParsedFiles&) = delete;
    ParsedFiles& operator=(const ParsedFiles&) = delete;

    // The file's JSON object, or nullptr when it cannot be read or holds no JSON object.
    std::shared_ptr<const nlohmann::json> Get(const std::string& file);
    // Starts reading a scene file and the files it includes (names relative to `dir`, at most
    // `maxDepth` deep) on a thread of their own, for a load that is coming: the next Get takes
    // what they gave. Where no thread can be started nothing happens, and Get reads as usual.
    void Prepare(const std::string& file, const std::string& dir, int maxDepth);
    // Files are kept while their text adds up to at most kKeptBytes (parsed, a file takes
    // about three times its size), and at most kKept of them; the least recently used goes
    // first, the file just kept always stays. A play scene and all it includes (its picture,
    // the shared interface pieces) fit, so the levels of a theme find them; the parsed
    // pictures of themes left behind do not pile up.
    static constexpr std::size_t kKept = 16;
    static constexpr std::uintmax_t kKeptBytes = std::uintmax_t(1) << 20;
    // Files kept now (tests).
    std::size_t Kept() const { return entries_.size(); }

private:
    struct Entry {
        std::string file;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type changed;
        std::shared_ptr<const nlohmann::json> doc;  // null: not readable, or no JSON object
        bool known = false;                         // size and time could be read
        std::uint64_t lastUse = 0;
    };
    static Entry Read(const std::string& file);
    bool Fresh(const std::string& file) const;
    void Keep(Entry e);
    void TakePrepared();
    // Lets go of documents no longer kept (those held elsewhere stay with their holders).
    void Drop(std::vector<std::shared_ptr<const nlohmann::json>> docs);
    std::vector<Entry> entries_;
    std::vector<std::future<std::vector<Entry>>> preparing_;
    std::uint64_t uses_ = 0;
    std::future<void> dropping_;  // documents let go of, being freed
};

}  // namespace gq
