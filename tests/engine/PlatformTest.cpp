// The headless backend draws the way the desktop does (same SDL drawing code), so these
// checks of its screenshots cover the drawing contract: y up, tint, rotation, text.
#include <gtest/gtest.h>

#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "engine/FrameLog.hpp"
#include "engine/Log.hpp"
#include "platform/Backends.hpp"
#include "platform/headless/PngRead.hpp"

namespace gq {
namespace {

namespace fs = std::filesystem;

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// One temporary folder per test, gone afterwards.
class Scratch {
public:
    Scratch() {
        static int counter = 0;
        dir_ = fs::temp_directory_path() /
               ("gq_platform_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::create_directories(dir_);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string File(const std::string& name) const { return (dir_ / name).string(); }

private:
    fs::path dir_;
};

// A mono 16-bit WAV of silence.
void WriteWav(const std::string& file, int samples = 800) {
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    std::uint32_t data = std::uint32_t(samples) * 2;
    out.write("RIFF", 4), u32(36 + data), out.write("WAVEfmt ", 8), u32(16), u16(1), u16(1), u32(8000), u32(16000),
        u16(2), u16(16), out.write("data", 4), u32(data);
    std::vector<char> zeros(data, 0);
    out.write(zeros.data(), std::streamsize(zeros.size()));
}

void WriteText(const std::string& file, const std::string& text) { std::ofstream(file) << text; }

// A QOI picture (RGBA) with the pixels `at(x, y)` gives, y down from the top row.
void WriteQoi(const std::string& file, int w, int h, const std::function<std::array<std::uint8_t, 4>(int, int)>& at) {
    std::ofstream out(file, std::ios::binary);
    auto be32 = [&](std::uint32_t v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        out.write(b, 4);
    };
    out.write("qoif", 4), be32(std::uint32_t(w)), be32(std::uint32_t(h)), out.put(4), out.put(0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::array<std::uint8_t, 4> c = at(x, y);
            out.put(char(0xFF));  // one whole RGBA pixel
            out.write(reinterpret_cast<const char*>(c.data()), 4);
        }
    const char end[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    out.write(end, 8);
}

// Pictures that cover what lies below them: a screen-wide bar, see-through in its top rows
// (as the item bar is), and a block opaque all over.
struct Covers {
    TextureInfo bar, block;
};
Covers MakeCovers(RenderDevice& r, const std::string& folder) {
    WriteQoi(folder + "/bar.qoi", 1080, 600, [](int x, int y) -> std::array<std::uint8_t, 4> {
        if (y < 40) return {255, 255, 255, std::uint8_t(x % 200 < 100 ? 0 : 120)};
        return {std::uint8_t(60 + y / 4), 20, std::uint8_t(x / 5), 255};
    });
    WriteQoi(folder + "/block.qoi", 300, 400, [](int x, int y) -> std::array<std::uint8_t, 4> {
        return {std::uint8_t(x), std::uint8_t(y / 2), 200, 255};
    });
    return {r.LoadTexture(folder + "/bar.qoi"), r.LoadTexture(folder + "/block.qoi")};
}

// Pictures under, across and over the covers of `c` (drawn at `coverAlpha`); `between` runs
// after the calls that lie below the covers (a reference draws them out there, so that nothing
// can be left out).
void DrawOverAndUnderCovers(RenderDevice& r, const Covers& c, TextureInfo sprite, const std::function<void()>& between,
                            float coverAlpha = 1) {
    r.Clear({0.2f, 0.4f, 0.1f, 1});
    for (int i = 0; i < 40; ++i)
        r.DrawTexture(sprite, {float(i % 6) * 180.25f - 20, float(i / 6) * 290.5f - 30, 240, 330},
                      float((i * 23) % 60) - 30, {1, 1, 1, i % 4 ? 1.0f : 0.6f}, i % 5 == 0);
    between();
    r.DrawTexture(c.bar, {0, 0, 1080, 600}, 0, {1, 1, 1, coverAlpha});                       // the bottom
    r.DrawTexture(c.bar, {0, 1920 - 450, 1080, 450}, 0, {1, 1, 1, coverAlpha}, false, true);  // the top, upside down
    r.DrawTexture(c.block, {390.5f, 800.25f, 300, 400}, 0, {0.9f, 1, 1, coverAlpha});
    r.DrawTexture(sprite, {300, 500, 200, 200}, 15, {1, 1, 1, 1});  // on a cover
    r.DrawText("0/5", 48, {0, 100, 1080, 80}, TextAlign::Center, {1, 1, 1, 1}, 0);
}

// A play frame: a world of sprites the camera pans over (one of them wholly under the bar), the
// item bar across the bottom (opaque but for its top rows), and its icons and counter on it.
struct BarScene {
    float pan = 0;       // the world, to the right
    float buried = 0;    // the sprite under the bar, to the right
    float barY = 0;      // the bar, up
    float barAlpha = 1;
    float iconX = 60, iconY = 440;  // a small icon on the bar
    int world = 90;  // sprites of the world in view
    std::string counter = "0/5";
    void Draw(RenderDevice& r, const Covers& c, TextureInfo sprite) const {
        r.Clear({0.2f, 0.3f, 0.4f, 1});
        // More than a few dozen, so that a pan changes too many calls to redraw each on its own.
        for (int i = 0; i < world; ++i)
            r.DrawTexture(sprite, {float(i % 9) * 125.5f - 40 + pan, float(i / 9) * 160.25f + 430, 150, 170},
                          float((i * 17) % 40) - 20, {1, 1, 1, i % 5 ? 1.0f : 0.7f}, i % 3 == 0);
        r.DrawTexture(sprite, {500 + buried, 150, 120, 120}, 10, {1, 1, 1, 1});
        r.DrawTexture(c.bar, {0, barY, 1080, 600}, 0, {1, 1, 1, barAlpha});
        r.DrawTexture(sprite, {iconX, barY + iconY, 80, 80}, 0, {1, 1, 1, 1});
        for (int i = 1; i < 3; ++i) r.DrawTexture(sprite, {60 + float(i) * 330, barY + 200, 160, 160}, 0, {1, 1, 1, 1});
        r.DrawText(counter, 48, {0, barY + 60, 1080, 80}, TextAlign::Center, {1, 1, 1, 1}, 0);
    }
};
// The bar's opaque rows, from the top of the screen, at barY 0.
constexpr int kBarOpaqueFrom = kScreenHeight - 600 + 40;

// Steps from one frame of a BarScene to the next, each applied after those before it.
struct BarStep {
    const char* what;
    std::function<void(BarScene&)> apply;
    enum Redrawn { AboveTheBar, Anywhere, Nothing } redrawn;  // where a redraw by regions may draw
};
const std::vector<BarStep>& BarSteps() {
    static const std::vector<BarStep> steps = {
        {"the world panned", [](BarScene& s) { s.pan += 6.5f; }, BarStep::AboveTheBar},
        {"the world panned back", [](BarScene& s) { s.pan -= 13.25f; }, BarStep::AboveTheBar},
        {"an icon on the bar moved as the world panned", [](BarScene& s) { s.pan += 7, s.iconX += 25; }, BarStep::Anywhere},
        {"the counter changed as the world panned", [](BarScene& s) { s.pan += 7, s.counter = "1/5"; }, BarStep::Anywhere},
        {"two sprites left the view as the world panned and an icon moved",
         [](BarScene& s) { s.pan += 7, s.world -= 2, s.iconX += 25, s.iconY -= 240; }, BarStep::Anywhere},
        {"they came back as the world panned and the icon moved back",
         [](BarScene& s) { s.pan -= 7, s.world += 2, s.iconX -= 25, s.iconY += 240; }, BarStep::Anywhere},
        {"the sprite under the bar moved", [](BarScene& s) { s.buried += 30; }, BarStep::Nothing},
        {"the bar turned see-through as the world panned", [](BarScene& s) { s.pan += 7, s.barAlpha = 0.8f; }, BarStep::Anywhere},
        {"the world panned under the see-through bar", [](BarScene& s) { s.pan += 7, s.buried += 20; }, BarStep::Anywhere},
        {"the bar opaque again, the world still", [](BarScene& s) { s.barAlpha = 1; }, BarStep::Anywhere},
        {"the bar moved up, the world still", [](BarScene& s) { s.barY += 90; }, BarStep::Anywhere},
        {"the bar moved back down as the world panned", [](BarScene& s) { s.barY -= 90, s.pan -= 7; }, BarStep::Anywhere},
    };
    return steps;
}

// Pixels (rows from the top) that differ between two screenshots: all of them, or only those
// under the wholly see-through part of the bottom bar's top rows.
std::size_t Differ(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, bool seeThroughOnly = false) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        int x = int(i % kScreenWidth), y = int(i / kScreenWidth);
        if (seeThroughOnly && !(y >= 1320 + 1 && y < 1320 + 39 && x % 200 >= 1 && x % 200 < 99)) continue;
        n += a[i] != b[i];
    }
    return n;
}

class HeadlessDraw : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kFont)) GTEST_SKIP() << "needs the DejaVu font (fonts-dejavu-core)";
        platform_ = CreateHeadlessPlatform({kFont});
        ASSERT_TRUE(platform_);
    }
    RenderDevice& R() { return platform_->Renderer(); }

    // Presents the frame, saves it and reads it back.
    void Shoot() {
        platform_->Present();
        std::string file = scratch_.File("shot" + std::to_string(shots_++) + ".png");
        ASSERT_TRUE(R().SaveScreenshot(file));
        ASSERT_TRUE(ReadPng(file, w_, h_, px_));
        ASSERT_EQ(w_, kScreenWidth);
        ASSERT_EQ(h_, kScreenHeight);
    }
    // x, y in screen pixels with y up, as the engine draws.
    Rgb At(int x, int y) const {
        std::uint32_t p = px_[std::size_t(kScreenHeight - 1 - y) * std::size_t(w_) + std::size_t(x)];
        return {int(p >> 24), int((p >> 16) & 0xFF), int((p >> 8) & 0xFF)};
    }
    // The columns and rows (y up) where any pixel differs from black inside a band of rows.
    struct Ink {
        int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
        bool Any() const { return maxX >= 0; }
    };
    Ink InkIn(int y0, int y1) const {
        Ink ink;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < kScreenWidth; ++x) {
                Rgb c = At(x, y);
                if (c.r + c.g + c.b > 60) {
                    ink.minX = std::min(ink.minX, x), ink.maxX = std::max(ink.maxX, x);
                    ink.minY = std::min(ink.minY, y), ink.maxY = std::max(ink.maxY, y);
                }
            }
        return ink;
    }
    // A picture made through the renderer itself: the frame as drawn so far.
    TextureInfo TextureOfFrame(const std::string& name) {
        platform_->Present();
        std::string file = scratch_.File(name);
        EXPECT_TRUE(R().SaveScreenshot(file));
        return R().LoadTexture(file);
    }
    // A picture with red below and blue above, for the rotation and mirroring tests.
    TextureInfo Halves() {
        R().Clear({0, 0, 1, 1});
        R().FillRect({0, 0, kScreenWidth, kScreenHeight / 2}, {1, 0, 0, 1});
        return TextureOfFrame("halves.png");
    }

    Scratch scratch_;
    std::unique_ptr<HeadlessPlatform> platform_;
    int shots_ = 0;
    int w_ = 0, h_ = 0;
    std::vector<std::uint32_t> px_;
};

