#pragma once
// Parsed scene files kept between loads. Each level of a theme loads the same scene files
// again, and parsing a theme's picture is most of what a load does; an entry is used only
// while its file's size and time of change are what they were when it was read.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace gq {

class ParsedFiles {
public:
    // The file's JSON object, or nullptr when it cannot be read or holds no JSON object.
    std::shared_ptr<const nlohmann::json> Get(const std::string& file);
    // Files kept, the least recently used goes first: a play scene and all it includes (its
    // picture, the shared interface pieces) fit several times over.
    static constexpr std::size_t kKept = 16;

private:
    struct Entry {
        std::string file;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type changed;
        std::shared_ptr<const nlohmann::json> doc;
        std::uint64_t lastUse = 0;
    };
    std::vector<Entry> entries_;
    std::uint64_t uses_ = 0;
};

}  // namespace gq
