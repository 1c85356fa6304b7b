// Pictures through the resources and the headless backend: asked for without waiting, ready
// to draw once a scene load ends, given up beyond the picture budget once their scene has
// gone, read again (under the same texture) when asked for or drawn; and the pipeline's QOI
// copies draw exactly as their PNGs, or, for pictures the scenes always draw smaller, are
// stored smaller and keep their size.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/FrameLog.hpp"
#include "engine/Log.hpp"
#include "engine/Resources.hpp"
#include "engine/World.hpp"
#include "platform/Backends.hpp"
#include "platform/headless/PngRead.hpp"
#include "tests/support/TestHost.hpp"

namespace gq {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFullScreenBytes = std::size_t(kScreenWidth) * kScreenHeight * 4;

class PictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform_ = CreateHeadlessPlatform({std::string(GQ_ASSET_DIR) + "/Fonts/Comfortaa-Bold.ttf"});
        ASSERT_TRUE(platform_);
        fs::create_directories(dir_.Path() + "/Textures");
    }
    RenderDevice& R() { return platform_->Renderer(); }
    std::string Png(const std::string& name) const { return dir_.Path() + "/Textures/" + name + ".png"; }

    // A full-screen picture: one colour, with a lighter square in a corner.
    void MakePicture(const std::string& name, Color c) {
        R().Clear(c);
        R().FillRect({0, 0, 300, 200}, {1, 1, 1, 0.5f});
        platform_->Present();
        ASSERT_TRUE(R().SaveScreenshot(Png(name)));
    }
    // Pictures a, b and c: red, green and blue.
    void MakeRedGreenBlue() {
        MakePicture("a", {1, 0, 0, 1});
        MakePicture("b", {0, 1, 0, 1});
        MakePicture("c", {0, 0, 1, 1});
    }
    // Draws the texture over the whole screen and reads the frame back.
    std::vector<std::uint32_t> Drawn(const TextureInfo& tex) {
        return Drawn(tex, {0, 0, float(kScreenWidth), float(kScreenHeight)});
    }
    // Draws the texture over `dest` and reads that part of the frame back.
    std::vector<std::uint32_t> DrawnAt(const TextureInfo& tex, const Rect& dest) {
        std::vector<std::uint32_t> all = Drawn(tex, dest);
        std::vector<std::uint32_t> part;
        for (int y = int(kScreenHeight - dest.y - dest.h); y < int(kScreenHeight - dest.y); ++y)
            for (int x = int(dest.x); x < int(dest.x + dest.w); ++x) part.push_back(all[std::size_t(y) * kScreenWidth + std::size_t(x)]);
        return part;
    }
    // Draws the texture over `dest` and reads the whole frame back.
    std::vector<std::uint32_t> Drawn(const TextureInfo& tex, const Rect& dest) {
        R().Clear({0, 0, 0, 1});
        R().DrawTexture(tex, dest, 0, {1, 1, 1, 1});
        platform_->Present();
        std::string shot = dir_.Path() + "/shot.png";
        EXPECT_TRUE(R().SaveScreenshot(shot));
        int w = 0, h = 0;
        std::vector<std::uint32_t> px;
        EXPECT_TRUE(ReadPng(shot, w, h, px));
        return px;
    }
    static std::uint32_t Centre(const std::vector<std::uint32_t>& px) {
        return px.empty() ? 0 : px[std::size_t(kScreenHeight / 2) * kScreenWidth + kScreenWidth / 2];
    }

    test::TempDir dir_;
    std::unique_ptr<HeadlessPlatform> platform_;
};

TEST_F(PictureTest, APictureKnowsItsSizeAtOnceAndDrawsOnceTheLoadHasEnded) {
    MakePicture("red", {1, 0, 0, 1});
    Resources res(dir_.Path(), &R(), nullptr);
    res.BeginScene();
    Sprite s = res.LoadSprite("Textures/red");
    ASSERT_TRUE(s);
    EXPECT_EQ(s.texture.width, kScreenWidth);
    EXPECT_EQ(s.texture.height, kScreenHeight);
    res.EndSceneLoad();
    EXPECT_EQ(Centre(Drawn(s.texture)), 0xFF0000FFu);
    EXPECT_FALSE(res.LoadSprite("Textures/absent"));
}

