// gq_texpack: writes a QOI copy next to every 8-bit RGBA PNG of a folder tree, for the game to
// load. QOI is lossless and decodes several times faster than PNG (a scene's pictures load in a
// fraction of the time); the PNGs stay, as the masters the other tools and checks read.
//
//   gq_texpack --dir build/assets/Textures [--scenes build/assets/scenes --fit props,items,scenery]
//
// With --scenes, the pictures of the --fit folders that the scene files place only as world
// sprites (not in the interface, not on objects that grow or come from templates) get copies
// no larger than they are ever drawn on the screen, at the camera's closest zoom (with a
// margin, so that they look the same): pixels past that are never seen, yet take memory in
// every scene that shows the picture. Such a copy is made by averaging the PNG's pixels over each pixel of the copy.
// qoi_sizes.json in --dir names those copies with the picture's own size, which the game lays
// the picture out at, whatever size its copy is stored at.
//
// Copies of half a million pixels or more come in strips of rows that the game's workers decode
// side by side (platform/QoiStrips.hpp); they stay plain QOI pictures to any other reader.
//
// A copy is written only when it is missing, older than its PNG or not of the size wanted, and
// checked by reading it back: a copy that does not give the pixels it was made of exactly is
// removed, and the game then reads the PNG. A PNG of another pixel format gets no copy (and
// loses a stale one), and a copy whose PNG is gone is removed.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/QoiStrips.hpp"

namespace fs = std::filesystem;

namespace {

// The surface's pixels as tightly packed RGBA rows.
std::vector<std::uint8_t> Rows(const SDL_Surface* s) {
    std::vector<std::uint8_t> px(std::size_t(s->w) * std::size_t(s->h) * 4);
    for (int y = 0; y < s->h; ++y)
        std::memcpy(px.data() + std::size_t(y) * std::size_t(s->w) * 4,
                    static_cast<const std::uint8_t*>(s->pixels) + std::size_t(y) * std::size_t(s->pitch),
                    std::size_t(s->w) * 4);
    return px;
}

// ---- Where the scene files place the pictures ------------------------------------------------

using nlohmann::json;

// The game's frame is 1920 pixels high; a camera of orthographic size s shows 2 s world units of
// it, so at the closest zoom one world unit takes 1920 / (2 s) pixels.
constexpr double kFrameHeight = 1920;
// Defaults of the components' fields, as the game has them.
constexpr double kPixelsPerUnit = 100, kOrthographicSize = 10, kZoomOutMin = 6;
constexpr int kMaxIncludeDepth = 16;
// A copy keeps this many of its pixels for each screen pixel the picture covers at most. The
// game draws sprites filtered, at any fraction of a pixel: a copy of just the drawn size would
// come out a little softer than the PNG drawn there; with half as much again it looks the same.
constexpr double kSharpness = 1.5;

struct Placements {
    // Resource path -> the most world units one pixel of the picture covers in any placement.
    std::map<std::string, double> unitsPerPixel;
    // Resource paths named anywhere else (interface images, templates, objects that grow,
    // other fields): drawn at sizes the files do not tell.
    std::set<std::string> elsewhere;
    double closestOrthographicSize = 0;  // 0: no camera
};

class SceneReader {
public:
    explicit SceneReader(fs::path dir) : dir_(std::move(dir)) {}

    // Follows every scene of scenes.json, with the files it includes; false when a file
    // cannot be read (then nothing is made smaller).
    bool Read(Placements& out) {
        json list = Load("scenes.json");
        if (!list.is_object() || !list.contains("scenes") || !list["scenes"].is_array()) return false;
        for (const json& name : list["scenes"]) {
            if (!name.is_string()) continue;
            json scene = Load(name.get<std::string>());
            if (!scene.is_object()) return false;
            if (scene.contains("templates")) Strings(scene["templates"]);  // placed by code
            Objects(scene.value("objects", json::array()), {}, 0);
        }
        out = std::move(out_);
        return ok_;
    }

private:
    struct Frame {
        double sx = 1, sy = 1;  // scale from the scene root, sizes only
        bool known = true;      // drawn at the size the files give (not in the interface, not growing)
    };

    json Load(const std::string& rel) {
        std::ifstream in(dir_ / rel);
        json j = json::parse(in, nullptr, false);
        if (!in || j.is_discarded()) {
            std::fprintf(stderr, "gq_texpack: cannot read the scene file %s\n", (dir_ / rel).string().c_str());
            ok_ = false;
            return json::object();
        }
        return j;
    }

    void Objects(const json& list, const Frame& f, int depth) {
        if (!list.is_array()) return;
        for (const json& o : list) {
            if (!o.is_object()) continue;
            if (o.contains("include") && o["include"].is_string()) {
                if (depth < kMaxIncludeDepth) Objects(Load(o["include"].get<std::string>()).value("objects", json::array()), f, depth + 1);
                continue;
            }
            Object(o, f, depth);
        }
    }

