// Scene files kept parsed between loads: the same file again is the kept document while it is
// unchanged, and what is kept stays within its bound, the least recently used going first.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/ParsedFiles.hpp"
#include "tests/support/TestHost.hpp"

namespace gq {
namespace {

// A scene file of about `bytes` characters.
std::string WriteScene(const test::TempDir& dir, const std::string& name, std::size_t bytes) {
    std::string file = dir.Path() + "/" + name;
    std::ofstream(file) << "{\"objects\": [], \"pad\": \"" << std::string(bytes, 'x') << "\"}";
    return file;
}

TEST(ParsedFiles, AnUnchangedFileIsReadOnceAndAChangedOneAgain) {
    test::TempDir dir;
    std::string a = WriteScene(dir, "a.json", 10);
    ParsedFiles files;
    auto first = files.Get(a);
    ASSERT_TRUE(first);
    EXPECT_EQ(files.Get(a), first);
    std::ofstream(a) << "{\"objects\": [], \"changed\": true}";
    auto again = files.Get(a);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->contains("changed"));
}

TEST(ParsedFiles, TheFilesOfScenesLeftBehindGoOnceTheKeptTextPassesItsBound) {
    test::TempDir dir;
    const std::size_t big = std::size_t(ParsedFiles::kKeptBytes / 2 + 1000);  // two do not fit together
    std::string first = WriteScene(dir, "picture0.json", big), second = WriteScene(dir, "picture1.json", big);
    std::string small = WriteScene(dir, "play.json", 100);
    ParsedFiles files;
    auto kept = files.Get(first);
    auto keptSmall = files.Get(small);
    EXPECT_EQ(files.Get(first), kept) << "within the bound: kept";
    files.Get(small);
    files.Get(second);
    EXPECT_EQ(files.Kept(), 2u);
    EXPECT_EQ(files.Get(small), keptSmall) << "used since the first picture: stayed";
    EXPECT_NE(files.Get(first), kept) << "the least recently used went, and is read again";

    // A single file larger than the whole bound is still kept (the scene being loaded needs it).
    std::string huge = WriteScene(dir, "huge.json", std::size_t(ParsedFiles::kKeptBytes) + 10);
    auto h = files.Get(huge);
    EXPECT_EQ(files.Get(huge), h);
    EXPECT_EQ(files.Kept(), 1u);
}

TEST(ParsedFiles, DocumentsLetGoOfAreFreedAndThoseStillHeldStay) {
    // Documents that go are freed on a thread of their own; one a scene still holds stays whole.
    test::TempDir dir;
    const std::size_t big = std::size_t(ParsedFiles::kKeptBytes / 2 + 1000);
    std::string a = WriteScene(dir, "a.json", big), b = WriteScene(dir, "b.json", big), c = WriteScene(dir, "c.json", big);
    std::weak_ptr<const nlohmann::json> freed;
    std::shared_ptr<const nlohmann::json> held;
    {
        ParsedFiles files;
        freed = files.Get(a);
        held = files.Get(b);  // a goes
        files.Get(c);         // b goes, held here
        files.Get(a);
        EXPECT_EQ(files.Kept(), 1u);
    }
    EXPECT_TRUE(freed.expired());
    ASSERT_TRUE(held);
    EXPECT_EQ(held->at("pad").get_ref<const std::string&>().size(), big);
}

TEST(ParsedFiles, AtMostTheCountOfFilesIsKept) {
    test::TempDir dir;
    ParsedFiles files;
    for (std::size_t i = 0; i < ParsedFiles::kKept + 4; ++i) files.Get(WriteScene(dir, std::to_string(i) + ".json", 10));
    EXPECT_EQ(files.Kept(), ParsedFiles::kKept);
}

}  // namespace
}  // namespace gq