void ExpectNear(Rgb got, Rgb want, const char* where) {
    EXPECT_NEAR(got.r, want.r, 2) << where;
    EXPECT_NEAR(got.g, want.g, 2) << where;
    EXPECT_NEAR(got.b, want.b, 2) << where;
}

TEST_F(HeadlessDraw, RectAtTheBottomOfTheScreenLandsAtTheBottomOfThePicture) {
    R().Clear({0, 0, 0, 1});
    R().FillRect({0, 0, kScreenWidth, 100}, {1, 0, 0, 1});
    R().FillRect({0, kScreenHeight - 10, 10, 10}, {0, 0, 1, 1});  // top-left corner
    Shoot();
    ExpectNear(At(540, 0), {255, 0, 0}, "bottom row");
    ExpectNear(At(540, 99), {255, 0, 0}, "top row of the rect");
    ExpectNear(At(540, 100), {0, 0, 0}, "just above");
    ExpectNear(At(5, kScreenHeight - 5), {0, 0, 255}, "top-left");
    // And in the file's own rows: the first row is the top of the screen.
    EXPECT_EQ(px_[std::size_t(kScreenHeight - 1) * kScreenWidth + 540], 0xFF0000FFu);
    EXPECT_EQ(px_[5], 0x0000FFFFu);
}

TEST_F(HeadlessDraw, FillRectBlendsByAlpha) {
    R().Clear({0, 0, 0, 1});
    R().FillRect({0, 0, 500, 500}, {1, 1, 1, 0.5f});
    R().FillRect({0, 0, 250, 250}, {1, 1, 1, 0.5f});  // twice: three quarters
    Shoot();
    ExpectNear(At(400, 400), {128, 128, 128}, "once");
    ExpectNear(At(100, 100), {191, 191, 191}, "twice");
    ExpectNear(At(700, 700), {0, 0, 0}, "outside");
}

TEST_F(HeadlessDraw, TintMultipliesColourAndAlpha) {
    R().Clear({1, 1, 1, 1});
    TextureInfo white = TextureOfFrame("white.png");
    ASSERT_TRUE(white);
    EXPECT_EQ(white.width, kScreenWidth);
    EXPECT_EQ(white.height, kScreenHeight);
    struct Case {
        Color tint;
        Rgb want;
    };
    const Case cases[] = {
        {{1, 1, 1, 1}, {255, 255, 255}},  {{1, 1, 1, 0.5f}, {128, 128, 128}}, {{1, 0, 0, 1}, {255, 0, 0}},
        {{0.5f, 1, 0, 1}, {128, 255, 0}}, {{0, 0, 1, 0.5f}, {0, 0, 128}},     {{1, 1, 1, 0}, {0, 0, 0}},
    };
    R().Clear({0, 0, 0, 1});
    for (int i = 0; i < int(std::size(cases)); ++i)
        R().DrawTexture(white, {float(i * 100), 0, 100, 100}, 0, cases[i].tint);
    Shoot();
    for (int i = 0; i < int(std::size(cases)); ++i) ExpectNear(At(i * 100 + 50, 50), cases[i].want, "tint case");
}

