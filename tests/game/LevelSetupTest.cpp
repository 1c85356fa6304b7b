// Level setup: the catalogue, the stored level, the pace, theme 6's own items, and the
// faults a store or a picture can bring along.
#include "PlayFixture.hpp"
#include "engine/Log.hpp"
#include "game/play/NamePanel.hpp"

namespace gq::test {
namespace {

// Starts play scenes from a prepared store, an edited scene JSON or changed static state, then
// checks the level, item list, slots and counters that come out. Whatever a test prepares has to
// be in place before Play or PlayEdited, since the setup reads it while the scene starts. Cases
// that start several scenes reset the game state first, because the current scene, level and paces
// are static and outlive a PlayHost. The tests on broken pictures edit the JSON through HiddenDefs
// and DefNamed, and some then finish the level with PlayToTheEnd.
class LevelSetupTest : public PlayTest {};

TEST_F(LevelSetupTest, ThemeListsAreFilledOnceAndOceanStaysEmpty) {
    EXPECT_TRUE(Constants::forestLevel.empty());
    PlayHost p;
    p.Play(2);
    // A second play scene in the same process must not append to the static lists: filling them
    // twice would give 6 entries where 3 are expected.
    p.Play(4);
    for (const Constants::ThemeList* t : {&Constants::spaceLevel, &Constants::winterLevel, &Constants::forestLevel,
                                          &Constants::animalsLevel, &Constants::birthdayLevel, &Constants::christmasLevel})
        EXPECT_EQ(t->size(), 3u);
    EXPECT_TRUE(Constants::oceanLevel.empty());
    EXPECT_EQ(Constants::animalsLevel[1], Constants::animalsLevel2List);
    EXPECT_EQ(Constants::InterstitialId, "test-interstitial");
}

TEST_F(LevelSetupTest, StoredLevelPicksTheListAndTheClouds) {
    struct Case { int stored; int level; bool clouds; };
    // Here -100 stands for a key that is not written at all; such a start must behave like a
    // stored 0.
    for (Case k : {Case{-100, 0, true}, Case{0, 0, true}, Case{1, 1, false}, Case{2, 2, false}}) {
        ResetGameState();
        PlayHost p;
        if (k.stored != -100) p.host.Store().SetInt("5levels", k.stored);
        p.Play(5);
        EXPECT_EQ(StaticClass::currentLevel, k.level);
        // The default of -1 tells a key that was written as 0 from one that is still missing.
        EXPECT_EQ(p.host.Store().GetInt("5levels", -1), k.level);
        EXPECT_EQ(p.Ctrl().listItems, (*Constants::ThemeListFor(5))[std::size_t(k.level)]);
        GameObject* clouds = p.Ctrl().clouds.Get();
        ASSERT_NE(clouds, nullptr);
        EXPECT_EQ(clouds->ActiveSelf(), k.clouds) << k.stored;
    }
}

TEST_F(LevelSetupTest, GarbageUnderTheStoredLevelRestartsTheThemeAtLevelZero) {
    // Valid levels are 0 to 2, so 3 is the first value past the end and -1 the first below it.
    for (int bad : {3, -1, 1000}) {
        ResetGameState();
        PlayHost p;
        p.host.Store().SetInt("0levels", bad);
        p.Play(0);
        EXPECT_EQ(StaticClass::currentLevel, 0) << bad;
        EXPECT_EQ(p.host.Store().GetInt("0levels", -1), 0);
        EXPECT_EQ(p.Ctrl().SlotCount(), 25);
    }
    // Text under the key is a separate case from a number out of range, but it ends the same way:
    // level 0 is played and written back as an integer.
    ResetGameState();
    PlayHost p;
    p.host.Store().SetString("0levels", "two");
    p.Play(0);
    EXPECT_EQ(StaticClass::currentLevel, 0);
    EXPECT_EQ(p.host.Store().GetInt("0levels", -1), 0);
}

TEST_F(LevelSetupTest, InitRoundTakesThePaceOfTheThemeAndLevel) {
    struct Case { int scene, level, pace, round; bool init7; };
    // A positive pace becomes the round, as 3 gives 3. A pace of 0 or -2 gives 7 and logs "init7".
    // Level 3 and scene 10 also end at 7, but without that line, so the log tells the two ways to
    // 7 apart.
    for (Case k : {Case{3, 1, 3, 3, false}, Case{3, 1, -2, 7, true}, Case{3, 1, 0, 7, true},
                   Case{9, 2, 4, 4, false}, Case{3, 3, 5, 7, false}, Case{10, 0, 5, 7, false}}) {
        ResetGameState();
        PlayHost p;
        p.Play(3);
        SearchingItemList& c = p.Ctrl();
        EXPECT_EQ(c.round, 7);  // ads off: the remote configuration would set it later
        StaticClass::currentScene = k.scene;
        StaticClass::currentLevel = k.level;
        // For level 3 the pace of 5 goes into level 2's field, and the round must still be 7: a
        // level past the last does not borrow its neighbour's pace. The pointer is tested because
        // a scene need not have a field.
        if (int* f = StaticClass::PaceField(k.scene, std::min(k.level, 2))) *f = k.pace;
        LogCapture log;
        // Called again by hand, since Play has already run the setup with theme 3's own values.
        c.InitRound();
        EXPECT_EQ(c.round, k.round) << k.scene << "/" << k.level << " pace " << k.pace;
        EXPECT_EQ(log.Has("init7"), k.init7) << k.scene << "/" << k.level << " pace " << k.pace;
    }
    EXPECT_EQ(StaticClass::PaceField(9, 2), &StaticClass::scene9level2);
    EXPECT_EQ(StaticClass::PaceField(0, 1), &StaticClass::scene0level1);
}

TEST_F(LevelSetupTest, ThemeSixPlaysTheItemsItsSceneCarries) {
    // Eight items with five objects each make the 40 slots expected below, of which 15 are showing
    // at the start. The list is the same for all three levels.
    std::vector<int> own{58, 59, 60, 61, 63, 64, 65, 73};
    for (int level = 0; level < 3; ++level) {
        ResetGameState();
        PlayHost p;
        p.host.Store().SetInt("6levels", level);
        LogCapture log;
        p.Play(6);
        EXPECT_TRUE(log.Has("Incorrect intelligence level."));
        EXPECT_EQ(p.Ctrl().listItems, own);
        EXPECT_EQ(p.Ctrl().SlotCount(), 40);
        EXPECT_EQ(p.ActiveUnfound(), 15);
        for (int k = 0; k < 40; ++k) EXPECT_NE(p.Slot(k), nullptr) << k;
    }
}

TEST_F(LevelSetupTest, AnEmptyItemListCompletesAtOnce) {
    PlayHost p;
    // Theme 6 plays the list its scene carries, so emptying listItems in the JSON is enough to get
    // a level with no slots.
    p.PlayEdited(6, [](nlohmann::json& scene) {
        for (auto& o : scene["objects"])
            if (o.value("name", "") == "Canvas")
                for (auto& c : o["children"])
                    for (auto& comp : c["components"])
                        if (comp["type"] == "SearchingItemList") comp["listItems"] = nlohmann::json::array();
    });
    EXPECT_EQ(p.Ctrl().SlotCount(), 0);
    EXPECT_EQ(p.ActiveUnfound(), 0);
    EXPECT_TRUE(p.Ctrl().isCompleted);
}

TEST_F(LevelSetupTest, CanvasTakesTheMenusScaleButNeverZero) {
    // A rate of 0 must leave the canvas at 1, since a scale of 0 would shrink the interface to
    // nothing.
    for (float rate : {0.0f, 0.75f}) {
        ResetGameState();
        StaticClass::rate = rate;
        PlayHost p;
        p.Play(0);
        Canvas* canvas = p.host.GetWorld().Find("Canvas")->GetComponent<Canvas>();
        EXPECT_FLOAT_EQ(canvas->scaleFactor, rate > 0 ? rate : 1.0f);
    }
}

// --- a broken picture or template ---

// Every hidden object of the edited picture, in enumeration order.
std::vector<nlohmann::json*> HiddenDefs(nlohmann::json& scene) {
    // The pointers lead into the caller's JSON, so edits through them change the scene. Adding to
    // an array that holds these objects can move them and leave the pointers dangling.
    std::vector<nlohmann::json*> out;
    // A std::function is used because the lambda calls itself. An object is listed before its
    // children.
    std::function<void(nlohmann::json&)> walk = [&](nlohmann::json& list) {
        for (auto& o : list) {
            if (o.value("tag", "") == "hidden_item") out.push_back(&o);
            if (o.contains("children")) walk(o["children"]);
        }
    };
    walk(scene["objects"]);
    return out;
}

// Returns the first match, or null when there is none; the callers dereference the result
// unchecked, so the name must exist in the picture.
nlohmann::json* DefNamed(nlohmann::json& scene, const std::string& name) {
    for (nlohmann::json* d : HiddenDefs(scene))
        if ((*d)["name"] == name) return d;
    return nullptr;
}

void PlayToTheEnd(PlayHost& p) {
    // The level has 25 objects, so 60 turns leave room for frames in which nothing can be tapped.
    // If they run out, the caller's check of isCompleted fails.
    for (int guard = 0; guard < 60 && !p.Ctrl().isCompleted; ++guard) {
        GameObject* o = p.NextInWindow();
        if (!o) p.host.Step();
        else p.TapFind(o);
    }
    p.host.Step();
}

TEST_F(LevelSetupTest, TwoObjectsOfOneNameBothLeaveAndTheLevelStillCompletes) {
    PlayHost p;
    // mushroom_5 (slot 20, never shown before the refill) renamed to mushroom_1 (slot 0).
    p.host.Store().SetString("0-0", "mushroom_1,");
    p.PlayEdited(0, [](nlohmann::json& scene) { (*DefNamed(scene, "mushroom_5"))["name"] = "mushroom_1"; });
    SearchingItemList& c = p.Ctrl();
    // The single name in the record matches both objects, so two count as found: slots 0 and 20
    // are empty and the item's counter starts at 2/5. The remaining 23 still fill the 15 places on
    // show.
    EXPECT_EQ(c.count, 2);
    EXPECT_EQ(p.Slot(0), nullptr);
    EXPECT_EQ(p.Slot(20), nullptr);
    EXPECT_EQ(p.Counter(0), "2/5");
    EXPECT_EQ(p.ActiveUnfound(), 15);
    PlayToTheEnd(p);
    EXPECT_EQ(c.count, 25);
    EXPECT_TRUE(c.isCompleted);
}

TEST_F(LevelSetupTest, ASixthObjectOfAnItemStaysOutOfTheLevel) {
    PlayHost p;
    LogCapture log;
    p.PlayEdited(0, [](nlohmann::json& scene) {
        nlohmann::json copy = *DefNamed(scene, "fox_2");
        copy["name"] = "fox_6";
        // Moved half a unit aside so that the copy does not lie exactly on fox_2.
        copy["position"][0] = copy["position"][0].get<float>() + 0.5f;
        // Last among the hidden objects, so it enumerates after all five.
        for (auto& g : scene["objects"])
            if (g.value("name", "") == "hidden_items") g["children"].push_back(copy);
    });
    GameObject* sixth = nullptr;
    for (GameObject* o : p.host.GetWorld().Objects())
        if (o->name == "fox_6") sixth = o;
    ASSERT_NE(sixth, nullptr);
    EXPECT_FALSE(sixth->ActiveSelf());
    // The count must be exactly 1: the object is reported once and not again while the level is
    // played.
    EXPECT_EQ(log.Count("hidden object \"fox_6\": more than five of item 41 in the picture; left out of this level"), 1);
    PlayToTheEnd(p);
    EXPECT_EQ(p.Ctrl().count, 25);
    EXPECT_TRUE(p.Ctrl().isCompleted);
    // Checked again at the end, because objects that start hidden are switched on as others are
    // found, and this one must never be.
    EXPECT_FALSE(sixth->ActiveSelf());
}

TEST_F(LevelSetupTest, AnUnnamedObjectIsNeverTakenForTheRecordsEmptyPart) {
    PlayHost p;
    // The two commas leave an empty part in the record. Compared by name alone it would match the
    // unnamed object and count it as found, giving 2 instead of 1.
    p.host.Store().SetString("0-0", "fox_1,,");
    p.PlayEdited(0, [](nlohmann::json& scene) { (*DefNamed(scene, "cookie_1"))["name"] = ""; });
    EXPECT_EQ(p.Ctrl().count, 1);
    EXPECT_NE(p.Slot(3), nullptr);  // cookie_1's slot
    EXPECT_EQ(p.Slot(2), nullptr);  // fox_1's
}

TEST_F(LevelSetupTest, ACounterThatDoesNotBeginWithADigitCountsFromZero) {
    PlayHost p;
    p.PlayEdited(0, [](nlohmann::json& scene) {
        for (auto& c : scene["templates"]["ListItem"]["children"])
            if (c["name"] == "Count") c["components"][1]["text"] = " x/5";
    });
    EXPECT_EQ(p.Counter(0), " x/5");
    // Slots 0 and 5 belong to the same item: with five items, the next object of an item lies five
    // slots on. The unreadable text counts as 0, so the two finds give 1/5 and then 2/5.
    p.TapFind(p.Slot(0));
    EXPECT_EQ(p.Counter(0), "1/5");
    p.TapFind(p.Slot(5));
    EXPECT_EQ(p.Counter(0), "2/5");
    EXPECT_EQ(p.host.GetWorld().FindObjectsWithTag("name_panel").back()->GetComponent<NamePanel>()->text, "2");
}

}  // namespace
}  // namespace gq::test

namespace gq::test {
namespace {

TEST_F(LevelSetupTest, APlaySceneOpenedWithoutTheMenuPlaysItsOwnTheme) {
    PlayHost p;
    LogCapture log;
    StaticClass::currentScene = 0;  // what a new process holds
    // Scene 0 is the menu, so a play scene's index is its theme plus one. The theme must come from
    // the loaded scene and not from currentScene, or the level would be stored under "0levels".
    p.host.LoadScene(4);            // theme 3's play scene, as `--scene 4` opens it
    p.host.Step();
    EXPECT_EQ(StaticClass::currentScene, 3);
    EXPECT_TRUE(log.Has("play scene of theme 3 opened without the menu"));
    EXPECT_EQ(p.Ctrl().listItems, Constants::spaceLevel1List);
    EXPECT_TRUE(p.host.Store().HasKey("3levels"));
    EXPECT_FALSE(p.host.Store().HasKey("0levels"));
}

}  // namespace
}  // namespace gq::test