    void Object(const json& o, Frame f, int depth) {
        if (o.contains("scale") && o["scale"].is_array() && o["scale"].size() >= 2 && o["scale"][0].is_number() &&
            o["scale"][1].is_number()) {
            f.sx *= std::fabs(o["scale"][0].get<double>());
            f.sy *= std::fabs(o["scale"][1].get<double>());
        }
        const json components = o.value("components", json::array());
        for (const json& c : components) {
            std::string type = c.is_object() ? c.value("type", "") : "";
            if (type == "Canvas" || type == "ScaleItem") f.known = false;
            if (type == "Camera") Closest(c, "orthographicSize", kOrthographicSize);
            if (type == "PanZoom") Closest(c, "zoomOutMin", kZoomOutMin);
        }
        for (const json& c : components) Component(c, f);
        Objects(o.value("children", json::array()), f, depth);
    }

    void Closest(const json& c, const char* field, double otherwise) {
        double s = c.contains(field) && c[field].is_number() ? c[field].get<double>() : otherwise;
        if (s > 0 && (out_.closestOrthographicSize == 0 || s < out_.closestOrthographicSize)) out_.closestOrthographicSize = s;
    }

    void Component(const json& c, const Frame& f) {
        if (!c.is_object()) return;
        bool sprite = c.value("type", "") == "SpriteRenderer" && f.known;
        for (auto it = c.begin(); it != c.end(); ++it) {
            if (sprite && it.key() == "sprite" && it->is_string()) {
                double ppu = c.contains("pixelsPerUnit") && c["pixelsPerUnit"].is_number() ? c["pixelsPerUnit"].get<double>()
                                                                                         : kPixelsPerUnit;
                if (!(ppu > 0)) {
                    out_.elsewhere.insert(it->get<std::string>());
                    continue;
                }
                double& most = out_.unitsPerPixel[it->get<std::string>()];
                most = std::max(most, std::max(f.sx, f.sy) / ppu);
            } else {
                Strings(*it);
            }
        }
    }

    void Strings(const json& v) {
        if (v.is_string()) {
            if (v.get<std::string>().rfind("Textures/", 0) == 0) out_.elsewhere.insert(v.get<std::string>());
        } else if (v.is_array() || v.is_object()) {
            for (const json& e : v) Strings(e);
        }
    }

    fs::path dir_;
    Placements out_;
    bool ok_ = true;
};

// ---- Making the copies ----------------------------------------------------------------------

// The w x h picture at cw x ch: each pixel of the copy is the average of the picture's pixels
// under it, each weighted by the part of it that lies under, in premultiplied alpha so that
// clear pixels lend no colour to the edges.
std::vector<std::uint8_t> Shrink(const std::vector<std::uint8_t>& px, int w, int h, int cw, int ch) {
    // For each pixel of the copy along one axis: the picture's pixels under it and their weights.
    auto spans = [](int from, int to) {
        std::vector<std::vector<std::pair<int, double>>> out(static_cast<std::size_t>(to));
        double step = double(from) / to;
        for (int o = 0; o < to; ++o) {
            double lo = o * step, hi = std::min(double(from), (o + 1) * step);
            for (int i = int(lo); i < from && i < hi; ++i) {
                double part = std::min(hi, i + 1.0) - std::max(lo, double(i));
                if (part > 0) out[std::size_t(o)].push_back({i, part / step});
            }
        }
        return out;
    };
    std::vector<double> pre(std::size_t(w) * std::size_t(h) * 4);
    for (std::size_t i = 0; i < std::size_t(w) * std::size_t(h); ++i) {
        double a = px[i * 4 + 3] / 255.0;
        for (int k = 0; k < 3; ++k) pre[i * 4 + std::size_t(k)] = px[i * 4 + std::size_t(k)] * a;
        pre[i * 4 + 3] = px[i * 4 + 3];
    }
    auto across = spans(w, cw), down = spans(h, ch);
    std::vector<double> rows(std::size_t(cw) * std::size_t(h) * 4, 0.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < cw; ++x)
            for (const auto& [i, part] : across[std::size_t(x)])
                for (int k = 0; k < 4; ++k)
                    rows[(std::size_t(y) * std::size_t(cw) + std::size_t(x)) * 4 + std::size_t(k)] +=
                        part * pre[(std::size_t(y) * std::size_t(w) + std::size_t(i)) * 4 + std::size_t(k)];
    std::vector<std::uint8_t> out(std::size_t(cw) * std::size_t(ch) * 4);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            double sum[4] = {};
            for (const auto& [j, part] : down[std::size_t(y)])
                for (int k = 0; k < 4; ++k) sum[k] += part * rows[(std::size_t(j) * std::size_t(cw) + std::size_t(x)) * 4 + std::size_t(k)];
            std::uint8_t* o = &out[(std::size_t(y) * std::size_t(cw) + std::size_t(x)) * 4];
            long a = std::lround(std::clamp(sum[3], 0.0, 255.0));
            o[3] = std::uint8_t(a);
            for (int k = 0; k < 3; ++k)
                o[k] = a == 0 ? 0 : std::uint8_t(std::lround(std::clamp(sum[k] * 255.0 / sum[3], 0.0, 255.0)));
        }
    return out;
}