TEST_F(PictureTest, PicturesOfScenesLeftBehindGoBeyondTheBudgetAndComeBackUnderTheSameTexture) {
    MakeRedGreenBlue();
    Resources res(dir_.Path(), &R(), nullptr);
    res.SetPictureBudget(kFullScreenBytes + kFullScreenBytes / 4);  // room for one

    res.BeginScene();
    TextureInfo a = res.LoadSprite("Textures/a").texture, b = res.LoadSprite("Textures/b").texture;
    res.EndSceneLoad();
    EXPECT_EQ(R().TextureBytes(a.id), kFullScreenBytes) << "the running scene's pictures stay, whatever the budget";
    EXPECT_EQ(R().TextureBytes(b.id), kFullScreenBytes);

    res.BeginScene();
    TextureInfo c = res.LoadSprite("Textures/c").texture;
    res.EndSceneLoad();
    EXPECT_EQ(R().TextureBytes(a.id), 0u);
    EXPECT_EQ(R().TextureBytes(b.id), 0u);
    EXPECT_EQ(res.PictureBytes(), kFullScreenBytes);

    res.BeginScene();
    TextureInfo again = res.LoadSprite("Textures/a").texture;
    res.EndSceneLoad();
    EXPECT_EQ(again.id, a.id) << "sprites that kept the old texture still name it";
    EXPECT_EQ(Centre(Drawn(a)), 0xFF0000FFu);
    EXPECT_EQ(R().TextureBytes(c.id), 0u) << "c went in its turn";
    // A released picture drawn without being asked for first is read again on the spot.
    EXPECT_EQ(Centre(Drawn(b)), 0x00FF00FFu);
}

// A released picture that is drawn is read again without the resources asking for it; it still
// counts for the budget, and goes at the next load that is over it. In a load where the new
// scene's own pictures are over the budget, all of those left behind go, oldest first, and one
// of them asked for again in that load comes back.
TEST_F(PictureTest, PicturesReadAgainByBeingDrawnAndPicturesOfALoadOverTheBudgetAreCounted) {
    MakeRedGreenBlue();
    Resources res(dir_.Path(), &R(), nullptr);
    res.SetPictureBudget(kFullScreenBytes + kFullScreenBytes / 4);  // room for one

    res.BeginScene();
    TextureInfo a = res.LoadSprite("Textures/a").texture;
    res.EndSceneLoad();
    res.BeginScene();
    TextureInfo b = res.LoadSprite("Textures/b").texture;
    res.EndSceneLoad();
    ASSERT_EQ(R().TextureBytes(a.id), 0u);
    EXPECT_EQ(Centre(Drawn(a)), 0xFF0000FFu);  // read again, unasked
    ASSERT_EQ(R().TextureBytes(a.id), kFullScreenBytes);
    res.BeginScene();  // asks for nothing: a and b are both left behind, over the budget
    res.EndSceneLoad();
    EXPECT_EQ(res.PictureBytes(), kFullScreenBytes);
    EXPECT_EQ(R().TextureBytes(b.id), kFullScreenBytes) << "the one used last stays";

    res.BeginScene();
    TextureInfo c = res.LoadSprite("Textures/c").texture;
    TextureInfo a2 = res.LoadSprite("Textures/a").texture;  // over the budget on its own
    EXPECT_EQ(R().TextureBytes(b.id), 0u);
    res.LoadSprite("Textures/b");  // left behind and released in this load, asked for again
    res.EndSceneLoad();
    EXPECT_EQ(a2.id, a.id);
    EXPECT_EQ(res.PictureBytes(), 3 * kFullScreenBytes);
    EXPECT_EQ(Centre(Drawn(c)), 0x0000FFFFu);
    EXPECT_EQ(Centre(Drawn(b)), 0x00FF00FFu);
}

