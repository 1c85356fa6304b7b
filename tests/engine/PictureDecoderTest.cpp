// The picture decoder's workers: how many decode at once, and a large picture shared out among
// them strip by strip.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/QoiStrips.hpp"
#include "platform/sdl/PictureDecoder.hpp"
#include "tests/support/TestHost.hpp"

namespace gq {
namespace {

// Pictures to decode, each a little different.
std::vector<std::string> MakePictures(const test::TempDir& dir, int n) {
    std::vector<std::string> files;
    for (int i = 0; i < n; ++i) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 400, 300, 32, SDL_PIXELFORMAT_ABGR8888);
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, Uint8(i * 20), 100, 50, 200));
        files.push_back(dir.Path() + "/p" + std::to_string(i) + ".png");
        EXPECT_EQ(IMG_SavePNG(s, files.back().c_str()), 0);
        SDL_FreeSurface(s);
    }
    return files;
}

// Between loads only a few workers decode at once; every picture still arrives, and lifting the
// limit lets the rest go on.
TEST(PictureDecoderTest, AtMostTheLimitDecodeAtOnceAndAllArrive) {
    test::TempDir dir;
    const std::vector<std::string> files = MakePictures(dir, 12);
    PictureDecoder decoder(4);
    decoder.SetMostAtOnce(1);
    for (std::uint32_t i = 0; i < 6; ++i) decoder.Submit(i + 1, files[i], PictureHeader::Kind::Png);
    for (std::uint32_t i = 0; i < 6; ++i) {
        PictureDecoder::Done d = decoder.Take(i + 1);
        EXPECT_NE(d.surface, nullptr);
        SDL_FreeSurface(d.surface);
    }
    EXPECT_EQ(decoder.MostRunSoFar(), 1);
    // Lifted while pictures wait: they are decoded without anyone taking them.
    for (std::uint32_t i = 6; i < 12; ++i) decoder.Submit(i + 1, files[i], PictureHeader::Kind::Png);
    decoder.SetMostAtOnce(0);
    std::vector<PictureDecoder::Done> done;
    while (done.size() < 6) {
        std::vector<PictureDecoder::Done> now = decoder.TakeFinished();
        done.insert(done.end(), now.begin(), now.end());
        SDL_Delay(1);
    }
    for (PictureDecoder::Done& d : done) {
        EXPECT_NE(d.surface, nullptr);
        SDL_FreeSurface(d.surface);
    }
}

// A picture large enough to be stored in strips: colour steps along each row and down the
// picture, opaque but for a few see-through rows in its second strip. `spoil` moves where the
// trailer says the second strip begins.
std::string MakeStripedPicture(const test::TempDir& dir, const std::string& name, bool spoil = false) {
    const std::uint32_t w = 700, h = 800;
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
            p[0] = std::uint8_t(x / 3), p[1] = std::uint8_t(y / 4), p[2] = std::uint8_t((x + y) % 7 * 30);
            p[3] = y >= 380 && y < 390 && x % 50 == 0 ? 90 : 255;
        }
    const std::uint32_t rows = qoi::RowsPerStripFor(w, h);
    std::vector<std::uint8_t> file = qoi::Encode(px.data(), w, h, rows);
    EXPECT_GT(qoi::FindStrips(file.data(), file.size()).Count(), 2u);
    if (spoil) file[file.size() - 12 - 4 * ((h + rows - 1) / rows) + 7] ^= 1;  // the second strip's start
    std::string path = dir.Path() + "/" + name + ".qoi";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return path;
}

// The pixels of `s` in `format`, row by row.
std::vector<std::uint8_t> PixelsIn(SDL_Surface* s, Uint32 format) {
    std::vector<std::uint8_t> out;
    SDL_Surface* c = s ? SDL_ConvertSurfaceFormat(s, format, 0) : nullptr;
    if (!c) return out;
    for (int y = 0; y < c->h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(c->pixels) + std::size_t(y) * std::size_t(c->pitch);
        out.insert(out.end(), row, row + std::size_t(c->w) * 4);
    }
    SDL_FreeSurface(c);
    return out;
}

// Shared out among the workers (and the one waiting for it, when they may not all start), the
// strips give the picture SDL_image reads whole, in the format asked for, with its opaque rows;
// a picture whose strips do not decode is decoded whole.
TEST(PictureDecoderTest, APictureInStripsComesOutAsTheWholePicture) {
    test::TempDir dir;
    const std::string good = MakeStripedPicture(dir, "good"), spoilt = MakeStripedPicture(dir, "spoilt", true);
    SDL_Surface* whole = IMG_Load(good.c_str());
    ASSERT_NE(whole, nullptr);
    const std::pair<int, int> opaque = OpaqueRows(whole);
    EXPECT_EQ(opaque, std::make_pair(390, 800));
    struct Case {
        Uint32 format;
        int mostAtOnce;
        std::string file;
    } cases[] = {
        {SDL_PIXELFORMAT_UNKNOWN, 0, good},
        {SDL_PIXELFORMAT_ARGB8888, 0, good},
        {SDL_PIXELFORMAT_UNKNOWN, 1, good},  // one worker at a time: Take decodes strips too
        {SDL_PIXELFORMAT_ARGB8888, 0, spoilt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " in format " + std::to_string(c.format) + ", at most " + std::to_string(c.mostAtOnce));
        PictureDecoder decoder(4);
        decoder.SetFormat(c.format);
        decoder.SetMostAtOnce(c.mostAtOnce);
        for (std::uint32_t id = 1; id <= 3; ++id) decoder.Submit(id, c.file, PictureHeader::Kind::Qoi);
        for (std::uint32_t id = 1; id <= 3; ++id) {
            PictureDecoder::Done d = decoder.Take(id);
            ASSERT_NE(d.surface, nullptr);
            EXPECT_EQ(d.surface->format->format, c.format == SDL_PIXELFORMAT_UNKNOWN ? whole->format->format : c.format);
            EXPECT_EQ(PixelsIn(d.surface, SDL_PIXELFORMAT_RGBA32), PixelsIn(whole, SDL_PIXELFORMAT_RGBA32));
            EXPECT_EQ(d.opaque, opaque);
            SDL_FreeSurface(d.surface);
        }
    }
    SDL_FreeSurface(whole);
    // Given up with strips under way: what was decoded goes with it.
    PictureDecoder decoder(2);
    for (std::uint32_t id = 1; id <= 4; ++id) decoder.Submit(id, good, PictureHeader::Kind::Qoi);
}

}  // namespace
}  // namespace gq
