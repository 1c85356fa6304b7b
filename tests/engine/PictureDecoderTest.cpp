// The picture decoder's workers: how many decode at once.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace gq