// Pictures asked for while a scene plays (the next level's) give nothing up in that frame:
// the budget is kept at the next load, which keeps what it asks for.
TEST_F(PictureTest, PicturesAskedForBetweenLoadsLeaveTheBudgetToTheNextLoad) {
    MakePicture("a", {1, 0, 0, 1});
    MakePicture("b", {0, 1, 0, 1});
    Resources res(dir_.Path(), &R(), nullptr);
    res.SetPictureBudget(kFullScreenBytes + kFullScreenBytes / 4);  // room for one

    res.BeginScene();
    TextureInfo a = res.LoadSprite("Textures/a").texture;
    res.EndSceneLoad();
    res.BeginScene();  // a scene of its own that needs nothing: a is left behind
    res.EndSceneLoad();
    ASSERT_EQ(R().TextureBytes(a.id), kFullScreenBytes) << "within the budget, a stays";

    res.Prefetch({"Textures/b"});
    TextureInfo b = res.LoadSprite("Textures/b").texture;
    EXPECT_EQ(R().TextureBytes(a.id), kFullScreenBytes) << "nothing is given up between loads";
    R().PrepareTextures();

    res.BeginScene();
    EXPECT_EQ(res.LoadSprite("Textures/b").texture.id, b.id);
    res.EndSceneLoad();
    EXPECT_EQ(R().TextureBytes(a.id), 0u);
    EXPECT_EQ(R().TextureBytes(b.id), kFullScreenBytes);
    EXPECT_EQ(Centre(Drawn(b)), 0x00FF00FFu);
}