TEST_F(HeadlessDraw, RotationIsCounterClockwiseAboutTheCentre) {
    TextureInfo halves = Halves();
    ASSERT_TRUE(halves);
    struct Case {
        float degrees;
        Rgb left, right, below, above;
    };
    const Rgb red{255, 0, 0}, blue{0, 0, 255};
    const Case cases[] = {
        {0, {}, {}, red, blue},
        {90, blue, red, {}, {}},   // the top turns to the left
        {-90, red, blue, {}, {}},  // and clockwise to the right
        {180, {}, {}, blue, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        R().Clear({0, 0, 0, 1});
        R().DrawTexture(halves, {340, 760, 400, 400}, c.degrees, {1, 1, 1, 1});  // centre 540, 960
        Shoot();
        if (c.degrees == 0 || c.degrees == 180) {
            ExpectNear(At(540, 860), c.below, "below");
            ExpectNear(At(540, 1060), c.above, "above");
        } else {
            ExpectNear(At(440, 960), c.left, "left");
            ExpectNear(At(640, 960), c.right, "right");
        }
        ExpectNear(At(300, 960), {0, 0, 0}, "outside the square");
    }
}

TEST_F(HeadlessDraw, MirroringFlipsThePictureBeforeItTurns) {
    TextureInfo halves = Halves();
    ASSERT_TRUE(halves);
    struct Case {
        float degrees;
        bool mirrorX, mirrorY;
        Rgb left, right, below, above;
    };
    const Rgb red{255, 0, 0}, blue{0, 0, 255};
    const Case cases[] = {
        {0, false, true, {}, {}, blue, red},   // upside down
        {0, true, false, {}, {}, red, blue},   // a left-right mirror keeps top and bottom
        {90, false, true, red, blue, {}, {}},  // upside down, then the top (now red) turns left
        {90, true, false, blue, red, {}, {}},  // mirrored first, so the turn is the plain one
        {180, true, true, {}, {}, red, blue},  // both mirrors and a half turn: as drawn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees << " mirror " << c.mirrorX << c.mirrorY);
        R().Clear({0, 0, 0, 1});
        R().DrawTexture(halves, {340, 760, 400, 400}, c.degrees, {1, 1, 1, 1}, c.mirrorX, c.mirrorY);
        Shoot();
        if (c.degrees == 0 || c.degrees == 180) {
            ExpectNear(At(540, 860), c.below, "below");
            ExpectNear(At(540, 1060), c.above, "above");
        } else {
            ExpectNear(At(440, 960), c.left, "left");
            ExpectNear(At(640, 960), c.right, "right");
        }
    }
}

TEST_F(HeadlessDraw, MissingOrBrokenPicturesAreEmptyAndSilent) {
    WriteText(scratch_.File("notes.png"), "not a picture");
    LogCapture log;
    EXPECT_FALSE(R().LoadTexture(scratch_.File("absent.png")));
    EXPECT_FALSE(R().LoadTexture(scratch_.File("notes.png")));
    EXPECT_FALSE(R().LoadTexture(""));
    EXPECT_TRUE(log.Lines().empty());
    R().Clear({0, 0, 0, 1});
    R().DrawTexture({}, {0, 0, 100, 100}, 0, {1, 1, 1, 1});
    R().DrawTexture({12345, 10, 10}, {0, 0, 100, 100}, 0, {1, 1, 1, 1});
    Shoot();
    ExpectNear(At(50, 50), {0, 0, 0}, "nothing drawn");
}

TEST_F(HeadlessDraw, SameFileGivesTheSameTexture) {
    R().Clear({1, 1, 1, 1});
    TextureInfo a = TextureOfFrame("a.png");
    TextureInfo b = R().LoadTexture(scratch_.File("a.png"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a.id, b.id);
    R().Clear({1, 1, 1, 1});
    TextureInfo c = TextureOfFrame("c.png");
    EXPECT_NE(c.id, a.id);
}

TEST_F(HeadlessDraw, ScreenshotToAnUnwritablePlaceFails) {
    LogCapture log;
    EXPECT_FALSE(R().SaveScreenshot(scratch_.File("no/such/folder/shot.png")));
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST_F(HeadlessDraw, TextIsAlignedInItsBoxAndTinted) {
    const Rect box{100, 1000, 800, 200};
    struct Case {
        TextAlign align;
        int leftAtMost, rightAtLeast;  // where the ink must reach
    };
    for (Case c : {Case{TextAlign::Left, 110, -1}, Case{TextAlign::Right, 100000, 890}}) {
        R().Clear({0, 0, 0, 1});
        R().DrawText("Lantern", 80, box, c.align, {1, 0, 0, 1}, 0);
        Shoot();
        Ink ink = InkIn(0, kScreenHeight);
        ASSERT_TRUE(ink.Any());
        EXPECT_LE(ink.minX, c.leftAtMost);
        EXPECT_GE(ink.maxX, c.rightAtLeast);
        EXPECT_GE(ink.minX, 100);
        EXPECT_LE(ink.maxX, 900);
        // Centred vertically: the glyphs sit around the box's middle row.
        EXPECT_LT(ink.minY, 1100);
        EXPECT_GT(ink.maxY, 1100);
        EXPECT_GE(ink.minY, 1000);
        EXPECT_LE(ink.maxY, 1200);
    }
    Rgb c = At(0, 0);
    for (int y = 1000; y < 1200; ++y)
        for (int x = 100; x < 900; ++x)
            if (At(x, y).r > c.r) c = At(x, y);
    EXPECT_GT(c.r, 200);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.b, 0);
}

TEST_F(HeadlessDraw, WrappedTextStaysInsideTheWrapWidth) {
    R().Clear({0, 0, 0, 1});
    R().DrawText("many small words that cannot fit on one line of this width", 48, {0, 500, 400, 900},
                 TextAlign::Center, {1, 1, 1, 1}, 400);
    Shoot();
    Ink ink = InkIn(0, kScreenHeight);
    ASSERT_TRUE(ink.Any());
    EXPECT_LE(ink.maxX, 400);
    EXPECT_GT(ink.maxY - ink.minY, 3 * 48);  // several lines
}

TEST_F(HeadlessDraw, TextStillDrawsAfterTheCacheHasTurnedOver) {
    R().Clear({0, 0, 0, 1});
    for (int i = 0; i < 400; ++i) R().DrawText("n" + std::to_string(i), 20, {0, 0, 100, 50}, TextAlign::Left, {1, 1, 1, 1}, 0);
    R().Clear({0, 0, 0, 1});
    R().DrawText("n0", 20, {0, 1000, 200, 50}, TextAlign::Left, {1, 1, 1, 1}, 0);
    R().DrawText("n399", 20, {0, 1500, 200, 50}, TextAlign::Left, {1, 1, 1, 1}, 0);
    Shoot();
    EXPECT_TRUE(InkIn(1000, 1050).Any());
    EXPECT_TRUE(InkIn(1500, 1550).Any());
}

TEST_F(HeadlessDraw, AFrameLikeTheOneShownIsNotDrawnAgain) {
    TextureInfo halves = Halves();
    ASSERT_TRUE(halves);
    auto frame = [&](Color fill, float degrees) {
        R().Clear({0, 0, 0.5f, 1});
        R().FillRect({100, 100, 300, 300}, fill);
        R().DrawTexture(halves, {500, 500, 200, 300}, degrees, {1, 1, 1, 0.8f});
        R().DrawText("Lantern", 60, {0, 1000, 1080, 100}, TextAlign::Center, {1, 1, 1, 1}, 0);
    };
    const std::size_t whole = std::size_t(kScreenWidth) * kScreenHeight;
    frame({1, 0, 0, 1}, 10);
    Shoot();
    EXPECT_EQ(platform_->RepaintedPixels(), whole);
    const std::vector<std::uint32_t> first = px_;
    frame({1, 0, 0, 1}, 10);
    Shoot();
    EXPECT_EQ(platform_->RepaintedPixels(), 0u);
    EXPECT_EQ(px_, first);
    frame({0, 1, 0, 1}, 10);
    Shoot();
    EXPECT_GT(platform_->RepaintedPixels(), 0u);
    ExpectNear(At(250, 250), {0, 255, 0}, "the fill that changed");
    frame({0, 1, 0, 1}, 20);
    Shoot();
    EXPECT_GT(platform_->RepaintedPixels(), 0u) << "a turn is a change";
    // Forgotten: drawn whole although nothing changed.
    R().InvalidateFrame();
    frame({0, 1, 0, 1}, 20);
    Shoot();
    EXPECT_EQ(platform_->RepaintedPixels(), whole);
}

// A frame that only adds calls on top of the one shown (a panel and the mask under it) has
// just those drawn over it; one that adds a call under others, or also drops one, is drawn
// whole, as before. Either way its pixels are those of the frame drawn whole.
TEST_F(HeadlessDraw, CallsAddedOnTopAreDrawnOverTheFrameShown) {
    TextureInfo halves = Halves();
    ASSERT_TRUE(halves);
    const Rect mask{0, 200, 1080, 1000}, panel{140, 500, 800, 600};
    const std::size_t whole = std::size_t(kScreenWidth) * kScreenHeight;
    struct Case {
        const char* what;
        bool under, drop;
        double repainted;  // 0: the frame drawn whole
    };
    const Case cases[] = {
        {"a mask and a panel on top", false, false, 1080.0 * 1000 + 800.0 * 600},
        {"the mask added under a sprite that was there", true, false, 0},
        {"a sprite gone as well", false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto frame = [&](bool open) {
            R().Clear({0.2f, 0.3f, 0.1f, 1});
            for (int i = 0; i < 6; ++i) {
                if (open && c.under && i == 3) R().FillRect(mask, {0, 0, 0, 0.5f});
                if (!(open && c.drop && i == 0)) R().DrawTexture(halves, {float(i) * 150.5f, 300.25f + float(i) * 200, 300, 500}, float(i) * 9, {1, 1, 1, 0.9f});
            }
            R().DrawText("Lantern", 60, {0, 1700, 1080, 100}, TextAlign::Center, {1, 1, 1, 1}, 0);
            if (!open) return;
            if (!c.under) R().FillRect(mask, {0, 0, 0, 0.5f});
            R().DrawTexture(halves, panel, 0, {1, 1, 1, 0.95f});
        };
        R().InvalidateFrame();
        frame(false);
        Shoot();
        frame(true);
        Shoot();
        if (c.repainted > 0) {
            EXPECT_NEAR(double(platform_->RepaintedPixels()), c.repainted, 0.01 * c.repainted) << "their pixels (a pixel's edge around each)";
        } else {
            EXPECT_EQ(platform_->RepaintedPixels(), whole);
        }
        const std::vector<std::uint32_t> over = px_;
        R().InvalidateFrame();
        frame(true);
        Shoot();
        EXPECT_EQ(Differ(over, px_), 0u) << "pixels that differ from drawing it whole";
    }
}

TEST_F(HeadlessDraw, DrawingWithoutAClearLandsOnTheFrameShown) {
    R().Clear({1, 0, 0, 1});
    Shoot();
    R().FillRect({0, 0, 100, 100}, {0, 0, 1, 1});
    Shoot();
    ExpectNear(At(50, 50), {0, 0, 255}, "drawn on top");
    ExpectNear(At(500, 500), {255, 0, 0}, "the frame below");
    R().Clear({1, 0, 0, 1});
    Shoot();
    ExpectNear(At(50, 50), {255, 0, 0}, "cleared again");
}

TEST_F(HeadlessDraw, WhatOpaquePicturesCoverIsLeftOutUnseen) {
    TextureInfo sprite = Halves();
    ASSERT_TRUE(sprite);
    Covers covers = MakeCovers(R(), scratch_.File(""));
    ASSERT_TRUE(covers.bar && covers.block);
    DrawOverAndUnderCovers(R(), covers, sprite, [] {});
    Shoot();
    const std::vector<std::uint32_t> oneGo = px_;
    // The same calls with what lies below the covers drawn out first: none of it is left out.
    R().InvalidateFrame();
    DrawOverAndUnderCovers(R(), covers, sprite, [&] { R().SaveScreenshot(scratch_.File("below.png")); });
    Shoot();
    EXPECT_EQ(Differ(px_, oneGo), 0u);
    ExpectNear(At(150, 300), {60 + (600 - 1 - 300) / 4, 20, 30}, "the bar's opaque rows");
    // Where the bar is see-through, what lies below shows as if there were no bar.
    DrawOverAndUnderCovers(R(), covers, sprite, [] {}, 0);
    Shoot();
    EXPECT_EQ(Differ(px_, oneGo, true), 0u);
}

// The software renderer draws a changed frame whole, and one whose changes all lie under the
// bar's opaque rows not at all.
TEST_F(HeadlessDraw, WhatChangesUnderTheItemBarIsNotDrawnAgain) {
    TextureInfo sprite = Halves();
    ASSERT_TRUE(sprite);
    Covers covers = MakeCovers(R(), scratch_.File(""));
    ASSERT_TRUE(covers.bar);
    BarScene scene;
    scene.Draw(R(), covers, sprite);
    Shoot();
    for (const BarStep& step : BarSteps()) {
        SCOPED_TRACE(step.what);
        step.apply(scene);
        scene.Draw(R(), covers, sprite);
        Shoot();
        const std::vector<std::uint32_t> repaired = px_;
        const std::size_t repainted = platform_->RepaintedPixels();
        R().InvalidateFrame();
        scene.Draw(R(), covers, sprite);
        Shoot();
        EXPECT_EQ(Differ(repaired, px_), 0u) << "pixels that differ from drawing it whole";
        if (step.redrawn == BarStep::Nothing) {
            EXPECT_EQ(repainted, 0u);
        } else {
            EXPECT_GT(repainted, 0u);
        }
    }
}

// Presents the frame, saves it to `file` and reads it back.
std::vector<std::uint32_t> PresentAndRead(Platform& p, const std::string& file) {
    p.Present();
    EXPECT_TRUE(p.Renderer().SaveScreenshot(file));
    int w = 0, h = 0;
    std::vector<std::uint32_t> px;
    EXPECT_TRUE(ReadPng(file, w, h, px));
    return px;
}

// A real window's renderer: OpenGL through SDL's off-screen driver, no display needed.
std::unique_ptr<Platform> OffscreenWindow() {
    std::string driver = std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "";
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::unique_ptr<Platform> p = CreateDesktopPlatform({kFont});
    if (driver.empty()) unsetenv("SDL_VIDEODRIVER");
    else setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
    return p;
}

// The off-screen window of a test, or nullptr with `whyNot` set when the test is to be skipped.
std::unique_ptr<Platform> WindowForTest(std::string& whyNot) {
#if defined(__SANITIZE_ADDRESS__)
    whyNot = "the OpenGL driver keeps allocations past exit, which the leak check counts against the run";
    return nullptr;
#endif
    std::unique_ptr<Platform> p = OffscreenWindow();
    if (!p) whyNot = "no off-screen window here";
    return p;
}

// A real window's renderer (OpenGL through SDL's off-screen driver, no display needed) draws
// again only where a frame differs from the one shown: every pixel must come out as it would
// have had the frame been drawn whole.
TEST(WindowDraw, FramesRedrawnWhereTheyChangedMatchFramesDrawnWhole) {
    if (!fs::exists(kFont)) GTEST_SKIP() << "needs the DejaVu font (fonts-dejavu-core)";
    Scratch scratch;
    const std::string picture = scratch.File("picture.png");
    {
        // A picture with edges, colours and text, made by the headless backend.
        auto h = CreateHeadlessPlatform({kFont});
        ASSERT_TRUE(h);
        RenderDevice& r = h->Renderer();
        r.Clear({0.9f, 0.8f, 0.1f, 1});
        r.FillRect({0, 0, 540, 960}, {0.1f, 0.3f, 0.9f, 1});
        r.FillRect({300, 700, 500, 600}, {0.8f, 0.1f, 0.2f, 0.6f});
        r.DrawText("GlimmerQuest", 200, {0, 1500, 1080, 300}, TextAlign::Center, {0, 0, 0, 1}, 0);
        h->Present();
        ASSERT_TRUE(r.SaveScreenshot(picture));
    }
    std::string whyNot;
    std::unique_ptr<Platform> p = WindowForTest(whyNot);
    if (!p) GTEST_SKIP() << whyNot;
    RenderDevice& r = p->Renderer();
    TextureInfo pic = r.LoadTexture(picture);
    ASSERT_TRUE(pic);

    struct Sprite {
        Rect dest;
        float degrees;
        Color tint;
        bool mirrorX;
    };
    std::vector<Sprite> sprites;
    for (int i = 0; i < 60; ++i)
        sprites.push_back({{float(i % 8) * 120.5f + 7.25f, float(i / 8) * 210.75f + 3.5f, 180.3f, 310.6f},
                           float((i * 37) % 90) - 45.0f, {1, 1 - 0.01f * float(i), 1, i % 3 ? 1.0f : 0.7f}, i % 4 == 0});
    std::string label = "Level 1 of 3";
    float barAlpha = 0.9f;
    bool panel = false;
    auto draw = [&] {
        r.Clear({0.1f, 0.1f, 0.2f, 1});
        for (const Sprite& s : sprites) r.DrawTexture(pic, s.dest, s.degrees, s.tint, s.mirrorX);
        r.FillRect({0, 0, 1080, 400}, {0.3f, 0.1f, 0.5f, barAlpha});
        r.DrawText(label, 64, {0, 1700, 1080, 120}, TextAlign::Center, {1, 1, 1, 1}, 0);
        if (panel) {
            r.FillRect({0, 0, 1080, 1920}, {0, 0, 0, 0.55f});
            r.DrawTexture(pic, {140.5f, 400.25f, 800, 1100}, 0, {1, 1, 1, 0.9f});
        }
        r.DrawTexture(pic, {900.5f, 1740.75f, 150, 150}, 0, {1, 1, 1, 0.8f});  // a button over all of it
    };
    auto shot = [&](const std::string& name) { return PresentAndRead(*p, scratch.File(name + ".png")); };
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"nothing", [] {}},
        {"one moved by a fraction of a pixel", [&] { sprites[9].dest.x += 3.37f; }},
        {"one turned", [&] { sprites[20].degrees += 7.5f; }},
        {"one fading", [&] { sprites[33].tint.a = 0.35f; }},
        {"one gone", [&] { sprites.erase(sprites.begin() + 41); }},
        {"one added on top", [&] { sprites.push_back({{400.5f, 900.25f, 90, 140}, 12, {1, 1, 1, 1}, true}); }},
        {"one added under others", [&] { sprites.insert(sprites.begin() + 3, {{200.5f, 100.25f, 300, 340}, 5, {1, 1, 1, 0.8f}, false}); }},
        {"a mask and a panel over all of it", [&] { panel = true; }},
        {"the panel gone", [&] { panel = false; }},
        {"two overlapping ones swapped", [&] { std::swap(sprites[12], sprites[13]); }},
        {"one mirrored", [&] { sprites[50].mirrorX = !sprites[50].mirrorX; }},
        {"a text changed", [&] { label = "Level 2 of 3"; }},
        {"a fill under a moved sprite", [&] {
             barAlpha = 0.7f;
             sprites[2].dest.y -= 40;
         }},
    };
    draw();
    shot("first");
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.apply();
        draw();
        std::vector<std::uint32_t> repaired = shot("repaired");
        r.InvalidateFrame();
        draw();
        EXPECT_EQ(Differ(repaired, shot("whole")), 0u) << "pixels that differ";
    }

    // What opaque pictures cover is left out, and what the screen-wide ones cover is clipped off
    // the pictures drawn before them: the same pixels as drawing all of it.
    Covers covers = MakeCovers(r, scratch.File(""));
    ASSERT_TRUE(covers.bar && covers.block);
    DrawOverAndUnderCovers(r, covers, pic, [] {});
    std::vector<std::uint32_t> oneGo = shot("covered");
    r.InvalidateFrame();
    DrawOverAndUnderCovers(r, covers, pic, [&] { r.SaveScreenshot(scratch.File("below.png")); });
    EXPECT_EQ(Differ(shot("reference"), oneGo), 0u) << "pixels that differ from drawing everything";
    DrawOverAndUnderCovers(r, covers, pic, [] {}, 0);
    EXPECT_EQ(Differ(shot("bare"), oneGo, true), 0u) << "pixels that differ where the bar is see-through";

    // Calls of the same picture are drawn together where their pixels cannot overlap: the same
    // pixels as the calls in their own order (drawn over the frame shown, which keeps it).
    // Neighbours in a row overlap and alternate pictures; the rows do not overlap.
    auto rows = [&] {
        for (int i = 0; i < 40; ++i)
            r.DrawTexture(i % 2 ? pic : covers.block, {float(i % 10) * 100.5f, float(i / 10) * 420.25f + float(i % 2) * 60, 160, 240},
                          float(i * 13 % 40) - 20, {1, 1, 1, i % 3 ? 0.8f : 1.0f}, i % 4 == 1);
    };
    r.Clear({0.2f, 0.4f, 0.3f, 1});
    rows();
    std::vector<std::uint32_t> together = shot("together");
    r.InvalidateFrame();
    r.Clear({0.2f, 0.4f, 0.3f, 1});
    shot("background");
    rows();
    EXPECT_EQ(Differ(together, shot("in-order")), 0u) << "pixels that differ from the calls in their own order";

    // A world panning under the item bar, with changes on, under and of the bar: a pan redraws
    // the world's rows only, leaving the bar's opaque rows as they are.
    BarScene scene;
    scene.Draw(r, covers, pic);
    shot("bar");
    for (const BarStep& step : BarSteps()) {
        SCOPED_TRACE(step.what);
        step.apply(scene);
        scene.Draw(r, covers, pic);
        std::vector<std::uint32_t> repaired = shot("bar-repaired");
        const std::size_t repainted = DesktopRepaintedPixels(*p);
        if (step.redrawn == BarStep::Nothing) {
            EXPECT_EQ(repainted, 0u);
        } else {
            EXPECT_GT(repainted, 0u) << "something changed on the screen";
        }
        if (step.redrawn == BarStep::AboveTheBar) {
            EXPECT_LE(repainted, std::size_t(kScreenWidth) * (kBarOpaqueFrom + 2)) << "the bar was drawn again";
        }
        r.InvalidateFrame();
        scene.Draw(r, covers, pic);
        EXPECT_EQ(Differ(repaired, shot("bar-whole")), 0u) << "pixels that differ from drawing it whole";
    }
}

