#include "ParsedFiles.hpp"

#include <algorithm>
#include <fstream>
#include <functional>
#include <system_error>

#include <nlohmann/json.hpp>

namespace gq {
namespace {
constexpr int kMaxNesting = 256;  // levels of objects and lists looked into for includes
}

ParsedFiles::~ParsedFiles() {
    for (auto& f : preparing_)
        if (f.valid()) f.wait();
    if (dropping_.valid()) dropping_.wait();
}

ParsedFiles::Entry ParsedFiles::Read(const std::string& file) {
    Entry e;
    e.file = file;
    std::error_code ec;
    e.size = std::filesystem::file_size(file, ec);
    if (!ec) e.changed = std::filesystem::last_write_time(file, ec);
    e.known = !ec;
    std::ifstream in(file);
    auto doc = std::make_shared<nlohmann::json>(nlohmann::json::parse(in, nullptr, false));
    if (in && !doc->is_discarded() && doc->is_object()) e.doc = std::move(doc);
    return e;
}

bool ParsedFiles::Fresh(const std::string& file) const {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.file == file; });
    if (it == entries_.end()) return false;
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) return false;
    std::filesystem::file_time_type changed = std::filesystem::last_write_time(file, ec);
    return !ec && it->size == size && it->changed == changed;
}

void ParsedFiles::Keep(Entry e) {
    std::vector<std::shared_ptr<const nlohmann::json>> gone;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->file == e.file) {
            gone.push_back(std::move(it->doc));
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    if (e.doc && e.known) {  // else nothing tells a later change by: not kept
        e.lastUse = ++uses_;
        entries_.push_back(std::move(e));
        std::uintmax_t bytes = 0;
        for (const Entry& k : entries_) bytes += k.size;
        while (entries_.size() > 1 && (entries_.size() > kKept || bytes > kKeptBytes)) {
            auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                           [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
            bytes -= oldest->size;
            gone.push_back(std::move(oldest->doc));
            entries_.erase(oldest);
        }
    }
    Drop(std::move(gone));
}

void ParsedFiles::Drop(std::vector<std::shared_ptr<const nlohmann::json>> docs) {
    // Only the documents nobody else holds are taken apart here.
    docs.erase(std::remove_if(docs.begin(), docs.end(), [](const auto& d) { return !d || d.use_count() > 1; }), docs.end());
    if (docs.empty()) return;
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
    // A theme's parsed picture is some hundred thousand nodes, and freeing them takes a few
    // milliseconds: on a thread of its own, not in the load that let it go.
    if (dropping_.valid()) dropping_.wait();
    try {
        dropping_ = std::async(std::launch::async, [docs = std::move(docs)]() mutable { docs.clear(); });
    } catch (const std::system_error&) {
        // No thread to spare: they go here, as the lambda that held them does.
    }
#endif
}

void ParsedFiles::TakePrepared() {
    std::vector<std::future<std::vector<Entry>>> done = std::move(preparing_);
    preparing_.clear();
    for (auto& f : done)
        for (Entry& e : f.get()) Keep(std::move(e));
}

std::shared_ptr<const nlohmann::json> ParsedFiles::Get(const std::string& file) {
    if (!preparing_.empty()) TakePrepared();
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.file == file; });
    if (it != entries_.end() && Fresh(file)) {
        it->lastUse = ++uses_;
        return it->doc;
    }
    Entry e = Read(file);
    std::shared_ptr<const nlohmann::json> doc = e.doc;
    Keep(std::move(e));
    return doc;
}

void ParsedFiles::Prepare(const std::string& file, const std::string& dir, int maxDepth) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    // A build without threads reads the files at the load, as before.
    (void)file, (void)dir, (void)maxDepth;
    return;
#endif
    if (!preparing_.empty()) TakePrepared();  // one preparation at a time
    // Files already kept and unchanged are not read again; the rest are read on the thread,
    // which only parses: the kept entries are touched here, on the caller's thread, alone.
    std::vector<std::pair<std::string, std::shared_ptr<const nlohmann::json>>> kept;
    for (const Entry& e : entries_)
        if (Fresh(e.file)) kept.push_back({e.file, e.doc});
    auto work = [file, dir, maxDepth, kept]() {
        std::vector<Entry> out;
        std::function<void(const std::string&, int)> read = [&](const std::string& f, int depth) {
            if (std::find_if(out.begin(), out.end(), [&](const Entry& e) { return e.file == f; }) != out.end()) return;
            std::shared_ptr<const nlohmann::json> doc;
            auto k = std::find_if(kept.begin(), kept.end(), [&](const auto& e) { return e.first == f; });
            if (k != kept.end()) {
                doc = k->second;  // a kept document is never changed, so it can be read here too
            } else {
                out.push_back(Read(f));
                doc = out.back().doc;
            }
            if (!doc || depth >= maxDepth) return;
            // Includes are object entries naming another file in the same folder, as the scene
            // loader takes them.
            std::function<void(const nlohmann::json&, int)> walk = [&](const nlohmann::json& j, int nesting) {
                if (nesting > kMaxNesting) return;  // deeper than any scene the loader builds
                if (j.is_object()) {
                    if (auto inc = j.find("include"); inc != j.end() && inc->is_string()) {
                        const std::string& rel = inc->get_ref<const std::string&>();
                        if (!rel.empty() && rel.front() != '/' && rel.find("..") == std::string::npos)
                            read(dir + "/" + rel, depth + 1);
                        return;
                    }
                    for (const auto& [key, value] : j.items())
                        if (value.is_structured()) walk(value, nesting + 1);
                } else if (j.is_array()) {
                    for (const auto& v : j) walk(v, nesting + 1);
                }
            };
            walk(*doc, 0);
        };
        read(file, 0);
        return out;
    };
    try {
        preparing_.push_back(std::async(std::launch::async, std::move(work)));
    } catch (const std::exception&) {
        // No thread to read them on: the load reads them.
    }
}

}  // namespace gq