// Pictures asked for ahead have their files found and headers read on a thread; the frames'
// ends then only hand them to the decoder. They come out as pictures asked for at once do, one
// asked for before keeps its texture and is not read again, and a name with no file names no
// picture.
TEST_F(PictureTest, PicturesAskedForAheadComeOutAsThoseAskedForAtOnce) {
    MakeRedGreenBlue();
    Resources res(dir_.Path(), &R(), nullptr);
    World world(&res);
    const TextureInfo a = res.LoadSprite("Textures/a").texture;
    ASSERT_EQ(res.Decodes(), 1);
    world.PrefetchSoon({"Textures/a", "Textures/b", "Textures/none", "Textures/c"});
    for (int frame = 0; frame < 5000 && res.Decodes() < 3; ++frame) {
        world.EndOfFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(res.Decodes(), 3);
    for (int frame = 0; frame < 10; ++frame) world.EndOfFrame();
    EXPECT_EQ(res.Decodes(), 3) << "each picture is asked for once";
    EXPECT_EQ(res.LoadSprite("Textures/a").texture.id, a.id);
    const TextureInfo b = res.LoadSprite("Textures/b").texture;
    const TextureInfo c = res.LoadSprite("Textures/c").texture;
    EXPECT_EQ(b.width, kScreenWidth);
    EXPECT_EQ(b.height, kScreenHeight);
    EXPECT_FALSE(res.LoadSprite("Textures/none"));
    EXPECT_EQ(res.Decodes(), 3);
    EXPECT_EQ(Centre(Drawn(b)), 0x00FF00FFu);
    EXPECT_EQ(Centre(Drawn(c)), 0x0000FFFFu);
}

// A picture released to keep within the budget and then asked for ahead is looked at on the
// thread like a new one, and comes back under its own texture id with its own pixels.
TEST_F(PictureTest, APictureReleasedAndAskedForAheadComesBackAsItWas) {
    MakeRedGreenBlue();
    Resources res(dir_.Path(), &R(), nullptr);
    res.SetPictureBudget(kFullScreenBytes + kFullScreenBytes / 4);  // room for one
    World world(&res);
    res.BeginScene();
    const TextureInfo a = res.LoadSprite("Textures/a").texture;
    res.EndSceneLoad();
    res.BeginScene();
    res.LoadSprite("Textures/b");
    res.EndSceneLoad();
    ASSERT_EQ(R().TextureBytes(a.id), 0u) << "a is released";
    const int decodes = res.Decodes();
    world.PrefetchSoon({"Textures/a"});
    for (int frame = 0; frame < 5000 && res.Decodes() == decodes; ++frame) {
        world.EndOfFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(res.Decodes(), decodes + 1);
    EXPECT_EQ(res.LoadSprite("Textures/a").texture.id, a.id);
    EXPECT_EQ(Centre(Drawn(a)), 0xFF0000FFu);
}

// The memory of released pictures goes back some frames after a load, once loads have given up
// enough to be worth the walk over the heap: a next level's few item pictures do not.
TEST_F(PictureTest, ReleasedPicturesMemoryGoesBackOnceThereIsEnoughOfIt) {
    MakeRedGreenBlue();
    {
        // 100 x 100 grey, every pixel written out (QOI_OP_RGBA).
        std::ofstream q(dir_.Path() + "/Textures/small.qoi", std::ios::binary);
        const unsigned char header[14] = {'q', 'o', 'i', 'f', 0, 0, 0, 100, 0, 0, 0, 100, 4, 0};
        q.write(reinterpret_cast<const char*>(header), sizeof header);
        const unsigned char pixel[5] = {0xFF, 128, 128, 128, 255};
        for (int i = 0; i < 100 * 100; ++i) q.write(reinterpret_cast<const char*>(pixel), sizeof pixel);
        const unsigned char end[8] = {0, 0, 0, 0, 0, 0, 0, 1};
        q.write(reinterpret_cast<const char*>(end), sizeof end);
    }
    const std::string log = dir_.Path() + "/frames.tsv";
    Resources res(dir_.Path(), &R(), nullptr);
    res.SetPictureBudget(1);  // nothing beyond the running scene's
    auto scene = [&](std::vector<std::string> pictures) {
        res.BeginScene();
        for (const std::string& p : pictures) res.LoadSprite("Textures/" + p);
        res.EndSceneLoad();
        for (int i = 0; i < 60; ++i) res.EndOfFrame();
    };
    auto trims = [&] {
        FrameLog::Open("");
        std::ifstream in(log);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t n = 0;
        for (std::size_t at = text.find("trim\t"); at != std::string::npos; at = text.find("trim\t", at + 1)) ++n;
        return n;
    };
    scene({"small"});
    ASSERT_TRUE(FrameLog::Open(log));
    scene({"a"});  // the small one released
    EXPECT_EQ(trims(), 0u);
    ASSERT_TRUE(FrameLog::Open(log));
    scene({"b"});  // a released: a full screen's pixels, a little short of 8 MiB
    scene({"c"});  // and b: the two together are enough
    EXPECT_EQ(trims(), 1u);
}

// A picture only hidden things ask for (a panel not yet open) does not hold up its scene's
// load, nor its first frame: it becomes a texture as a later frame begins (the first to begin
// once its decode is done), and drawn before that it is waited for. One that something shown
// asks for too is ready with the load.
TEST_F(PictureTest, PicturesOfHiddenPanelsWaitForTheSceneToBeShown) {
    MakePicture("shown", {1, 0, 0, 1});
    MakePicture("panel", {0, 1, 0, 1});
    MakePicture("both", {0, 0, 1, 1});
    MakePicture("early", {1, 1, 0, 1});
    const std::string log = dir_.Path() + "/frames.tsv";
    ASSERT_TRUE(FrameLog::Open(log));
    Resources res(dir_.Path(), &R(), nullptr);
    res.BeginScene();
    TextureInfo shown = res.LoadSprite("Textures/shown").texture;
    TextureInfo panel = res.LoadSprite("Textures/panel", false).texture;
    TextureInfo both = res.LoadSprite("Textures/both", false).texture;
    res.LoadSprite("Textures/both");
    res.EndSceneLoad();
    FrameLog::Event("mark", "load");
    R().PrepareTextures();  // the scene's first frame
    FrameLog::Event("mark", "first frame");
    FrameLog::Open("");
    auto read = [](const std::string& file) {
        std::ifstream in(file);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string text = read(log);
    auto at = [&](const std::string& what) { return text.find(what); };
    ASSERT_NE(at("shown.png"), std::string::npos);
    EXPECT_LT(at("shown.png"), at("\tload"));
    EXPECT_LT(at("both.png"), at("\tload"));
    EXPECT_EQ(at("panel.png"), std::string::npos) << "made in the load or the first frame";
    // The frames after, each with a log of its own, until one begins with the panel's picture
    // made (from its finished decode, not waited for).
    bool made = false;
    for (int frame = 2; frame < 1000 && !made; ++frame) {
        const std::string each = dir_.Path() + "/frame.tsv";
        ASSERT_TRUE(FrameLog::Open(each));
        R().PrepareTextures();
        FrameLog::Open("");
        const std::string lines = read(each);
        const std::size_t line = lines.find("panel.png");
        made = line != std::string::npos;
        if (made) EXPECT_EQ(lines.rfind("decode\t", line), lines.rfind('\n', line) + 1) << lines;
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(made) << "not made as a frame began";
    EXPECT_EQ(Centre(Drawn(shown)), 0xFF0000FFu);
    EXPECT_EQ(Centre(Drawn(panel)), 0x00FF00FFu);
    EXPECT_EQ(Centre(Drawn(both)), 0x0000FFFFu);

    // Drawn in the first frame after all: waited for then.
    res.BeginScene();
    TextureInfo early = res.LoadSprite("Textures/early", false).texture;
    res.EndSceneLoad();
    EXPECT_EQ(Centre(Drawn(early)), 0xFFFF00FFu);
}

TEST_F(PictureTest, AFileWithAPictureHeaderButNoPictureIsLeftEmptyWithAnErrorLine) {
    MakePicture("good", {1, 0, 0, 1});
    std::ifstream in(Png("good"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(Png("broken"), std::ios::binary) << bytes.substr(0, 33) << std::string(100, '\0');
    Resources res(dir_.Path(), &R(), nullptr);
    LogCapture log;
    res.BeginScene();
    Sprite s = res.LoadSprite("Textures/broken");
    res.EndSceneLoad();
    EXPECT_EQ(s.texture.width, kScreenWidth) << "the size its header gives";
    EXPECT_EQ(Centre(Drawn(s.texture)), 0x000000FFu) << "draws nothing";
    bool named = false;
    for (const LogLine& l : log.Lines()) named = named || (l.error && l.text.find("broken.png") != std::string::npos);
    EXPECT_TRUE(named);
}

TEST_F(PictureTest, TheQoiCopyOfAPictureIsLoadedAndDrawsExactlyAsItsPng) {
    MakePicture("pic", {0.2f, 0.6f, 0.9f, 1});
    std::string tool = std::string(GQ_BINARY_DIR) + "/tools/gq_texpack --dir " + dir_.Path() + "/Textures > /dev/null";
    ASSERT_EQ(std::system(tool.c_str()), 0);
    ASSERT_TRUE(fs::exists(dir_.Path() + "/Textures/pic.qoi"));
    Resources res(dir_.Path(), &R(), nullptr);
    EXPECT_EQ(res.FileFor("Textures/pic", {".qoi", ".png"}), dir_.Path() + "/Textures/pic.qoi");
    res.BeginScene();
    Sprite fromQoi = res.LoadSprite("Textures/pic");
    res.EndSceneLoad();
    std::vector<std::uint32_t> qoi = Drawn(fromQoi.texture);
    std::vector<std::uint32_t> png = Drawn(R().LoadTexture(Png("pic")));
    ASSERT_EQ(qoi.size(), png.size());
    EXPECT_TRUE(qoi == png);
    EXPECT_NE(Centre(qoi), 0x000000FFu);
}

TEST_F(PictureTest, APictureTheScenesOnlyDrawSmallerIsStoredSmallerAndKeepsItsSize) {
    fs::create_directories(dir_.Path() + "/Textures/props");
    fs::create_directories(dir_.Path() + "/scenes");
    MakePicture("props/far", {0.2f, 0.6f, 0.9f, 1});
    MakePicture("props/shown", {0.9f, 0.6f, 0.2f, 1});
    MakePicture("props/unplaced", {0.5f, 0.5f, 0.5f, 1});
    // At the closest zoom (6) a world unit takes 160 pixels: "far", a quarter of a unit per 100
    // of its pixels, takes 0.4 screen pixels a pixel. "shown" is also an interface image.
    std::ofstream(dir_.Path() + "/scenes/scenes.json") << R"({"scenes": ["play.json"]})";
    std::ofstream(dir_.Path() + "/scenes/play.json") << R"({"objects": [
        {"name": "cam", "components": [{"type": "Camera", "orthographicSize": 10}, {"type": "PanZoom", "zoomOutMin": 6}]},
        {"name": "a", "scale": [0.25, 0.25, 1], "components": [{"type": "SpriteRenderer", "sprite": "Textures/props/far"}]},
        {"name": "b", "scale": [0.1, 0.1, 1], "components": [{"type": "SpriteRenderer", "sprite": "Textures/props/shown"}]},
        {"name": "Canvas", "components": [{"type": "Canvas"}],
         "children": [{"name": "i", "components": [{"type": "Image", "sprite": "Textures/props/shown"}]}]}]})";
    std::string tool = std::string(GQ_BINARY_DIR) + "/tools/gq_texpack --dir " + dir_.Path() + "/Textures --scenes " +
                       dir_.Path() + "/scenes --fit props > /dev/null";
    ASSERT_EQ(std::system(tool.c_str()), 0);

    Resources res(dir_.Path(), &R(), nullptr);
    res.BeginScene();
    Sprite far = res.LoadSprite("Textures/props/far"), shown = res.LoadSprite("Textures/props/shown"),
           unplaced = res.LoadSprite("Textures/props/unplaced");
    res.EndSceneLoad();
    // Stored at 0.4 of its size and half as much again: 0.6.
    const std::size_t farW = kScreenWidth * 6 / 10, farH = kScreenHeight * 6 / 10;
    EXPECT_EQ(R().TextureBytes(far.texture.id), farW * farH * 4);
    EXPECT_EQ(far.texture.width, kScreenWidth) << "laid out at the picture's own size";
    EXPECT_EQ(far.texture.height, kScreenHeight);
    EXPECT_EQ(R().TextureBytes(shown.texture.id), kFullScreenBytes) << "drawn at sizes the scenes do not tell";
    EXPECT_EQ(R().TextureBytes(unplaced.texture.id), kFullScreenBytes) << "placed nowhere";

    // Drawn where the closest zoom draws it, it looks as its PNG does there.
    Rect at{100, 100, kScreenWidth * 0.4f, kScreenHeight * 0.4f};
    std::vector<std::uint32_t> copy = DrawnAt(far.texture, at), png = DrawnAt(R().LoadTexture(Png("props/far")), at);
    ASSERT_EQ(copy.size(), png.size());
    double worst = 0, total = 0;
    for (std::size_t i = 0; i < copy.size(); ++i)
        for (int shift : {8, 16, 24}) {
            double d = std::abs(int(copy[i] >> shift & 0xFF) - int(png[i] >> shift & 0xFF));
            worst = std::max(worst, d);
            total += d;
        }
    EXPECT_LT(total / double(copy.size() * 3), 1.0) << "on average within a level in 255";
    EXPECT_LT(worst, 64) << "the square's edge may fall a pixel apart, no more";
}

}  // namespace
}  // namespace gq
