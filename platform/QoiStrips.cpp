/*
 * Writes and reads QOI pictures cut into strips of whole rows, each decodable without the ones
 * before it. Encode produces one QOI stream that starts afresh at every strip and, when there are
 * several, appends a trailer with their offsets. FindStrips checks that trailer and returns the
 * layout, which DecodeStrip needs to fill one strip's rows in the full picture's buffer. Strips
 * share no state while decoding and write to different rows, so they can be decoded in any order.
 */
#include "QoiStrips.hpp"

#include <algorithm>
#include <cstring>

namespace gq::qoi {
namespace {

struct Px {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Px& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// Encoder and decoder must compute the same slot, as an index chunk stores nothing else. Opaque
// black gives 255 * 11 = 2805, and 2805 % 64 = 53.
int Hash(const Px& p) { return (p.r * 3 + p.g * 5 + p.b * 7 + p.a * 11) % 64; }

std::uint32_t BigEndian(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

constexpr std::uint8_t kEndMarker[8] = {0, 0, 0, 0, 0, 0, 0, 1};
constexpr std::size_t kHeaderBytes = 14;
constexpr char kTrailerMagic[4] = {'q', 's', 't', 'r'};
// Pixels a picture may have (SDL refuses surfaces past 2 GiB).
constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 28;
constexpr std::uint32_t kPixelsPerStrip = 1u << 18;

}  // namespace

std::uint32_t RowsPerStripFor(std::uint32_t width, std::uint32_t height) {
    // Pictures under two strips' worth of pixels (524288) get 0, meaning no strips. A 1080 x 1920
    // picture gets 243 rows per strip, hence 8 strips, the last with 219 rows.
    if (width == 0 || std::uint64_t(width) * height < 2 * std::uint64_t(kPixelsPerStrip)) return 0;
    std::uint32_t rows = (kPixelsPerStrip + width - 1) / width;
    return rows < height ? rows : 0;
}

std::vector<std::uint8_t> Encode(const std::uint8_t* rgba, std::uint32_t w, std::uint32_t h, std::uint32_t rowsPerStrip) {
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
    const bool strips = w > 0 && rowsPerStrip > 0 && h > rowsPerStrip;
    const std::size_t rowsPixels = std::size_t(w) * (strips ? rowsPerStrip : 1);
    auto stripStart = [&](std::size_t i) { return strips && i > 0 && i % rowsPixels == 0; };
    std::vector<std::uint32_t> starts{std::uint32_t(kHeaderBytes)};
    Px index[64];
    // Entries a decoder starting here holds as well: a fresh decoder's are all zero, so at the
    // picture's start every entry counts; at a strip's start none does.
    bool known[64];
    std::fill(known, known + 64, true);
    Px prev{0, 0, 0, 255};
    int run = 0;
    auto endRun = [&] {
        if (run == 0) return;
        // Stores the length less one, so 62 becomes 0xFD. Lengths of 63 and 64 would collide with
        // 0xFE and 0xFF, the tags of full pixels, hence the limit of 62.
        out.push_back(std::uint8_t(0xC0 | (run - 1)));
        run = 0;
    };
    const std::size_t n = std::size_t(w) * h;
    for (std::size_t i = 0; i < n; ++i) {
        Px px{rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]};
        if (stripStart(i)) {
            endRun();
            starts.push_back(std::uint32_t(out.size()));
            // The old index entries stay, but must not be referred to: a decoder beginning at this
            // strip has zeros there, while one reading straight through has the earlier colours.
            std::fill(known, known + 64, false);
            // Written in full even when the pixel equals the previous one, since a decoder
            // beginning here knows no previous pixel.
            out.insert(out.end(), {0xFF, px.r, px.g, px.b, px.a});
            index[Hash(px)] = px;
            known[Hash(px)] = true;
            prev = px;
            continue;
        }
        if (px == prev) {
            ++run;
            // A run must not cross into the next strip, whose recorded offset is the output size
            // at that moment; at the last pixel nothing later would write it out.
            if (run == 62 || i + 1 == n || stripStart(i + 1)) endRun();
            continue;
        }
        endRun();
        int hash = Hash(px);
        if (known[hash] && index[hash] == px) {
            out.push_back(std::uint8_t(hash));
        } else {
            index[hash] = px;
            known[hash] = true;
            if (px.a == prev.a) {
                // Differences wrap modulo 256: going from 255 to 0 counts as +1, which the decoder
                // undoes with the same wrapping in 8 bits.
                int vr = std::int8_t(px.r - prev.r), vg = std::int8_t(px.g - prev.g), vb = std::int8_t(px.b - prev.b);
                int vgr = vr - vg, vgb = vb - vg;
                if (vr >= -2 && vr <= 1 && vg >= -2 && vg <= 1 && vb >= -2 && vb <= 1) {
                    // Differences of 1, 0 and -1 are stored as 3, 2 and 1, giving the byte 0x79.
                    out.push_back(std::uint8_t(0x40 | (vr + 2) << 4 | (vg + 2) << 2 | (vb + 2)));
                } else if (vgr >= -8 && vgr <= 7 && vg >= -32 && vg <= 31 && vgb >= -8 && vgb <= 7) {
                    // Green's difference is stored whole, red's and blue's relative to it: 12, 10
                    // and 9 give 2 and -1 beside green's 10, so the bytes are 0xAA and 0xA7.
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
    out.insert(out.end(), std::begin(kEndMarker), std::end(kEndMarker));
    if (strips) {
        // Offsets come first and the fixed 12 bytes last, so that FindStrips can work backwards
        // from the end of the data.
        for (std::uint32_t s : starts) u32(s);
        u32(rowsPerStrip);
        u32(std::uint32_t(starts.size()));
        out.insert(out.end(), std::begin(kTrailerMagic), std::end(kTrailerMagic));
    }
    return out;
}

Strips FindStrips(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kTail = 12;  // rows per strip, strips, magic
    // The smallest size allowed is 38 bytes, room for one offset included, which keeps the
    // subtractions below from wrapping.
    if (!data || size < kHeaderBytes + sizeof kEndMarker + kTail + 4 ||
        std::memcmp(data + size - 4, kTrailerMagic, 4) != 0 || std::memcmp(data, "qoif", 4) != 0)
        return {};
    const std::uint32_t count = BigEndian(data + size - 8), rows = BigEndian(data + size - 12);
    const std::size_t room = size - kHeaderBytes - sizeof kEndMarker - kTail;
    // Bounding the count by the room left keeps the trailer from reaching back into the header.
    // With 3 strips in 1000 bytes, the offsets start at 976 and the chunks end at 968.
    if (count == 0 || count > room / 4) return {};
    const std::size_t trailerStart = size - kTail - std::size_t(count) * 4;
    const std::size_t chunksEnd = trailerStart - sizeof kEndMarker;
    if (std::memcmp(data + chunksEnd, kEndMarker, sizeof kEndMarker) != 0) return {};
    Strips s;
    s.width = BigEndian(data + 4);
    s.height = BigEndian(data + 8);
    s.rowsPerStrip = rows;
    // The count must be the height divided by the rows, rounded up, as the last strip may be
    // shorter; the 64-bit sum cannot wrap.
    if (s.width == 0 || s.height == 0 || std::uint64_t(s.width) * s.height > kMaxPixels || rows == 0 ||
        (std::uint64_t(s.height) + rows - 1) / rows != count)
        return {};
    s.starts.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        s.starts[i] = BigEndian(data + trailerStart + 4 * i);
        // In order, each with a chunk at least, the first right after the header.
        bool fits = i == 0 ? s.starts[0] == kHeaderBytes : s.starts[i] > s.starts[i - 1];
        if (!fits || s.starts[i] >= chunksEnd) return {};
    }
    s.chunksEnd = chunksEnd;
    return s;
}

bool DecodeStrip(const std::uint8_t* data, const Strips& strips, std::size_t i, std::uint8_t* pixels,
                 std::size_t pitch, const int order[4]) {
    if (i >= strips.Count()) return false;
    const bool last = i + 1 == strips.Count();
    std::size_t p = strips.starts[i];
    const std::size_t end = last ? strips.chunksEnd : strips.starts[i + 1];
    // A strip after the first begins afresh: with a full pixel, on nothing before it.
    if (i > 0 && data[p] != 0xFF) return false;
    const std::size_t firstRow = i * std::size_t(strips.rowsPerStrip);
    if (firstRow >= strips.height) return false;
    const std::size_t rows = std::min<std::size_t>(strips.rowsPerStrip, strips.height - firstRow);
    Px index[64];
    Px px{0, 0, 0, 255};
    int run = 0;
    for (std::size_t y = 0; y < rows; ++y) {
        std::uint8_t* row = pixels + (firstRow + y) * pitch;
        for (std::uint32_t x = 0; x < strips.width; ++x, row += 4) {
            if (run > 0) {
                --run;
            } else {
                // Every read stays within this strip's own chunks. Running out returns false with
                // the pixels decoded so far already written.
                if (p >= end) return false;
                const std::uint8_t b1 = data[p++];
                // The full-pixel tags also have both top bits set, so they are tested before the
                // run case at the end of this chain.
                if (b1 == 0xFE) {
                    if (end - p < 3) return false;
                    px.r = data[p], px.g = data[p + 1], px.b = data[p + 2];
                    p += 3;
                } else if (b1 == 0xFF) {
                    if (end - p < 4) return false;
                    px.r = data[p], px.g = data[p + 1], px.b = data[p + 2], px.a = data[p + 3];
                    p += 4;
                } else if ((b1 & 0xC0) == 0x00) {
                    px = index[b1];
                } else if ((b1 & 0xC0) == 0x40) {
                    px.r = std::uint8_t(px.r + ((b1 >> 4) & 3) - 2);
                    px.g = std::uint8_t(px.g + ((b1 >> 2) & 3) - 2);
                    px.b = std::uint8_t(px.b + (b1 & 3) - 2);
                } else if ((b1 & 0xC0) == 0x80) {
                    if (p >= end) return false;
                    const std::uint8_t b2 = data[p++];
                    const int vg = (b1 & 0x3F) - 32;
                    // Reverses the encoder's example: 0xAA gives green +10, and the high half of
                    // 0xA7 gives red 10 - 8 + 10 = +12.
                    px.r = std::uint8_t(px.r + vg - 8 + ((b2 >> 4) & 0x0F));
                    px.g = std::uint8_t(px.g + vg);
                    px.b = std::uint8_t(px.b + vg - 8 + (b2 & 0x0F));
                } else {
                    // This pixel is the first of the run, so the stored length less one is just
                    // what remains: 0xC4 covers five pixels, four of them still to come.
                    run = b1 & 0x3F;
                }
                index[Hash(px)] = px;
            }
            // order holds the byte position of red, green, blue and alpha in an output pixel; {2,
            // 1, 0, 3} writes blue first.
            row[order[0]] = px.r;
            row[order[1]] = px.g;
            row[order[2]] = px.b;
            row[order[3]] = px.a;
        }
    }
    // The next strip's chunks begin where this one's end, as they would for a reader going on.
    return last || (run == 0 && p == end);
}

}  // namespace gq::qoi