// A play frame as the world's camera draws it: sprites at fixed places in the world's pixels
// (on its 1/256-pixel grid), seen from a camera at a whole-pixel origin, with the interface
// over them: a button at the top, the item bar across the bottom and its counter.
struct LayeredScene {
    int originX = 0, originY = 0;
    int world = 90;     // sprites of the world
    float fade = 1;     // one of them fading out
    float turn = 0;     // another turning
    float barY = 0;     // the bar, up
    float zoom = 1;     // the world's sprites, their places and sizes scaled (on the same grid)
    std::string counter = "0/5";
    Color clear{0.2f, 0.3f, 0.4f, 1};
    bool hasWorld = true;
    bool inLayer = true;  // drawn as the world (false: the same calls, as anything else)
    void Draw(RenderDevice& r, const Covers& c, TextureInfo sprite) const {
        r.Clear(clear);
        if (hasWorld) {
            if (inLayer) r.BeginWorld(originX, originY);
            for (int i = 0; i < world; ++i) {
                auto grid = [&](float v) { return std::round(v * zoom * 256) / 256; };
                float x = grid(float(i % 9) * 140.5f - 200.25f), y = grid(float(i / 9) * 190.75f + 300.5f);
                float degrees = float((i * 17) % 40) - 20 + (i == 31 ? turn : 0);
                r.DrawTexture(sprite, {x - float(originX), y - float(originY), grid(150), grid(170)}, degrees,
                              {1, 1, 1, i == 40 ? fade : (i % 5 ? 1.0f : 0.7f)}, i % 3 == 0);
            }
            r.EndWorld();
        }
        r.DrawTexture(sprite, {40, 1760, 120, 120}, 0, {1, 1, 1, 1});  // a button over the world
        r.DrawTexture(c.bar, {0, barY, 1080, 600}, 0, {1, 1, 1, 1});
        r.DrawTexture(sprite, {60, barY + 200, 160, 160}, 0, {1, 1, 1, 1});
        r.DrawText(counter, 48, {0, barY + 60, 1080, 80}, TextAlign::Center, {1, 1, 1, 1}, 0);
    }
};

