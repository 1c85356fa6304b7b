/*
 * Exercises the line log and the per-frame log from outside, checking either what a capture
 * collected or what a file holds when read back line by line. Both logs are reached through static
 * calls, so their state is shared across the tests and each test that opens a file ends by opening
 * an empty name.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/FrameLog.hpp"
#include "engine/Log.hpp"
#include "engine/Runtime.hpp"
#include "engine/World.hpp"
#include "tests/support/FakePlatform.hpp"
#include "tests/support/TestHost.hpp"

namespace gq {

namespace {
std::vector<std::string> Lines(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}
}  // namespace

TEST(Log, CapturesPlainAndErrorLinesInOrder) {
    LogCapture outer;
    {
        LogCapture inner;
        Log::Info("init7");
        Log::Error("broken");
        ASSERT_EQ(inner.Lines().size(), 2u);
        EXPECT_EQ(inner.Lines()[0], (LogLine{false, "init7"}));
        // The error flag carries the severity here and the text stays bare; the "error: " prefix
        // appears in the file's lines.
        EXPECT_EQ(inner.Lines()[1], (LogLine{true, "broken"}));
    }
    Log::Info("init7");
    // Captures nest: the outer one counts the line logged inside the block and the one after it, 1
    // + 1 = 2.
    EXPECT_EQ(outer.Count("init7"), 2);
}

TEST(Log, PlainLinesMayWaitButAnErrorLineComesOutAfterThemAndAtOnce) {
    test::TempDir dir;
    std::string file = dir.Path() + "/game.log";
    ASSERT_TRUE(Log::OpenFile(file));
    Log::Info("clicked + ");
    Log::Info("closed");
    Log::Error("picture broken");
    // Read back with no flush, so the error line itself must have pushed out the two waiting
    // before it.
    EXPECT_EQ(Lines(file), (std::vector<std::string>{"clicked + ", "closed", "error: picture broken"}));
    Log::Info("init7");
    Log::Flush();
    EXPECT_EQ(Lines(file).back(), "init7");
    Log::OpenFile("");
}

TEST(FrameLog, WritesALineForEachFrameAndTheScenesLoaded) {
    test::TempDir dir;
    std::string scene = dir.Path() + "/scene.json";
    // The temporary stream closes at the end of this statement, so the scene is complete on disk
    // before it is loaded.
    std::ofstream(scene) << nlohmann::json{{"objects", {{{"name", "a"}}}}}.dump();
    std::string file = dir.Path() + "/frames.tsv";
    ASSERT_TRUE(FrameLog::Open(file));
    {
        test::FakePlatform platform;
        World world;
        world.SetSceneList({scene});
        Runtime runtime(platform, world);
        world.LoadScene(0);
        for (int i = 0; i < 3; ++i) runtime.Frame();
    }
    FrameLog::Open("");
    std::vector<std::string> lines = Lines(file);
    int frames = 0, loads = 0;
    for (const std::string& l : lines) {
        std::vector<std::string> fields;
        std::stringstream ss(l);
        for (std::string f; std::getline(ss, f, '\t');) fields.push_back(f);
        if (fields[0] == "frame") {
            ++frames;
            EXPECT_EQ(fields.size(), 10u) << l;  // frame, number, total and the seven steps
        }
        if (fields[0] == "load") {
            ++loads;
            // The scene's one object has only a name, hence no pictures.
            EXPECT_EQ(fields[1], "scene 0, 0 pictures decoded");
        }
    }
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(loads, 1);
    EXPECT_FALSE(FrameLog::On());
}

}  // namespace gq