// The size of the QOI copy at `file` (0 x 0 when there is none).
std::pair<std::uint32_t, std::uint32_t> QoiSize(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char b[14] = {};
    if (!in.read(reinterpret_cast<char*>(b), sizeof b) || std::memcmp(b, "qoif", 4) != 0) return {0, 0};
    auto u32 = [&](int at) {
        return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
    };
    return {u32(4), u32(8)};
}

// Whether the QOI copy at `file` ends in the trailer of a picture in strips.
bool HasStrips(const fs::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in || in.tellg() < 4) return false;
    char tail[4] = {};
    in.seekg(-4, std::ios::end);
    return in.read(tail, 4) && std::memcmp(tail, "qstr", 4) == 0;
}

// Whether every strip of `bytes` decodes on its own to its rows of `px`.
bool StripsReadBack(const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& px) {
    gq::qoi::Strips strips = gq::qoi::FindStrips(bytes.data(), bytes.size());
    if (strips.Count() < 2) return false;
    std::vector<std::uint8_t> back(px.size());
    const int order[4] = {0, 1, 2, 3};
    for (std::size_t i = 0; i < strips.Count(); ++i)
        if (!gq::qoi::DecodeStrip(bytes.data(), strips, i, back.data(), std::size_t(strips.width) * 4, order)) return false;
    return back == px;
}

enum class Result { Written, Fresh, Skipped, Failed };

// The size a PNG's header gives (0 x 0 when it is none).
std::pair<std::uint32_t, std::uint32_t> PngSize(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char b[24] = {};
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!in.read(reinterpret_cast<char*>(b), sizeof b) || std::memcmp(b, kPng, 8) != 0 || std::memcmp(b + 12, "IHDR", 4) != 0)
        return {0, 0};
    auto u32 = [&](int at) {
        return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
    };
    return {u32(16), u32(20)};
}

// The copy of `png`, stored at most `fit` times its size (1 or more: whole). `size` is set to
// the picture's size, `stored` to its copy's.
Result Pack(const fs::path& png, double fit, std::pair<std::uint32_t, std::uint32_t>& size,
            std::pair<std::uint32_t, std::uint32_t>& stored) {
    fs::path qoi = fs::path(png).replace_extension(".qoi");
    std::error_code ec;
    auto storedFor = [fit](std::pair<std::uint32_t, std::uint32_t> whole) {
        if (!(fit < 1)) return whole;
        auto scaled = [fit](std::uint32_t v) { return std::max<std::uint32_t>(1, std::uint32_t(std::ceil(v * fit - 1e-9))); };
        return std::pair<std::uint32_t, std::uint32_t>{std::min(whole.first, scaled(whole.first)),
                                                       std::min(whole.second, scaled(whole.second))};
    };
    size = PngSize(png);
    stored = storedFor(size);
    if (size.first > 0 && fs::exists(qoi, ec) && fs::last_write_time(qoi, ec) >= fs::last_write_time(png, ec) &&
        QoiSize(qoi) == stored && HasStrips(qoi) == (gq::qoi::RowsPerStripFor(stored.first, stored.second) > 0))
        return Result::Fresh;
    fs::remove(qoi, ec);
    SDL_Surface* s = IMG_Load(png.string().c_str());
    if (!s) {
        std::fprintf(stderr, "gq_texpack: cannot read %s: %s\n", png.string().c_str(), IMG_GetError());
        return Result::Failed;
    }
    // Only what the game's textures keep as they are: 8-bit RGBA in byte order.
    if (s->format->format != SDL_PIXELFORMAT_RGBA32) {
        SDL_FreeSurface(s);
        return Result::Skipped;
    }
    std::uint32_t w = std::uint32_t(s->w), h = std::uint32_t(s->h);
    size = {w, h};
    stored = storedFor(size);
    std::vector<std::uint8_t> px = Rows(s);
    SDL_FreeSurface(s);
    if (stored != size) px = Shrink(px, int(w), int(h), int(stored.first), int(stored.second));
    // Large pictures in strips that several workers decode side by side.
    const std::uint32_t rowsPerStrip = gq::qoi::RowsPerStripFor(stored.first, stored.second);
    std::vector<std::uint8_t> bytes = gq::qoi::Encode(px.data(), stored.first, stored.second, rowsPerStrip);
    if (rowsPerStrip > 0 && !StripsReadBack(bytes, px)) {
        std::fprintf(stderr, "gq_texpack: the strips of %s do not read back the same; left out\n", png.string().c_str());
        return Result::Failed;
    }
    fs::path tmp = fs::path(qoi).concat(".tmp");
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "gq_texpack: cannot write %s\n", tmp.string().c_str());
            fs::remove(tmp, ec);
            return Result::Failed;
        }
    }
    // Read back through the game's own loader: the copy must give the very same pixels.
    SDL_Surface* back = IMG_Load(tmp.string().c_str());
    bool same = back && back->format->format == SDL_PIXELFORMAT_RGBA32 && std::uint32_t(back->w) == stored.first &&
                std::uint32_t(back->h) == stored.second && Rows(back) == px;
    if (back) SDL_FreeSurface(back);
    if (!same) {
        std::fprintf(stderr, "gq_texpack: the copy of %s does not read back the same; left out\n", png.string().c_str());
        fs::remove(tmp, ec);
        return Result::Failed;
    }
    fs::rename(tmp, qoi, ec);
    return ec ? Result::Failed : Result::Written;
}