// The world drawn into a layer of its own: a pan moves what it holds and draws only what comes
// into view, and each frame, whatever changed in the world or over it, has the pixels of the
// same frame drawn whole.
TEST(WindowDraw, AWorldKeptInItsLayerMatchesFramesDrawnWhole) {
    std::string whyNot;
    std::unique_ptr<Platform> p = WindowForTest(whyNot);
    if (!p) GTEST_SKIP() << whyNot;
    Scratch scratch;
    RenderDevice& r = p->Renderer();
    WriteQoi(scratch.File("sprite.qoi"), 150, 170, [](int x, int y) -> std::array<std::uint8_t, 4> {
        const bool inside = (x - 75) * (x - 75) + (y - 85) * (y - 85) < 70 * 70;
        return {std::uint8_t(x * 3), std::uint8_t(y), std::uint8_t(255 - x), std::uint8_t(inside ? 255 : (x + y) % 90)};
    });
    TextureInfo sprite = r.LoadTexture(scratch.File("sprite.qoi"));
    Covers covers = MakeCovers(r, scratch.File(""));
    ASSERT_TRUE(sprite && covers.bar && covers.block);
    auto shot = [&](const std::string& name) { return PresentAndRead(*p, scratch.File(name + ".png")); };
    struct Step {
        const char* what;
        std::function<void(LayeredScene&)> apply;
        std::size_t maxLayerPixels;  // of the world's layer drawn again; ~0 for no bound
    };
    const std::size_t kAny = ~std::size_t(0);
    const std::size_t kWorldRows = kBarOpaqueFrom + 2;
    const Step steps[] = {
        {"nothing", [](LayeredScene&) {}, 0},
        {"panned right", [](LayeredScene& s) { s.originX -= 7; }, 7 * kWorldRows},
        {"panned up and left", [](LayeredScene& s) { s.originY += 5, s.originX += 3; }, 3 * kWorldRows + 5 * kScreenWidth},
        {"panned across the layer's edge", [](LayeredScene& s) { s.originX += 1000, s.originY -= 300; }, kAny},
        {"a sprite turned", [](LayeredScene& s) { s.turn += 9; }, kAny},
        {"a sprite fading as the world panned", [](LayeredScene& s) { s.fade = 0.4f, s.originX += 11; }, kAny},
        {"the counter changed as the world panned", [](LayeredScene& s) { s.counter = "1/5", s.originY -= 6; }, 6 * kScreenWidth},
        {"the counter changed, the world still", [](LayeredScene& s) { s.counter = "2/5"; }, 0},
        {"the bar moved down, the world still", [](LayeredScene& s) { s.barY -= 120; }, 120 * kScreenWidth},
        {"the bar moved back up as the world panned", [](LayeredScene& s) { s.barY += 120, s.originX -= 4; }, kAny},
        {"two sprites gone", [](LayeredScene& s) { s.world -= 2; }, kAny},
        {"zoomed in", [](LayeredScene& s) { s.zoom = 1.25f; }, kAny},
        {"zoomed in further as the world panned", [](LayeredScene& s) { s.zoom = 1.5f, s.originX += 40; }, kAny},
        {"panned after the zoom", [](LayeredScene& s) { s.originX -= 6; }, kAny},
        {"panned on", [](LayeredScene& s) { s.originY += 4; }, 4 * kScreenWidth},
        {"a jump far off", [](LayeredScene& s) { s.originX += 40000, s.originY -= 25000; }, kAny},
        {"another background", [](LayeredScene& s) { s.clear = {0.5f, 0.1f, 0.1f, 1}; }, kAny},
        {"no world", [](LayeredScene& s) { s.hasWorld = false; }, 0},
        {"the world back", [](LayeredScene& s) { s.hasWorld = true; }, kAny},
        {"panned after it came back", [](LayeredScene& s) { s.originX += 9; }, 9 * kWorldRows},
    };
    LayeredScene scene;
    scene.Draw(r, covers, sprite);
    shot("first");
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.apply(scene);
        scene.Draw(r, covers, sprite);
        std::vector<std::uint32_t> kept = shot("kept");
        const std::size_t layer = DesktopLayerRepaintedPixels(*p);
        if (step.maxLayerPixels != kAny) {
            EXPECT_LE(layer, step.maxLayerPixels) << "the layer was drawn again beyond what changed";
        }
        r.InvalidateFrame();
        scene.Draw(r, covers, sprite);
        EXPECT_EQ(Differ(kept, shot("whole")), 0u) << "pixels that differ from drawing it whole";
    }
    // The layer's pixels land where the world's belong: drawn straight into the frame, the world
    // differs only where the driver rounds a sprite's edge pixels differently at another place
    // (a few hundred pixels). (A frame drawn without a world lets the layer go.)
    for (std::array<int, 2> pan : {std::array<int, 2>{7, 0}, {-1003, 301}, {37, -13}}) {
        SCOPED_TRACE(std::to_string(pan[0]) + ", " + std::to_string(pan[1]));
        scene.inLayer = true;
        scene.Draw(r, covers, sprite);
        p->Present();
        scene.originX += pan[0], scene.originY += pan[1];
        scene.Draw(r, covers, sprite);
        std::vector<std::uint32_t> kept = shot("moved");
        scene.inLayer = false;
        scene.Draw(r, covers, sprite);
        EXPECT_LT(Differ(kept, shot("straight")), std::size_t(kScreenWidth)) << "pixels that differ from the world drawn straight";
    }
}

