#include "ParsedFiles.hpp"

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

namespace gq {

std::shared_ptr<const nlohmann::json> ParsedFiles::Get(const std::string& file) {
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(file, ec);
    std::filesystem::file_time_type changed = ec ? std::filesystem::file_time_type{} : std::filesystem::last_write_time(file, ec);
    bool known = !ec;
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.file == file; });
    if (it != entries_.end()) {
        if (known && it->size == size && it->changed == changed) {
            it->lastUse = ++uses_;
            return it->doc;
        }
        entries_.erase(it);
    }
    std::ifstream in(file);
    auto doc = std::make_shared<nlohmann::json>(nlohmann::json::parse(in, nullptr, false));
    if (!in || doc->is_discarded() || !doc->is_object()) return nullptr;
    if (!known) return doc;  // nothing to tell a later change by: not kept
    if (entries_.size() >= kKept)
        entries_.erase(std::min_element(entries_.begin(), entries_.end(),
                                        [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; }));
    entries_.push_back({file, size, changed, doc, ++uses_});
    return doc;
}

}  // namespace gq
