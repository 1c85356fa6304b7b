// Whole levels played with the pointer on the real play scenes: the window of visible
// objects, its refills, the found-items record and completion.
#include <sys/wait.h>
#include <unistd.h>

#include "PlayFixture.hpp"
#include "engine/Log.hpp"
#include "game/menu/LevelPanel.hpp"

namespace gq::test {
namespace {

class LevelPlayTest : public PlayTest {};

// Plays a level from its first frame to the end, checking the window after every find:
// `refills` maps the find count after which the window must grow to the new window end.
void PlayThrough(PlayHost& p, int slots, const std::vector<std::pair<int, int>>& refills) {
    SearchingItemList& c = p.Ctrl();
    ASSERT_EQ(c.SlotCount(), slots);
    std::string expectedRecord;
    int windowEnd = std::min(15, slots);
    for (int find = 1; find <= slots; ++find) {
        GameObject* o = p.NextInWindow();
        ASSERT_NE(o, nullptr) << "find " << find;
        expectedRecord += o->name + ",";
        p.TapFind(o);
        EXPECT_EQ(c.count, find);
        // Written at the find, in order; the last find completes the level in the frame of
        // its press (the controller's step runs after the pointer), and the record stays.
        EXPECT_EQ(p.Record(), expectedRecord) << "find " << find;
        for (auto [after, end] : refills)
            if (after == find) windowEnd = end;
        EXPECT_EQ(c.WindowEnd(), windowEnd) << "find " << find;
        // The equality the refill relies on: the window ends where count + visibleLeft says.
        EXPECT_EQ(c.count + c.visibleLeft, windowEnd) << "find " << find;
        for (int k = 0; k < slots; ++k)
            if (k >= windowEnd) { EXPECT_FALSE(p.SlotActive(k)) << "slot " << k << " after find " << find; }
        if (find < slots) { EXPECT_FALSE(c.isCompleted) << find; }
    }
}

TEST_F(LevelPlayTest, FirstLevelOpensRowsZeroToTwoRefillsOnceAndCompletes) {
    PlayHost p;
    p.Play(0);
    SearchingItemList& c = p.Ctrl();
    EXPECT_EQ(c.listItems, Constants::forestLevel1List);
    EXPECT_EQ(c.visibleLeft, 15);
    for (int k = 0; k < 25; ++k) {
        ASSERT_NE(p.Slot(k), nullptr) << k;
        EXPECT_EQ(p.Slot(k)->GetComponent<HiddenItem>()->id, c.listItems[std::size_t(k % 5)]);
        EXPECT_EQ(p.SlotActive(k), k < 15) << k;
    }
    EXPECT_EQ(p.host.Store().GetInt("0levels", -1), 0);  // created on the first visit

    PlayThrough(p, 25, {{10, 25}});
    p.host.Step();
    EXPECT_TRUE(c.isCompleted);
    EXPECT_TRUE(p.HasRecord()) << "kept until the player continues";
    GameObject* panel = c.levelPanel.Get();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->ActiveSelf());
    for (ListItem* e : p.Entries()) EXPECT_TRUE(e->isFull);