std::set<std::string> Split(const std::string& list) {
    std::set<std::string> out;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.insert(item);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir, scenes, fitFolders;
    for (int i = 1; i + 1 < argc; ++i) {
        std::string a = argv[i];
        if (a == "--dir") dir = argv[i + 1];
        if (a == "--scenes") scenes = argv[i + 1];
        if (a == "--fit") fitFolders = argv[i + 1];
    }
    if (dir.empty()) {
        std::fprintf(stderr, "usage: gq_texpack --dir FOLDER [--scenes FOLDER --fit FOLDER,FOLDER...]\n");
        return 2;
    }
    Placements placed;
    std::set<std::string> fit = Split(fitFolders);
    if (!scenes.empty() && !fit.empty() && !SceneReader(scenes).Read(placed)) return 1;
    // Screen pixels of one world unit at the closest zoom.
    double closest = placed.closestOrthographicSize > 0 ? kFrameHeight / (2 * placed.closestOrthographicSize) : 0;
    const std::string prefix = fs::path(dir).filename().string();  // as resource paths begin

    IMG_Init(IMG_INIT_PNG);
    int written = 0, fresh = 0, skipped = 0, failed = 0;
    json sizes = json::object();
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file() && it->path().extension() == ".qoi" &&
            !fs::exists(fs::path(it->path()).replace_extension(".png"), ec)) {
            fs::remove(it->path(), ec);  // its PNG is gone: the copy must not outlive it
            continue;
        }
        if (!it->is_regular_file() || it->path().extension() != ".png") continue;
        std::string rel = fs::path(it->path()).replace_extension().lexically_relative(dir).generic_string();
        std::string resource = prefix + "/" + rel;
        double most = 1;  // screen pixels one pixel of the picture takes at most
        if (closest > 0 && fit.count(rel.substr(0, rel.find('/'))) && !placed.elsewhere.count(resource))
            if (auto p = placed.unitsPerPixel.find(resource); p != placed.unitsPerPixel.end()) most = p->second * closest * kSharpness;
        std::pair<std::uint32_t, std::uint32_t> size, stored;
        switch (Pack(it->path(), most, size, stored)) {
            case Result::Written: ++written; break;
            case Result::Fresh: ++fresh; break;
            case Result::Skipped: ++skipped; continue;
            case Result::Failed: ++failed; continue;
        }
        if (stored != size) sizes[rel] = {size.first, size.second};
    }
    IMG_Quit();
    if (ec) {
        std::fprintf(stderr, "gq_texpack: cannot walk %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    // The list of copies stored smaller than their pictures, rewritten only when it changes.
    fs::path list = fs::path(dir) / "qoi_sizes.json";
    std::string text = sizes.empty() ? "" : sizes.dump(1) + "\n";
    std::ifstream old(list);
    std::string before((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    old.close();
    if (text.empty()) {
        fs::remove(list, ec);
    } else if (text != before) {
        std::ofstream out(list, std::ios::trunc);
        out << text;
        if (!out) {
            std::fprintf(stderr, "gq_texpack: cannot write %s\n", list.string().c_str());
            return 1;
        }
    }
    std::printf("gq_texpack: %d written, %d up to date, %d left as PNG, %d failed; %zu stored smaller\n", written,
                fresh, skipped, failed, sizes.size());
    return failed ? 1 : 0;
}