// In a window, a picture decoded between frames becomes a texture as the next frame is shown
// (while the driver draws that frame), not when something draws it.
TEST(WindowDraw, APictureDecodedBetweenFramesIsMadeAsAFrameIsShown) {
    std::string whyNot;
    std::unique_ptr<Platform> p = WindowForTest(whyNot);
    if (!p) GTEST_SKIP() << whyNot;
    Scratch scratch;
    const std::string file = scratch.File("asked.qoi");
    WriteQoi(file, 64, 48, [](int x, int y) -> std::array<std::uint8_t, 4> {
        return {std::uint8_t(x * 4), std::uint8_t(y * 5), 90, 255};
    });
    const std::string log = scratch.File("frames.tsv");
    ASSERT_TRUE(FrameLog::Open(log));
    RenderDevice& r = p->Renderer();
    ASSERT_TRUE(r.RequestTexture(file));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // decoded on a worker
    r.Clear({0, 0, 0, 1});
    p->Present();
    FrameLog::Open("");
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("decode\t" + file), std::string::npos) << text;
}

// Text sizes readied ahead have their glyphs rendered on another thread. Texts drawn at such
// a size come out as without it: while its glyphs are under way (the size's own font), and
// after (the font they were rendered with).
TEST(WindowDraw, TextsAtASizeReadiedAheadComeOutAsWithout) {
    if (!fs::exists(kFont)) GTEST_SKIP() << "needs the DejaVu font (fonts-dejavu-core)";
    Scratch scratch;
    const std::string texts[2] = {"Welcome to Everland", "Can you find all 25?"};
    auto draw = [](Platform& p, const std::string& text, const std::string& file) {
        RenderDevice& r = p.Renderer();
        r.Clear({0.2f, 0.3f, 0.4f, 1});
        r.DrawText(text, 61, {40, 300, 1000, 400}, TextAlign::Center, {1, 0.9f, 0.2f, 1}, 700);
        return PresentAndRead(p, file);
    };
    std::vector<std::uint32_t> plain[2];
    {
        std::string whyNot;
        std::unique_ptr<Platform> p = WindowForTest(whyNot);
        if (!p) GTEST_SKIP() << whyNot;
        for (int i = 0; i < 2; ++i) plain[i] = draw(*p, texts[i], scratch.File("plain.png"));
    }
    std::string whyNot;
    std::unique_ptr<Platform> p = WindowForTest(whyNot);
    if (!p) GTEST_SKIP() << whyNot;
    p->Renderer().PrepareTextSize(61);
    EXPECT_EQ(Differ(plain[0], draw(*p, texts[0], scratch.File("early.png"))), 0u) << "drawn while the glyphs are rendered";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Differ(plain[1], draw(*p, texts[1], scratch.File("late.png"))), 0u) << "drawn with the glyphs rendered ahead";
    p->Renderer().PrepareTextSize(61);  // once is enough: nothing changes
    EXPECT_EQ(Differ(plain[0], draw(*p, texts[0], scratch.File("again.png"))), 0u);
}

// A large picture decoded between loads is made in bands of rows over the frames that follow.
// Drawn scaled, turned, mirrored and faded, it gives the pixels it gives made in one texture.
TEST(WindowDraw, ALargePictureMadeInBandsDrawsAsOneTextureDoes) {
    std::string whyNot;
    std::unique_ptr<Platform> p = WindowForTest(whyNot);
    if (!p) GTEST_SKIP() << whyNot;
    Scratch scratch;
    // 4.8 MB of pixels with edges in every direction and see-through parts.
    auto at = [](int x, int y) -> std::array<std::uint8_t, 4> {
        return {std::uint8_t(x * 7 + y), std::uint8_t((x / 9 + y / 7) % 2 ? 230 : 20), std::uint8_t(y * 3),
                std::uint8_t((x + y) % 50 < 25 ? 255 : 120)};
    };
    const std::string banded = scratch.File("banded.qoi"), whole = scratch.File("whole.qoi");
    WriteQoi(banded, 1000, 1200, at);
    WriteQoi(whole, 1000, 1200, at);
    const std::string log = scratch.File("frames.tsv");
    ASSERT_TRUE(FrameLog::Open(log));
    RenderDevice& r = p->Renderer();
    TextureInfo b = r.RequestTexture(banded);
    ASSERT_TRUE(b);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // decoded on a worker
    r.Clear({0, 0, 0, 1});
    p->Present();  // its first band
    TextureInfo w = r.LoadTexture(whole);
    ASSERT_TRUE(w);
    struct Draw {
        Rect dest;
        float degrees;
        bool mirrorX, mirrorY;
        float alpha;
    };
    const Draw draws[] = {{{0, 0, 1080, 1920}, 0, false, false, 1},
                          {{100.3f, 250.7f, 731.2f, 1402.9f}, 0, false, false, 0.8f},
                          {{200.5f, 300.25f, 500, 600}, 33, false, false, 1},
                          {{40.1f, 900.6f, 1010.4f, 700.3f}, -12, true, true, 0.9f},
                          {{300, 100, 400, 1700}, 0, false, true, 1}};
    for (const Draw& d : draws) {
        auto frame = [&](TextureInfo t, const std::string& name) {
            r.Clear({0.2f, 0.1f, 0.3f, 1});
            r.DrawTexture(t, d.dest, d.degrees, {1, 1, 1, d.alpha}, d.mirrorX, d.mirrorY);
            r.InvalidateFrame();
            return PresentAndRead(*p, scratch.File(name));
        };
        const std::vector<std::uint32_t> inBands = frame(b, "bands.png"), one = frame(w, "whole.png");
        // The same to a level or two (the bands' texture coordinates are worked out apart), but
        // for a pixel or two on the outline of a turned one, whose corners are too.
        std::size_t off = 0;
        for (std::size_t i = 0; i < one.size(); ++i)
            for (int shift = 8; shift < 32; shift += 8)
                if (std::abs(int((one[i] >> shift) & 255) - int((inBands[i] >> shift) & 255)) > 2) {
                    ++off;
                    break;
                }
        EXPECT_LE(off, 4u) << d.degrees << " degrees";
    }
    // Released with its bands half made, asked for again, and finished by a load that begins
    // meanwhile: it is made once more, whole and right.
    const std::string again = scratch.File("again.qoi");
    WriteQoi(again, 1000, 1200, at);
    TextureInfo a = r.RequestTexture(again);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    r.Clear({0, 0, 0, 1});
    p->Present();
    r.ReleaseTexture(a.id);
    r.Clear({0, 0, 0, 1});
    p->Present();
    ASSERT_EQ(r.RequestTexture(again).id, a.id);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    r.Clear({0, 0, 0, 1});
    p->Present();
    r.BeginLoad();
    r.FinishTextures();
    EXPECT_GT(r.TextureBytes(a.id), 0u);
    auto shotOf = [&](TextureInfo t, const std::string& name) {
        r.Clear({0.2f, 0.1f, 0.3f, 1});
        r.DrawTexture(t, {0, 0, 1080, 1920}, 0, {1, 1, 1, 1});
        r.InvalidateFrame();
        return PresentAndRead(*p, scratch.File(name));
    };
    const std::vector<std::uint32_t> madeAgain = shotOf(a, "again.png");
    EXPECT_LE(Differ(madeAgain, shotOf(w, "whole-again.png")), std::size_t(kScreenWidth) * 8) << "pixels that differ by a level or two";
    FrameLog::Open("");
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("bands\t" + banded + ": 3"), std::string::npos) << text;
}

