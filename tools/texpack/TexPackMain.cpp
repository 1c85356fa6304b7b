// gq_texpack: writes a QOI copy next to every 8-bit RGBA PNG of a folder tree, for the game to
// load. QOI is lossless and decodes several times faster than PNG (a scene's pictures load in a
// fraction of the time); the PNGs stay, as the masters the other tools and checks read.
//
//   gq_texpack --dir build/assets/Textures
//
// A copy is written only when it is missing or older than its PNG, and checked by reading it
// back: a copy that does not give the PNG's pixels exactly is removed, and the game then reads
// the PNG. A PNG of another pixel format gets no copy (and loses a stale one), and a copy
// whose PNG is gone is removed.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The QOI format (qoiformat.org): 14-byte header, chunks, 8-byte end marker.
std::vector<std::uint8_t> EncodeQoi(const std::uint8_t* rgba, std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t(w) * h + 32);
    auto u32 = [&](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
    };
    out.insert(out.end(), {'q', 'o', 'i', 'f'});
    u32(w);
    u32(h);
    out.push_back(4);  // channels: RGBA
    out.push_back(0);  // sRGB with linear alpha
    struct Px {
        std::uint8_t r = 0, g = 0, b = 0, a = 0;
        bool operator==(const Px& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    };
    Px index[64];
    Px prev{0, 0, 0, 255};
    int run = 0;
    const std::size_t n = std::size_t(w) * h;
    for (std::size_t i = 0; i < n; ++i) {
        Px px{rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]};
        if (px == prev) {
            ++run;
            if (run == 62 || i + 1 == n) {
                out.push_back(std::uint8_t(0xC0 | (run - 1)));
                run = 0;
            }
            continue;
        }
        if (run > 0) {
            out.push_back(std::uint8_t(0xC0 | (run - 1)));
            run = 0;
        }
        int hash = (px.r * 3 + px.g * 5 + px.b * 7 + px.a * 11) % 64;
        if (index[hash] == px) {
            out.push_back(std::uint8_t(hash));
        } else {
            index[hash] = px;
            if (px.a == prev.a) {
                int vr = std::int8_t(px.r - prev.r), vg = std::int8_t(px.g - prev.g), vb = std::int8_t(px.b - prev.b);
                int vgr = vr - vg, vgb = vb - vg;
                if (vr >= -2 && vr <= 1 && vg >= -2 && vg <= 1 && vb >= -2 && vb <= 1) {
                    out.push_back(std::uint8_t(0x40 | (vr + 2) << 4 | (vg + 2) << 2 | (vb + 2)));
                } else if (vgr >= -8 && vgr <= 7 && vg >= -32 && vg <= 31 && vgb >= -8 && vgb <= 7) {
                    out.push_back(std::uint8_t(0x80 | (vg + 32)));
                    out.push_back(std::uint8_t((vgr + 8) << 4 | (vgb + 8)));
                } else {
                    out.insert(out.end(), {0xFE, px.r, px.g, px.b});
                }
            } else {
                out.insert(out.end(), {0xFF, px.r, px.g, px.b, px.a});
            }
        }
        prev = px;
    }
    out.insert(out.end(), {0, 0, 0, 0, 0, 0, 0, 1});
    return out;
}

// The surface's pixels as tightly packed RGBA rows.
std::vector<std::uint8_t> Rows(const SDL_Surface* s) {
    std::vector<std::uint8_t> px(std::size_t(s->w) * std::size_t(s->h) * 4);
    for (int y = 0; y < s->h; ++y)
        std::memcpy(px.data() + std::size_t(y) * std::size_t(s->w) * 4,
                    static_cast<const std::uint8_t*>(s->pixels) + std::size_t(y) * std::size_t(s->pitch),
                    std::size_t(s->w) * 4);
    return px;
}

enum class Result { Written, Fresh, Skipped, Failed };

Result Pack(const fs::path& png) {
    fs::path qoi = fs::path(png).replace_extension(".qoi");
    std::error_code ec;
    if (fs::exists(qoi, ec) && fs::last_write_time(qoi, ec) >= fs::last_write_time(png, ec)) return Result::Fresh;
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
    std::vector<std::uint8_t> px = Rows(s);
    std::uint32_t w = std::uint32_t(s->w), h = std::uint32_t(s->h);
    SDL_FreeSurface(s);
    std::vector<std::uint8_t> bytes = EncodeQoi(px.data(), w, h);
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
    bool same = back && back->format->format == SDL_PIXELFORMAT_RGBA32 && std::uint32_t(back->w) == w &&
                std::uint32_t(back->h) == h && Rows(back) == px;
    if (back) SDL_FreeSurface(back);
    if (!same) {
        std::fprintf(stderr, "gq_texpack: the copy of %s does not read back the same; left out\n", png.string().c_str());
        fs::remove(tmp, ec);
        return Result::Failed;
    }
    fs::rename(tmp, qoi, ec);
    return ec ? Result::Failed : Result::Written;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--dir") dir = argv[i + 1];
    if (dir.empty()) {
        std::fprintf(stderr, "usage: gq_texpack --dir FOLDER\n");
        return 2;
    }
    IMG_Init(IMG_INIT_PNG);
    int written = 0, fresh = 0, skipped = 0, failed = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file() && it->path().extension() == ".qoi" &&
            !fs::exists(fs::path(it->path()).replace_extension(".png"), ec)) {
            fs::remove(it->path(), ec);  // its PNG is gone: the copy must not outlive it
            continue;
        }
        if (!it->is_regular_file() || it->path().extension() != ".png") continue;
        switch (Pack(it->path())) {
            case Result::Written: ++written; break;
            case Result::Fresh: ++fresh; break;
            case Result::Skipped: ++skipped; break;
            case Result::Failed: ++failed; break;
        }
    }
    IMG_Quit();
    if (ec) {
        std::fprintf(stderr, "gq_texpack: cannot walk %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    std::printf("gq_texpack: %d written, %d up to date, %d left as PNG, %d failed\n", written, fresh, skipped, failed);
    return failed ? 1 : 0;
}
