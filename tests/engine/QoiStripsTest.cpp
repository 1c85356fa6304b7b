// Pictures stored in strips: any QOI reader still decodes them whole, each strip decodes on its
// own to the same rows, and a trailer or strip that does not fit its picture is refused.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/QoiStrips.hpp"

namespace gq {
namespace {

// Pixels that use every kind of chunk: runs, small and large changes, see-through and fully
// clear pixels (all zero: a fresh decoder's colour table holds those), and colours that come
// back from rows far above, in other strips.
std::vector<std::uint8_t> Pixels(std::uint32_t w, std::uint32_t h, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    const std::uint8_t palette[4][4] = {{0, 0, 0, 0}, {200, 40, 40, 255}, {10, 250, 10, 128}, {255, 255, 255, 255}};
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
        std::uint8_t* p = &px[i * 4];
        switch (rng() % 5) {
        case 0:  // the pixel before again: runs
            if (i > 0) std::memcpy(p, p - 4, 4);
            break;
        case 1:  // a colour of the palette
            std::memcpy(p, palette[rng() % 4], 4);
            break;
        case 2:  // a small step from the pixel before
            for (int c = 0; c < 3; ++c) p[c] = std::uint8_t((i > 0 ? p[c - 4] : 0) + int(rng() % 3) - 1);
            p[3] = i > 0 ? p[-1] : 255;
            break;
        default:
            for (int c = 0; c < 4; ++c) p[c] = std::uint8_t(rng());
        }
    }
    return px;
}

std::vector<std::uint8_t> DecodedWhole(const std::vector<std::uint8_t>& file) {
    SDL_RWops* rw = SDL_RWFromConstMem(file.data(), int(file.size()));
    SDL_Surface* s = rw ? IMG_LoadQOI_RW(rw) : nullptr;
    if (rw) SDL_RWclose(rw);
    std::vector<std::uint8_t> out;
    if (!s) return out;
    EXPECT_EQ(s->format->format, Uint32(SDL_PIXELFORMAT_RGBA32));
    for (int y = 0; y < s->h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(s->pixels) + std::size_t(y) * std::size_t(s->pitch);
        out.insert(out.end(), row, row + std::size_t(s->w) * 4);
    }
    SDL_FreeSurface(s);
    return out;
}

const int kRgba[4] = {0, 1, 2, 3};

TEST(QoiStripsTest, EachStripDecodesAloneToTheRowsTheWholePictureHas) {
    struct Case {
        std::uint32_t w, h, rowsPerStrip;
    } cases[] = {
        {37, 50, 10},  // strips of equal rows
        {37, 53, 10},  // the last one shorter
        {64, 9, 1},    // a row each
        {1, 40, 7},    // one pixel wide
        {300, 20, 19}, // two strips, the second a row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " in strips of " + std::to_string(c.rowsPerStrip));
        const std::vector<std::uint8_t> px = Pixels(c.w, c.h, c.w * 31 + c.h);
        const std::vector<std::uint8_t> file = qoi::Encode(px.data(), c.w, c.h, c.rowsPerStrip);
        EXPECT_EQ(DecodedWhole(file), px);  // a plain QOI reader, trailer and all
        qoi::Strips strips = qoi::FindStrips(file.data(), file.size());
        ASSERT_EQ(strips.Count(), (c.h + c.rowsPerStrip - 1) / c.rowsPerStrip);
        // Last strip first: none leans on another having been decoded.
        std::vector<std::uint8_t> back(px.size(), 0xAB);
        for (std::size_t i = strips.Count(); i-- > 0;)
            EXPECT_TRUE(qoi::DecodeStrip(file.data(), strips, i, back.data(), std::size_t(c.w) * 4, kRgba)) << i;
        EXPECT_EQ(back, px);
    }
    // Without strips: a plain QOI file, with no trailer.
    const std::vector<std::uint8_t> px = Pixels(20, 20, 7);
    const std::vector<std::uint8_t> plain = qoi::Encode(px.data(), 20, 20);
    EXPECT_EQ(DecodedWhole(plain), px);
    EXPECT_EQ(qoi::FindStrips(plain.data(), plain.size()).Count(), 0u);
}

TEST(QoiStripsTest, ChannelsGoWhereTheOrderSays) {
    const std::vector<std::uint8_t> px = Pixels(16, 12, 3);
    const std::vector<std::uint8_t> file = qoi::Encode(px.data(), 16, 12, 4);
    qoi::Strips strips = qoi::FindStrips(file.data(), file.size());
    ASSERT_EQ(strips.Count(), 3u);
    const int bgra[4] = {2, 1, 0, 3};
    std::vector<std::uint8_t> back(px.size());
    for (std::size_t i = 0; i < strips.Count(); ++i)
        ASSERT_TRUE(qoi::DecodeStrip(file.data(), strips, i, back.data(), 16 * 4, bgra));
    for (std::size_t i = 0; i < px.size(); i += 4) {
        EXPECT_EQ(back[i], px[i + 2]);
        EXPECT_EQ(back[i + 2], px[i]);
        EXPECT_EQ(back[i + 3], px[i + 3]);
    }
}

TEST(QoiStripsTest, TrailersAndStripsThatDoNotFitThePictureAreRefused) {
    const std::uint32_t w = 23, h = 30, rows = 10;
    const std::vector<std::uint8_t> px = Pixels(w, h, 11);
    const std::vector<std::uint8_t> good = qoi::Encode(px.data(), w, h, rows);
    ASSERT_EQ(qoi::FindStrips(good.data(), good.size()).Count(), 3u);
    const std::size_t n = good.size();
    auto setU32 = [](std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) f[at + std::size_t(k)] = std::uint8_t(v >> (24 - 8 * k));
    };
    // Trailer: starts (3 x 4 bytes), rows per strip, count, magic.
    const std::size_t starts = n - 12 - 12;
    struct Case {
        const char* what;
        void (*spoil)(std::vector<std::uint8_t>&, std::size_t, std::size_t);
    } cases[] = {
        {"no magic", [](std::vector<std::uint8_t>& f, std::size_t n, std::size_t) { f[n - 1] = 'x'; }},
        {"cut short", [](std::vector<std::uint8_t>& f, std::size_t n, std::size_t) { f.resize(n - 5); }},
        {"more strips than it has room for",
         [](std::vector<std::uint8_t>& f, std::size_t n, std::size_t) { f[n - 8] = 0x7F; }},
        {"strips that do not cover the rows",
         [](std::vector<std::uint8_t>& f, std::size_t n, std::size_t) { f[n - 9] = 20; }},
        {"no rows per strip", [](std::vector<std::uint8_t>& f, std::size_t n, std::size_t) { f[n - 9] = 0; }},
        {"the first strip not after the header",
         [](std::vector<std::uint8_t>& f, std::size_t, std::size_t s) { f[s + 3] = 15; }},
        {"strips out of order",
         [](std::vector<std::uint8_t>& f, std::size_t, std::size_t s) {
             for (int k = 4; k < 8; ++k) f[s + std::size_t(k)] = k == 7 ? 14 : 0;  // the second where the first is
         }},
        {"no end marker before it", [](std::vector<std::uint8_t>& f, std::size_t, std::size_t s) { f[s - 1] = 0; }},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> f = good;
        c.spoil(f, n, starts);
        EXPECT_EQ(qoi::FindStrips(f.data(), f.size()).Count(), 0u) << c.what;
    }
    // A trailer that fits, naming a start that is not where the strip begins: the strip before
    // it does not end there, and the strip does not begin afresh.
    std::vector<std::uint8_t> moved = good;
    qoi::Strips strips = qoi::FindStrips(good.data(), good.size());
    setU32(moved, starts + 4, std::uint32_t(strips.starts[1] + 1));
    qoi::Strips wrong = qoi::FindStrips(moved.data(), moved.size());
    ASSERT_EQ(wrong.Count(), 3u);
    std::vector<std::uint8_t> back(px.size());
    EXPECT_FALSE(qoi::DecodeStrip(moved.data(), wrong, 0, back.data(), w * 4, kRgba));
    EXPECT_FALSE(qoi::DecodeStrip(moved.data(), wrong, 1, back.data(), w * 4, kRgba));
    EXPECT_FALSE(qoi::DecodeStrip(moved.data(), wrong, 3, back.data(), w * 4, kRgba));  // no such strip
    // A strip past the picture's rows writes nothing.
    qoi::Strips beyond = qoi::FindStrips(good.data(), good.size());
    beyond.height = rows;  // the second and third strips now lie below the picture
    EXPECT_FALSE(qoi::DecodeStrip(good.data(), beyond, 2, back.data(), w * 4, kRgba));
    // Chunks that run out before the strip's pixels do stop at the data's end.
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(strips.starts[1]));
    strips.chunksEnd = cut.size();
    strips.starts.resize(1);
    strips.rowsPerStrip = h;  // the one strip left claims rows its chunks do not hold
    EXPECT_FALSE(qoi::DecodeStrip(cut.data(), strips, 0, back.data(), w * 4, kRgba));
}

TEST(QoiStripsTest, OnlyLargePicturesAreStoredInStrips) {
    EXPECT_EQ(qoi::RowsPerStripFor(256, 256), 0u);
    EXPECT_EQ(qoi::RowsPerStripFor(1080, 1920), 243u);  // eight strips of a backdrop
    EXPECT_EQ(qoi::RowsPerStripFor(4096, 200), 64u);
    EXPECT_EQ(qoi::RowsPerStripFor(1 << 20, 1), 0u);  // one row: nothing to cut
    EXPECT_EQ(qoi::RowsPerStripFor(0, 1 << 20), 0u);
}

}  // namespace
}  // namespace gq