    // Completion fires once: the panel is not re-shown in later frames.
    panel->GetComponent<LevelPanel>()->isShowPanel = false;
    p.host.Step(3);
    EXPECT_FALSE(panel->GetComponent<LevelPanel>()->isShowPanel);
}

TEST_F(LevelPlayTest, ThirdLevelRefillsAfterEveryTenFindsAndOpensTheLastFive) {
    PlayHost p;
    p.host.Store().SetInt("3levels", 2);
    p.Play(3);
    SearchingItemList& c = p.Ctrl();
    EXPECT_EQ(StaticClass::currentLevel, 2);
    EXPECT_EQ(c.listItems, Constants::spaceLevel3List);
    // Row 0 and the first five slots of row 1.
    for (int k = 0; k < 50; ++k) EXPECT_EQ(p.SlotActive(k), k < 15) << k;
    EXPECT_FALSE(c.clouds.Get() && c.clouds.Get()->ActiveSelf());

    PlayThrough(p, 50, {{10, 25}, {20, 35}, {30, 45}, {40, 50}});
    p.host.Step();
    EXPECT_TRUE(c.isCompleted);
    EXPECT_TRUE(p.HasRecord());
    EXPECT_EQ(p.host.Store().GetInt("3levels"), 2);  // advancing is the continue button's
}

TEST_F(LevelPlayTest, FindsSurviveQuittingAndReapplyInANewProcess) {
    TempDir dir;
    std::vector<std::string> names;
    // The first run plays twelve finds and is killed without any orderly shutdown.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ResetGameState();
        PlayHost first(dir.Path());
        first.host.Store().SetInt(PrefKeys::soundSetting, 1);
        first.Play(1);
        for (int i = 0; i < 12; ++i) first.TapFind(first.NextInWindow());
        bool ok = first.Ctrl().count == 12;
        _exit(ok ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    PlayHost second(dir.Path());
    std::string record = second.host.Store().GetString("1-0");
    std::vector<std::string> recorded;
    for (std::size_t b = 0, e; (e = record.find(',', b)) != std::string::npos; b = e + 1)
        recorded.push_back(record.substr(b, e - b));
    ASSERT_EQ(recorded.size(), 12u);
    ASSERT_EQ(record.back(), ',');

    LogCapture log;
    second.Play(1);
    SearchingItemList& c = second.Ctrl();
    EXPECT_EQ(c.count, 12);
    EXPECT_EQ(c.visibleLeft, 13);
    EXPECT_EQ(second.ActiveUnfound(), 13);
    EXPECT_EQ(c.count + c.visibleLeft, c.WindowEnd());
    // Every recorded object is gone, and its finds show on the bar (12 in all).
    for (const std::string& n : recorded)
        for (int k = 0; k < c.SlotCount(); ++k)
            if (GameObject* o = second.Slot(k)) { EXPECT_NE(o->name, n); }
    int shown = 0;
    for (int e = 0; e < 5; ++e) shown += ListItem::LeadingCount(second.Counter(e));
    EXPECT_EQ(shown, 12);
    // Setup only reads the record; the level goes on from there and completes.
    EXPECT_EQ(second.Record(), record);
    while (GameObject* o = second.NextInWindow()) second.TapFind(o);
    second.host.Step();
    EXPECT_EQ(c.count, 25);
    EXPECT_TRUE(c.isCompleted);
    EXPECT_TRUE(second.HasRecord());
}

TEST_F(LevelPlayTest, StoredRecordsOfEveryAndOfSomeObjects) {
    {
        // A record naming every object: all gone at setup, complete in the first frame.
        PlayHost p;
        p.Play(0, false);
        nlohmann::json pic;
        std::string all;
        for (GameObject* o : p.host.GetWorld().FindObjectsWithTag("hidden_item")) {
            int id = o->GetComponent<HiddenItem>()->id;
            for (int listed : Constants::forestLevel1List)
                if (id == listed) all += o->name + ",";
        }
        p.host.Store().SetString("0-0", all);
        p.host.Step();
        SearchingItemList& c = p.Ctrl();
        EXPECT_EQ(c.count, 25);
        EXPECT_EQ(c.visibleLeft, 0);
        EXPECT_TRUE(c.isCompleted);
        EXPECT_EQ(p.Record(), all) << "a level reopened complete stays complete until continue";
    }
    {
        // Ten objects of row 0 and 1 found before: fifteen remain, all of them on show.
        ResetGameState();
        PlayHost p;
        p.Play(0, false);
        p.host.Step();
        std::string some;
        for (int k = 0; k < 10; ++k) some += p.Slot(k)->name + ",";
        ResetGameState();
        p.host.Store().SetString("0-0", some + ",ghost,,");  // unknown and empty names are ignored
        p.Play(0);
        SearchingItemList& c = p.Ctrl();
        EXPECT_EQ(c.count, 10);
        EXPECT_EQ(c.visibleLeft, 15);
        EXPECT_EQ(p.ActiveUnfound(), 15);
        for (int e = 0; e < 5; ++e) EXPECT_EQ(p.Counter(e), "2/5");
    }
}

}  // namespace
}  // namespace gq::test