// The window's start leaves the sound mixer out: the sound device begins to open only once the
// window has shown its first frames, and what is played before that sounds once it is there.
TEST(WindowStart, TheSoundDeviceOpensOnceTheFirstFramesAreShown) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string whyNot;
    std::unique_ptr<Platform> p = WindowForTest(whyNot);
    if (!p) GTEST_SKIP() << whyNot;
    Scratch scratch;
    WriteWav(scratch.File("loop.wav"));
    AudioDevice& audio = p->Audio();
    std::uint32_t music = audio.Play(audio.LoadClip(scratch.File("loop.wav")), 1, true);
    ASSERT_NE(music, 0u);
    for (int frame = 1; frame < kFramesBeforeLateLibraries; ++frame) {
        p->Renderer().Clear({0, 0, 0, 1});
        p->Present();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(audio.Update()) << "opened before the first frames were shown";
    p->Renderer().Clear({0, 0, 0, 1});
    p->Present();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!audio.Update() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(audio.Update());
    EXPECT_TRUE(audio.IsPlaying(music));
}

TEST(HeadlessPlatform, MissingFontLogsOneErrorAndDrawsNoText) {
    Scratch scratch;
    LogCapture log;
    auto p = CreateHeadlessPlatform({scratch.File("absent.ttf")});
    ASSERT_TRUE(p);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Lines()[0].error);
    p->Renderer().Clear({0, 0, 0, 1});
    p->Renderer().DrawText("Lantern", 80, {0, 0, 1080, 1920}, TextAlign::Center, {1, 1, 1, 1}, 0);
    p->Present();
    ASSERT_TRUE(p->Renderer().SaveScreenshot(scratch.File("shot.png")));
    int w = 0, h = 0;
    std::vector<std::uint32_t> px;
    ASSERT_TRUE(ReadPng(scratch.File("shot.png"), w, h, px));
    for (std::uint32_t v : px) ASSERT_EQ(v, 0x000000FFu);
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(HeadlessPlatform, PlatformsMadeOneAfterAnotherEachDraw) {
    Scratch scratch;
    for (int i = 0; i < 3; ++i) {
        auto p = CreateHeadlessPlatform({kFont});
        ASSERT_TRUE(p);
        auto other = CreateHeadlessPlatform({kFont});  // and two alive at once
        ASSERT_TRUE(other);
        p->Renderer().Clear({0, 1, 0, 1});
        other->Renderer().Clear({1, 0, 0, 1});
        p->Present();
        std::string file = scratch.File("shot" + std::to_string(i) + ".png");
        ASSERT_TRUE(p->Renderer().SaveScreenshot(file));
        int w = 0, h = 0;
        std::vector<std::uint32_t> px;
        ASSERT_TRUE(ReadPng(file, w, h, px));
        EXPECT_EQ(px[0], 0x00FF00FFu);
    }
}

TEST(HeadlessPlatform, FrameTimeIsTheFixedStep) {
    auto p = CreateHeadlessPlatform({kFont});
    ASSERT_TRUE(p);
    EXPECT_FLOAT_EQ(p->FrameTime(), 1.0f / 60.0f);
    p->Present();
    EXPECT_FLOAT_EQ(p->FrameTime(), 1.0f / 60.0f);
    p->SetFrameTime(0.5f);
    EXPECT_FLOAT_EQ(p->FrameTime(), 0.5f);
    auto slow = CreateHeadlessPlatform({kFont, 0.25f});
    EXPECT_FLOAT_EQ(slow->FrameTime(), 0.25f);
}

InputEvent Ev(InputEvent::Kind kind, Vec2 p = {}, int finger = 0) {
    InputEvent e;
    e.kind = kind;
    e.position = p;
    e.fingerId = finger;
    return e;
}

TEST(HeadlessPlatform, QueuedInputArrivesAtTheNextPoll) {
    using K = InputEvent::Kind;
    auto p = CreateHeadlessPlatform({kFont});
    ASSERT_TRUE(p);
    InputAccumulator in;
    const InputState& s = in.State();

    p->Queue(Ev(K::PointerDown, {100, 200}));
    EXPECT_FALSE(s.primaryHeld);  // nothing before the poll
    p->PollInput(in);
    EXPECT_TRUE(s.primaryDown);
    EXPECT_TRUE(s.primaryHeld);
    EXPECT_EQ(s.pointer, (Vec2{100, 200}));

    p->PollInput(in);  // nothing queued: still held, no longer "down this frame"
    EXPECT_FALSE(s.primaryDown);
    EXPECT_TRUE(s.primaryHeld);

    p->QueueFrame({Ev(K::PointerMove, {150, 260})});
    p->QueueFrame({Ev(K::PointerUp, {150, 260})});
    EXPECT_EQ(p->PendingFrames(), 2);
    p->PollInput(in);
    EXPECT_TRUE(s.primaryHeld);
    ASSERT_EQ(s.touches.size(), 1u);
    EXPECT_EQ(s.touches[0].delta, (Vec2{50, 60}));
    p->PollInput(in);
    EXPECT_TRUE(s.primaryUp);
    EXPECT_FALSE(s.primaryHeld);
    EXPECT_EQ(p->PendingFrames(), 0);
}

TEST(HeadlessPlatform, QueueJoinsTheNextBatchEvenWithLaterFramesWaiting) {
    using K = InputEvent::Kind;
    auto p = CreateHeadlessPlatform({kFont});
    ASSERT_TRUE(p);
    InputAccumulator in;
    p->QueueFrame({Ev(K::FingerDown, {10, 10}, 3)});
    p->QueueFrame({Ev(K::FingerUp, {10, 10}, 3)});
    InputEvent wheel = Ev(K::Wheel);
    wheel.wheel = 2;
    p->Queue(wheel);
    p->Queue(Ev(K::Quit));
    p->PollInput(in);
    EXPECT_TRUE(in.State().primaryDown);
    EXPECT_FLOAT_EQ(in.State().wheel, 2);
    EXPECT_TRUE(in.State().quit);
    p->PollInput(in);
    EXPECT_TRUE(in.State().primaryUp);
    EXPECT_FLOAT_EQ(in.State().wheel, 0);
    EXPECT_FALSE(in.State().quit);
}

TEST(HeadlessAudio, RecordsPlaysAndVoiceState) {
    Scratch scratch;
    WriteWav(scratch.File("find.wav"));
    WriteText(scratch.File("notes.wav"), "not a sound");
    auto p = CreateHeadlessPlatform({kFont});
    ASSERT_TRUE(p);
    AudioDevice& audio = p->Audio();
    NullAudioDevice& null = p->NullAudio();

    EXPECT_EQ(audio.LoadClip(scratch.File("absent.wav")), 0u);
    EXPECT_EQ(audio.LoadClip(scratch.File("notes.wav")), 0u);
    EXPECT_EQ(audio.Play(0, 1, false), 0u);
    std::uint32_t clip = audio.LoadClip(scratch.File("find.wav"));
    ASSERT_NE(clip, 0u);
    EXPECT_EQ(audio.LoadClip(scratch.File("find.wav")), clip);

    std::uint32_t a = audio.Play(clip, 0.5f, false);
    std::uint32_t b = audio.Play(clip, 1, true);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, a);
    EXPECT_EQ(null.PlayCount(scratch.File("find.wav")), 2);
    EXPECT_EQ(null.PlayCount(scratch.File("absent.wav")), 0);
    ASSERT_TRUE(null.Voice(b));
    EXPECT_TRUE(null.Voice(b)->loop);
    EXPECT_FLOAT_EQ(null.Voice(a)->volume, 0.5f);

    audio.Pause(b);
    EXPECT_FALSE(audio.IsPlaying(b));
    EXPECT_TRUE(null.Voice(b)->paused);
    audio.Resume(b);
    EXPECT_TRUE(audio.IsPlaying(b));
    audio.SetVolume(b, 0);
    EXPECT_FLOAT_EQ(null.Voice(b)->volume, 0);

    audio.Stop(a);
    EXPECT_FALSE(audio.IsPlaying(a));
    EXPECT_EQ(null.Voice(a), nullptr);
    audio.Resume(a);  // a spent id does nothing
    EXPECT_FALSE(audio.IsPlaying(a));
    EXPECT_TRUE(audio.IsPlaying(b));
    EXPECT_EQ(null.ActiveVoices(), 1);
}

// The mixer on SDL's silent driver: the same voice rules as the desktop.
TEST(PlatformSdlAudio, StaleVoicesDoNothing) {
    Scratch scratch;
    WriteWav(scratch.File("loop.wav"));
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::unique_ptr<AudioDevice> audio = CreateSdlAudioDevice();
    while (!audio->Update()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(audio->LoadClip(scratch.File("absent.wav")), 0u);
    std::uint32_t clip = audio->LoadClip(scratch.File("loop.wav"));
    ASSERT_NE(clip, 0u);
    EXPECT_EQ(audio->LoadClip(scratch.File("loop.wav")), clip);

    std::uint32_t first = audio->Play(clip, 1, true);
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(audio->IsPlaying(first));
    audio->Pause(first);
    EXPECT_FALSE(audio->IsPlaying(first));
    audio->Resume(first);
    EXPECT_TRUE(audio->IsPlaying(first));
    audio->Stop(first);
    EXPECT_FALSE(audio->IsPlaying(first));

    // The next sound may take the same channel; the old id must not reach it.
    std::uint32_t second = audio->Play(clip, 1, true);
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    audio->Stop(first);
    audio->Pause(first);
    EXPECT_FALSE(audio->IsPlaying(first));
    EXPECT_TRUE(audio->IsPlaying(second));

    // More voices than the mixer starts with.
    std::vector<std::uint32_t> voices;
    for (int i = 0; i < 40; ++i) voices.push_back(audio->Play(clip, 0.1f, true));
    for (std::uint32_t v : voices) EXPECT_TRUE(audio->IsPlaying(v));
    EXPECT_TRUE(audio->IsPlaying(second));
}

// The device opens on a thread of its own, and the game never waits for it (a missing sound
// card takes a tenth of a second to give up on): what is asked meanwhile happens once it is there.
TEST(PlatformSdlAudio, NothingWaitsForTheDeviceToOpen) {
    Scratch scratch;
    WriteWav(scratch.File("loop.wav"));
    WriteWav(scratch.File("blip.wav"), 400);
    std::ofstream(scratch.File("noise.wav")) << "not a sound";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::unique_ptr<AudioDevice> audio = CreateSdlAudioDevice([released] { released.wait(); });

    EXPECT_EQ(audio->LoadClip(scratch.File("absent.wav")), 0u);
    std::uint32_t loop = audio->LoadClip(scratch.File("loop.wav"));
    std::uint32_t blip = audio->LoadClip(scratch.File("blip.wav"));
    std::uint32_t noise = audio->LoadClip(scratch.File("noise.wav"));  // not read yet: it cannot tell
    ASSERT_NE(loop, 0u);
    ASSERT_NE(blip, 0u);
    EXPECT_NE(noise, 0u);
    EXPECT_EQ(audio->LoadClip(scratch.File("loop.wav")), loop);
    EXPECT_EQ(audio->Play(0, 1, true), 0u);

    std::uint32_t music = audio->Play(loop, 0.5f, true);
    std::uint32_t paused = audio->Play(loop, 1, true);
    std::uint32_t stopped = audio->Play(loop, 1, true);
    std::uint32_t once = audio->Play(blip, 1, false);
    std::uint32_t unreadable = audio->Play(noise, 1, false);
    for (std::uint32_t v : {music, paused, stopped, once, unreadable}) EXPECT_NE(v, 0u);
    audio->Pause(paused);
    audio->Stop(stopped);
    audio->SetVolume(music, 0.25f);
    EXPECT_TRUE(audio->IsPlaying(music));
    EXPECT_FALSE(audio->IsPlaying(paused));
    EXPECT_FALSE(audio->IsPlaying(stopped));
    EXPECT_FALSE(audio->Update());

    release.set_value();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!audio->Update() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(audio->Update());

    // The early voices are the mixer's now, in the state the game left them.
    EXPECT_TRUE(audio->IsPlaying(music));
    EXPECT_FALSE(audio->IsPlaying(paused));
    EXPECT_FALSE(audio->IsPlaying(stopped));
    EXPECT_FALSE(audio->IsPlaying(unreadable));
    audio->Resume(paused);
    EXPECT_TRUE(audio->IsPlaying(paused));
    audio->Resume(stopped);  // a stopped voice stays stopped
    EXPECT_FALSE(audio->IsPlaying(stopped));
    audio->Stop(music);
    EXPECT_FALSE(audio->IsPlaying(music));
    EXPECT_TRUE(audio->IsPlaying(paused));
    // The one-shot sound really played: it ends by itself (400 samples).
    until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (audio->IsPlaying(once) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(audio->IsPlaying(once));
    // Clips asked for from now on load at once.
    EXPECT_EQ(audio->LoadClip(scratch.File("noise.wav")), noise);
    EXPECT_EQ(audio->Play(noise, 1, false), 0u);
    std::uint32_t later = audio->LoadClip(scratch.File("later.wav"));
    EXPECT_EQ(later, 0u);
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)  // the sanitizer has a heap of its own
// The window's start serves large blocks from a stretch of heap on huge pages; after its first
// frame, large blocks are mappings of their own again, which go back to the system when freed,
// and the free top of the heap stays for the next frame's blocks.
void CheckStartHeapThenHeapTop() {
    SetHeapPolicy();
    const std::size_t block = std::size_t(3) << 20;
    auto inside = [](void* p, std::pair<std::uintptr_t, std::uintptr_t> span) {
        auto at = reinterpret_cast<std::uintptr_t>(p);
        return at >= span.first && at < span.second;
    };
    const auto span = BeginStartHeap(std::size_t(16) << 20);
    ASSERT_LT(span.first, span.second);
    EXPECT_EQ(BeginStartHeap(std::size_t(16) << 20).first, 0u);  // once
    void* during = std::malloc(block);
    EXPECT_TRUE(inside(during, span));
    std::free(during);

    EndStartHeap();
    void* after = std::malloc(block);
    EXPECT_FALSE(inside(after, span));
    std::free(after);

    // A block the driver frees at the heap's top, as it does every frame, stays to be used
    // again instead of going back to the system and being faulted in anew.
    const std::size_t frameBlock = std::size_t(700) << 10;
    void* volatile top = std::malloc(frameBlock);  // volatile: the pair must not be left out
    std::memset(top, 1, frameBlock);
    std::free(top);
    EXPECT_GE(mallinfo2().keepcost, frameBlock);
}

TEST(HeapPolicy, LargeBlocksComeFromTheStartHeapUntilItEndsThenTheHeapTopStays) {
    // The start heap is had once a process, and a window opened by an earlier test in this one
    // has had it: the checks run in a process of their own, started afresh.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CheckStartHeapThenHeapTop();
            std::fflush(nullptr);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}
#endif

}  // namespace
}  // namespace gq
