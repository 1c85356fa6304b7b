// The engine behaviour the game relies on: lifecycle order, deferred destruction with weak
// references, stable enumeration, scene changes, references and templates, buttons, rays.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/Camera.hpp"
#include "engine/ComponentRegistry.hpp"
#include "engine/FieldReader.hpp"
#include "engine/ParsedFiles.hpp"
#include "engine/Log.hpp"
#include "engine/Runtime.hpp"
#include "engine/SpriteRenderer.hpp"
#include "engine/Ui.hpp"
#include "engine/World.hpp"
#include "tests/support/FakePlatform.hpp"
#include "tests/support/TestHost.hpp"

namespace gq {
namespace {

// Plays small scenes through a World and a Runtime on a fake platform and compares what the
// components report with an expected, ordered list. The reports travel through gEvents: the
// fixture points it at its own vector before each test and sets it back to null afterwards, and
// Probe, Waker and PressTaker append to it. A test loads a scene from JSON, runs a number of
// frames and takes the notes made since it last asked, so setup notes have to be taken away before
// the step under test. Other tests ask the world directly, about finds, rays, references or screen
// rectangles.
std::vector<std::string>* gEvents = nullptr;

// Writes "<object>.<step>" for every step it gets.
class Probe : public Component {
public:
    // Filled by Load from the scene file. A field that the reader refuses keeps the value given
    // here, so the tests for out-of-range numbers expect value 0 and speed 1.
    ObjectRef other;
    int value = 0;
    float speed = 1;
    void Awake() override { Note("awake"); }
    void Start() override { Note("start"); }
    void Update() override { Note("update"); }
    void OnPointerOver() override { Note("over"); }
    void Poke() { Note("poke"); }
    void Load(FieldReader& f) override {
        f.Get("other", other);
        f.Get("value", value);
        f.Get("speed", speed);
    }
    void Note(const char* what) {
        // The pointer is null outside a running fixture test. The world is a member of the fixture
        // and is destroyed after TearDown, so a note made that late is dropped.
        if (gEvents) gEvents->push_back(gameObject->name + "." + what);
    }
};

// In its start: wakes `first` and `second` (inactive objects) and makes a new object with a Probe.
class Waker : public Probe {
public:
    ObjectRef first, second;
    void Start() override {
        // The base note comes first, so "waker.start" stands ahead of the awake notes that the
        // calls below cause.
        Probe::Start();
        // An empty reference gives null from Get and is skipped, so a scene may leave out either
        // of the two.
        for (ObjectRef r : {first, second})
            if (GameObject* o = r.Get()) o->SetActive(true);
        // AddComponent wakes the Probe at once, inside this start, but the new object comes last
        // in the enumeration order and has its own start in the next frame.
        gameObject->GetWorld().CreateObject("made")->AddComponent<Probe>();
    }
    void Load(FieldReader& f) override {
        // The base reads its own fields first; without this call, a Waker in a scene would
        // silently lose other, value and speed.
        Probe::Load(f);
        f.Get("first", first);
        f.Get("second", second);
    }
};

// Acts on the pointer only in the frame of a press, and says so.
class PressTaker : public Component {
public:
    static constexpr bool kPointerOverOnPressOnly = true;
    void OnPointerOver() override {
        // The handler looks at primaryDown itself because the flag above does not promise press
        // frames only: once a component that wants every frame is in the scene, this one is called
        // on plain hovers too and notes ".hover".
        if (gEvents) gEvents->push_back(gameObject->name + (gameObject->GetWorld().Input().primaryDown ? ".press" : ".hover"));
    }
};

class WorldTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, and what it registers is shared by all its
    // tests. Scenes name components by these strings, so the types must be known before any Load;
    // the Poke operation is what the button scene names as its component and method.
    static void SetUpTestSuite() {
        RegisterEngineComponents();
        ComponentRegistry::Register<Probe>("Probe");
        ComponentRegistry::Register<Waker>("Waker");
        ComponentRegistry::Register<PressTaker>("PressTaker");
        ComponentRegistry::RegisterOperation<Probe>("Probe", "Poke", &Probe::Poke);
    }
    void SetUp() override { gEvents = &events; }
    void TearDown() override { gEvents = nullptr; }

    // ASSERT_TRUE returns from this helper only, so after a failed load the calling test still
    // goes on. Text that is not JSON makes parse throw before the world sees it.
    void Load(const char* json) { ASSERT_TRUE(world.LoadSceneJson(nlohmann::json::parse(json))); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) runtime.Frame();
    }
    // Handing the notes over also empties the list, so two calls never return the same note.
    std::vector<std::string> Take() { return std::exchange(events, {}); }

    // The order of the members matters. The runtime is built from platform and world and so comes
    // after them, and since members are destroyed in reverse, the events vector outlives the world
    // whose components write to it.
    std::vector<std::string> events;
    test::FakePlatform platform;
    World world;
    Runtime runtime{platform, world};
};

// The nested object c shows the order used throughout: a parent, then its children, then the next
// object of the file.
TEST_F(WorldTest, EveryObjectWakesBeforeAnyStartAndStartsBeforeItsFirstUpdate) {
    Load(R"({"objects": [
        {"name": "a", "components": [{"type": "Probe"}]},
        {"name": "b", "components": [{"type": "Probe"}], "children": [
            {"name": "c", "components": [{"type": "Probe"}]}]}]})");
    // No frame has run yet: loading itself wakes the objects, while starts wait for the first
    // frame.
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.awake", "b.awake", "c.awake"}));
    Frames(1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.start", "b.start", "c.start", "a.update", "b.update", "c.update"}));
    Frames(1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.update", "b.update", "c.update"}));
}

// The kid is not switched off itself; its inactive parent is enough to hold back both its awake
// and its start.
TEST_F(WorldTest, InactiveObjectsWakeAndStartOnlyWhenActivated) {
    Load(R"({"objects": [
        {"name": "parent", "active": false, "children": [{"name": "kid", "components": [{"type": "Probe"}]}]}]})");
    Frames(2);
    EXPECT_TRUE(Take().empty());
    GameObject* parent = world.FindByPath("parent");
    parent->SetActive(true);
    // SetActive wakes the kid within the call, without a frame. The start stays pending until the
    // next frame, where it comes just before the first update.
    EXPECT_EQ(Take(), (std::vector<std::string>{"kid.awake"}));
    Frames(1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"kid.start", "kid.update"}));
    parent->SetActive(false);
    Frames(1);
    EXPECT_TRUE(Take().empty());
    parent->SetActive(true);  // woken and started once only
    Frames(1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"kid.update"}));
}

TEST_F(WorldTest, ObjectsSwitchedOnOutOfOrderStartInEnumerationOrder) {
    Load(R"({"objects": [
        {"name": "a", "active": false, "components": [{"type": "Probe"}]},
        {"name": "b", "active": false, "components": [{"type": "Probe"}]},
        {"name": "c", "active": false, "components": [{"type": "Probe"}]}]})");
    for (const char* name : {"c", "a", "b"}) world.FindByPath(name)->SetActive(true);
    // Throws away the awake notes, which came in the order of switching on, so that only the order
    // of starts and updates is compared.
    Take();
    Frames(1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.start", "b.start", "c.start", "a.update", "b.update", "c.update"}));
}

TEST_F(WorldTest, ObjectsWokenByAStartStartInThatStepOnlyWhenLaterInOrder) {
    // "early" comes before the waker and starts a frame later; "late" comes after it and
    // starts in the same step; an object made in the step waits a frame too.
    Load(R"({"objects": [
        {"name": "early", "active": false, "components": [{"type": "Probe"}]},
        {"name": "waker", "components": [{"type": "Waker", "first": {"ref": "early"}, "second": {"ref": "late"}}]},
        {"name": "late", "active": false, "components": [{"type": "Probe"}]},
        {"name": "plain", "components": [{"type": "Probe"}]}]})");
    Take();
    Frames(1);
    // The three awake notes stand right after "waker.start" because they happen inside it. "early"
    // and "made" have no update here either: a component that has not started is not updated.
    EXPECT_EQ(Take(), (std::vector<std::string>{"waker.start", "early.awake", "late.awake", "made.awake", "late.start",
                                                "plain.start", "waker.update", "late.update", "plain.update"}));
    Frames(1);
    // "early" takes its place at the front according to the file, not to when it was switched on,
    // and "made" comes at the end as the newest object.
    EXPECT_EQ(Take(), (std::vector<std::string>{"early.start", "made.start", "early.update", "waker.update", "late.update",
                                                "plain.update", "made.update"}));
}

TEST_F(WorldTest, AnObjectLeftUnstartedWhileInactiveStartsWhenMovedIntoTheActiveScene) {
    Load(R"({"objects": [{"name": "off", "active": false}, {"name": "box", "components": [{"type": "Probe"}]}]})");
    GameObject* box = world.FindByPath("box");
    box->SetParent(world.FindByPath("off"));  // woken, not yet started, now inactive
    Frames(1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"box.awake"}));
    // Back at the top level the box is active again. It does not wake a second time; only the
    // start it still owed is run, followed by its update.
    box->SetParent(nullptr);
    Frames(1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"box.start", "box.update"}));
}

TEST_F(WorldTest, APressOnlyTakerIsToldInThePressFrameAndAHoverTakerEveryFrame) {
    Load(R"({"objects": [
        {"name": "cam", "tag": "MainCamera", "position": [0, 0, -10], "components": [{"type": "Camera"}]},
        {"name": "box", "components": [{"type": "BoxHitArea", "size": [2, 2]}, {"type": "PressTaker"}]}]})");
    // The box lies at the world's origin, so this is the screen point of its middle, used for
    // every pointer event below.
    Vec3 c = world.MainCamera()->WorldToScreenPoint({0, 0, 0});
    Frames(1);
    platform.pending = {{InputEvent::Kind::PointerMove, {c.x, c.y}}};
    Frames(1);
    EXPECT_TRUE(Take().empty()) << "a mere hover is not looked under for a press-only taker";
    platform.pending = {{InputEvent::Kind::PointerDown, {c.x, c.y}}};
    Frames(1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"box.press"}));
    // With a taker of every frame in the scene, both are told every frame, as before.
    world.FindByPath("box")->AddComponent<Probe>();
    // This frame lets the added Probe start. Its awake, start and first pointer notes are taken
    // away below, which leaves the release frame to be compared alone.
    Frames(1);
    Take();
    platform.pending = {{InputEvent::Kind::PointerUp, {c.x, c.y}}};
    Frames(1);
    // In the frame of the release primaryDown is false, so the press-only taker reports a hover.
    // Pointer calls come in the order the components were added, and before the updates.
    EXPECT_EQ(Take(), (std::vector<std::string>{"box.hover", "box.over", "box.update"}));
}

TEST_F(WorldTest, GetComponentGivesTheFirstComponentOfATypeOrOfOneDerivedFromIt) {
    GameObject* o = world.CreateObject("o");
    Waker* waker = o->AddComponent<Waker>();
    Probe* probe = o->AddComponent<Probe>();
    // Waker derives from Probe and was added first, so a search for the base type stops at it and
    // does not go on to the plain Probe behind it.
    EXPECT_EQ(o->GetComponent<Probe>(), waker) << "the first that is a Probe";
    EXPECT_EQ(o->GetComponent<Waker>(), waker);
    EXPECT_EQ(o->GetComponent<Component>(), waker);
    EXPECT_EQ(o->GetComponent<Camera>(), nullptr);
    GameObject* p = world.CreateObject("p");
    p->AddComponent<Camera>();
    EXPECT_EQ(p->GetComponent<Probe>(), nullptr) << "asked again for a type seen before";
    EXPECT_NE(probe, nullptr);
}

TEST_F(WorldTest, DestroyTakesEffectAtTheEndOfTheFrameAndReferencesThenReadEmpty) {
    Load(R"({"objects": [{"name": "box", "tag": "t", "children": [{"name": "lid", "tag": "t"}]}, {"name": "other"}]})");
    GameObject* box = world.FindByPath("box");
    // Both references are taken while the objects live. The lid is never passed to Destroy, so its
    // reference going empty can only come from the box's destruction.
    ObjectRef boxRef = box->Ref(), lidRef = world.FindByPath("box/lid")->Ref();
    world.Destroy(box);
    EXPECT_EQ(boxRef.Get(), box) << "still there until the frame ends";
    world.EndOfFrame();
    EXPECT_FALSE(boxRef);
    EXPECT_FALSE(lidRef) << "children go with their parent";
    EXPECT_TRUE(world.FindObjectsWithTag("t").empty());
    // A new object may reuse the slot; the old reference must not see it.
    GameObject* fresh = world.CreateObject("fresh");
    EXPECT_FALSE(boxRef);
    EXPECT_FALSE(lidRef);
    EXPECT_EQ(fresh->Ref().Get(), fresh);
}

TEST_F(WorldTest, AnObjectMovedUnderADestroyedParentGoesWithIt) {
    Load(R"({"objects": [{"name": "group"}, {"name": "label"}]})");
    GameObject* group = world.FindByPath("group");
    ObjectRef label = world.FindByPath("label")->Ref();
    world.Destroy(group);
    // The label becomes a child after Destroy was called. What goes is therefore settled at the
    // end of the frame, from the children the group has by then, and not from those it had at the
    // call.
    label->SetParent(group);
    world.EndOfFrame();
    EXPECT_FALSE(label);
    EXPECT_TRUE(world.Objects().empty());
}

TEST_F(WorldTest, FindByTagSeesActiveObjectsInFileOrderOnEveryLoad) {
    const char* scene = R"({"objects": [
        {"name": "h3", "tag": "hidden_item"},
        {"name": "group", "children": [{"name": "h1", "tag": "hidden_item"}, {"name": "off", "tag": "hidden_item", "active": false},
                                       {"name": "h2", "tag": "hidden_item"}]},
        {"name": "h0", "tag": "hidden_item"}]})";
    // Asks the world anew at each call, so the same lambda shows the order before and after each
    // change.
    auto names = [&] {
        std::vector<std::string> n;
        for (GameObject* o : world.FindObjectsWithTag("hidden_item")) n.push_back(o->name);
        return n;
    };
    Load(scene);
    std::vector<std::string> first = names();
    // "off" carries the tag but is left out because it is inactive. The children of "group" stand
    // between h3 and h0, where the file has them.
    EXPECT_EQ(first, (std::vector<std::string>{"h3", "h1", "h2", "h0"}));
    Frames(3);
    Load(scene);
    EXPECT_EQ(names(), first);

    // Objects made, tagged, retagged and destroyed at run time keep the order too.
    GameObject* made = world.CreateObject("made");
    made->SetTag("hidden_item");
    world.FindByPath("h3")->SetTag("decor");
    world.Destroy(world.FindByPath("group/h2"));
    // Tag search leaves out an object as soon as it is marked for destruction, although a
    // reference to it would still resolve until the frame ends.
    EXPECT_EQ(names(), (std::vector<std::string>{"h1", "h0", "made"})) << "a destroyed one is gone at once";
    world.EndOfFrame();
    EXPECT_EQ(names(), (std::vector<std::string>{"h1", "h0", "made"}));
    world.FindByPath("h3")->SetTag("hidden_item");
    // h3 returns to the front, its place in the enumeration order, and not to the end as the one
    // tagged last. An index by tag must therefore insert by object order instead of appending.
    EXPECT_EQ(names(), (std::vector<std::string>{"h3", "h1", "h0", "made"}));
    EXPECT_EQ(world.FindObjectsWithTag("decor"), std::vector<GameObject*>{});
}

// Find by name gives the first active object of that name in enumeration order, also after
// objects of the name were made, switched off or destroyed since it was last asked.
TEST_F(WorldTest, FindByNameFollowsObjectsMadeSwitchedOffAndDestroyed) {
    Load(R"({"objects": [{"name": "group", "active": false}, {"name": "other"}, {"name": "group"}]})");
    auto found = [&] { return world.Find("group"); };
    // Objects() holds inactive objects too, so index 0 is the switched-off "group", 1 is "other"
    // and 2 is the second "group".
    GameObject* second = world.Objects()[2];
    EXPECT_EQ(found(), second) << "the first one is switched off";
    world.Objects()[0]->SetActive(true);
    EXPECT_EQ(found(), world.Objects()[0]);
    world.Destroy(world.Objects()[0]);
    // Not yet removed, but marked: the search already passes over the first one and falls to the
    // second, before EndOfFrame runs.
    EXPECT_EQ(found(), second);
    world.EndOfFrame();
    EXPECT_EQ(found(), second);
    world.Destroy(second);
    world.EndOfFrame();
    EXPECT_EQ(found(), nullptr);
    GameObject* made = world.CreateObject("group");
    EXPECT_EQ(found(), made);
    // Asked for once while no such object exists, and again after one is made: a miss must not be
    // remembered past the creation of an object with that name.
    EXPECT_EQ(world.Find("nothing"), nullptr);
    world.CreateObject("nothing");
    EXPECT_NE(world.Find("nothing"), nullptr);
    Load(R"({"objects": [{"name": "group"}]})");
    EXPECT_EQ(found(), world.Objects()[0]) << "a new scene";
}

// Destroying some objects takes them out of what the frame steps, rays and drawing look at,
// and leaves the others in their order.
TEST_F(WorldTest, DestroyedObjectsLeaveTheFramesListsAndTheRestKeepTheirOrder) {
    Load(R"({"objects": [
        {"name": "cam", "tag": "MainCamera", "position": [0, 0, -10], "components": [{"type": "Camera"}]},
        {"name": "a", "position": [0, 0, 3], "components": [{"type": "BoxHitArea", "size": [2, 2]}, {"type": "Probe"}]},
        {"name": "b", "position": [0, 0, 1], "components": [{"type": "BoxHitArea", "size": [2, 2]}, {"type": "Probe"}]},
        {"name": "c", "position": [0, 0, 2], "components": [{"type": "BoxHitArea", "size": [2, 2]}, {"type": "Probe"}]},
        {"name": "d", "position": [0, 0, 0], "components": [{"type": "BoxHitArea", "size": [2, 2]}, {"type": "Probe"}]}]})");
    Vec3 c = world.MainCamera()->WorldToScreenPoint({0, 0, 0});
    Frames(1);
    // The camera looks from z -10, so the smallest z is nearest: d at 0, then b at 1, c at 2 and a
    // at 3. With d and b gone, the same ray has to give c.
    EXPECT_EQ(world.Raycast({c.x, c.y}, 100)->name, "d");
    world.Destroy(world.FindByPath("d"));
    world.Destroy(world.FindByPath("b"));
    Take();
    Frames(1);
    // d and b were only marked before this frame, yet they get no update in it; a and c keep their
    // file order.
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.update", "c.update"}));
    EXPECT_EQ(world.Raycast({c.x, c.y}, 100)->name, "c");
    world.CreateObject("e")->AddComponent<Probe>();
    world.Destroy(world.FindByPath("a"));
    // Ends the frame in which a is removed and e starts. Those notes are dropped, so the following
    // frame shows the steady order: c, and then the newer e.
    Frames(1);
    Take();
    Frames(1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"c.update", "e.update"}));
    // The camera, c and e are left.
    EXPECT_EQ(world.Objects().size(), 3u);
}

TEST_F(WorldTest, ReferencesResolveAfterTheWholeSceneAndTemplatesCreateLiveObjects) {
    LogCapture log;
    Load(R"({
        "templates": {"Label": {"name": "Label", "tag": "name_panel", "components": [{"type": "Probe", "other": {"ref": "./Number"}}],
                                "children": [{"name": "Number"}]}},
        "objects": [
          {"name": "early", "components": [{"type": "Probe", "other": {"ref": "late/inner"}, "value": 7}]},
          {"name": "broken", "components": [{"type": "Probe", "other": {"ref": "nowhere"}}]},
          {"name": "late", "children": [{"name": "inner"}]}]})");
    auto* early = world.FindByPath("early")->GetComponent<Probe>();
    // "early" names an object that comes later in the file, so references can be looked up only
    // when all the objects exist.
    EXPECT_EQ(early->other.Get(), world.FindByPath("late/inner"));
    EXPECT_EQ(early->value, 7);
    EXPECT_FALSE(world.FindByPath("broken")->GetComponent<Probe>()->other);
    // The single line is for "nowhere". A reference that finds nothing is reported and left empty,
    // and the load still succeeds.
    EXPECT_EQ(log.Lines().size(), 1u);

    GameObject* parent = world.FindByPath("late");
    GameObject* label = world.Instantiate(world.FindTemplate("Label"), parent);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Parent(), parent);
    // The "./" path is resolved from the new object itself, so each copy of the template refers to
    // its own child.
    EXPECT_EQ(label->GetComponent<Probe>()->other.Get(), label->FindChild("Number"));
    // One and not two: the template is no object of the world, so tag search sees only the copy
    // made from it.
    EXPECT_EQ(world.FindObjectsWithTag("name_panel").size(), 1u);
    EXPECT_EQ(Take().back(), "Label.awake") << "a created object wakes at once";
    // An empty template gives null and makes no object.
    EXPECT_EQ(world.Instantiate(Template{}), nullptr);
}

// Counts the error lines that contain the text, at most once for each line. An expected count of 1
// thus checks both that the problem is reported and that it is not reported twice.
int ErrorsWith(const LogCapture& log, const std::string& part) {
    int n = 0;
    for (const LogLine& line : log.Lines())
        if (line.error && line.text.find(part) != std::string::npos) ++n;
    return n;
}

// Scene files of shapes no tool writes, from disk as the game reads them: objects nested ten
// thousand deep, a field value nested a hundred thousand lists deep (in an object and in a
// template), numbers beyond a float. Building and copying recurse, so before the limits the
// first two ran the stack out; the numbers reached the float-to-int conversions as infinity.
TEST_F(WorldTest, DeepOrOutOfRangeSceneFilesLoadWhatIsWithinTheLimitsWithErrorLines) {
    // Every round opens an object and its list of children, "bottom" goes innermost, and the
    // second loop closes list and object as often as they were opened, which makes 10001 objects
    // in one chain.
    std::string nested;
    for (int i = 0; i < 10000; ++i) nested += "{\"name\": \"n" + std::to_string(i) + "\", \"children\": [";
    nested += "{\"name\": \"bottom\"}";
    for (int i = 0; i < 10000; ++i) nested += "]}";
    std::string deepValue = std::string(100000, '[') + "1" + std::string(100000, ']');
    std::string scene = R"({"templates": {"Deep": {"name": "Deep", "components": [{"type": "Probe", "value": )" + deepValue +
                        R"(}]}}, "objects": [)" + nested + R"(,
        {"name": "field", "components": [{"type": "Probe", "value": )" + deepValue + R"(, "other": {"ref": "far"}}]},
        {"name": "far", "position": [1e39, 2, 0], "scale": [1, -1e300], "rotation": [0, 0, 45],
         "components": [{"type": "Probe", "speed": 3e38, "value": 4294967297}]},
        {"name": "near", "position": [3, 2, 1], "components": [{"type": "Probe", "speed": -1e39, "value": 18446744073709551615}]}]})";
    test::TempDir dir;
    std::string file = dir.Path() + "/deep.json";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the world reads it.
    std::ofstream(file) << scene;
    // Goes through the scene list and LoadSceneNow instead of the fixture's Load, which would
    // parse the text in the test and pass by the world's own file reading.
    world.SetSceneList({file});

    LogCapture log;
    ASSERT_TRUE(world.LoadSceneNow(0));
    int depth = 0;
    // Follows the first child downwards from n0. With n0 counted as 1, the last object built is
    // n63, which is why the error line below names that one.
    for (GameObject* o = world.FindByPath("n0"); o; o = o->Children().empty() ? nullptr : o->Children().front()) ++depth;
    EXPECT_EQ(depth, 64) << "objects are built 64 deep";
    EXPECT_EQ(ErrorsWith(log, "\"n63\": its children are nested more than 64 objects deep; left out"), 1);

    Probe* field = world.FindByPath("field")->GetComponent<Probe>();
    EXPECT_EQ(field->value, 0);
    EXPECT_EQ(field->other.Get(), world.FindByPath("far")) << "the object's other fields are read";
    EXPECT_EQ(ErrorsWith(log, "\"field\": field \"value\" is nested more than 16"), 1);

    GameObject* far = world.FindByPath("far");
    // One number out of range refuses the whole position: 1e39 is above the largest float, about
    // 3.4e38, and so the valid y of 2 is dropped with it. The scale is treated the same way, while
    // the rotation of this object is kept.
    EXPECT_EQ(far->localPosition.x, 0);
    EXPECT_EQ(far->localPosition.y, 0);
    EXPECT_EQ(far->localScale.y, 1);
    EXPECT_EQ(far->localEulerAngles.z, 45);
    EXPECT_EQ(far->GetComponent<Probe>()->speed, 3e38f) << "large but finite as a float";
    // 4294967297 is 2^32 + 1. Cutting it to 32 bits would give 1, so the 0 shows that the number
    // was refused and the default kept.
    EXPECT_EQ(far->GetComponent<Probe>()->value, 0) << "beyond 32 bits";
    EXPECT_EQ(ErrorsWith(log, "\"far\": position should be"), 1);
    EXPECT_EQ(ErrorsWith(log, "\"far\": scale should be"), 1);
    Probe* near = world.FindByPath("near")->GetComponent<Probe>();
    EXPECT_EQ(near->speed, 1);
    // 18446744073709551615 is 2^64 - 1, which would turn into -1 if it were squeezed into an int;
    // the default of 0 stays instead.
    EXPECT_EQ(near->value, 0);
    EXPECT_EQ(ErrorsWith(log, "\"near\": field \"speed\" should be a number within single precision"), 1);
    EXPECT_EQ(ErrorsWith(log, "\"near\": field \"value\" should be a 32-bit integer"), 1);

    // Instantiating reads the template's fields anew, so its error is counted from an empty log,
    // apart from those of the load.
    log.Clear();
    GameObject* made = world.Instantiate(world.FindTemplate("Deep"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetComponent<Probe>()->value, 0);
    EXPECT_EQ(ErrorsWith(log, "\"Deep\": field \"value\" is nested more than 16"), 1);
    Frames(2);
}

// Values a scene may hold within the reader's limits but no screen can show: the drawing skips
// them instead of turning them into ints (which the sanitizer run catches as overflow).
TEST(WorldDrawing, RectanglesFarOffTheScreenAreNotDrawn) {
    test::TestHost host;
    ASSERT_TRUE(host.GetWorld().LoadSceneJson(nlohmann::json::parse(R"({"objects": [
        {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform", "size": [1080, 1920]}], "children": [
            {"name": "far", "position": [3e38, -3e38], "components": [{"type": "RectTransform", "size": [3e38, 200]},
                {"type": "Image", "color": [1, 0, 0, 1]}, {"type": "Text", "text": "far away", "fontSize": 40}]},
            {"name": "huge", "scale": [1e30, 1e30], "components": [{"type": "RectTransform", "size": [100, 100]},
                {"type": "Text", "text": "huge", "fontSize": 40}]}]}]})")));
    test::TempDir dir;
    // Only success is checked, not the pixels. At a scale of 1e30 a size of 100 becomes 1e32,
    // while an int ends near 2.1e9, so a conversion would overflow long before anything is drawn.
    EXPECT_TRUE(host.Screenshot(dir.Path() + "/far.png"));
}

// A device that notes which text sizes it is told of, and when a load waits for its pictures.
class TextSizeNotingDevice : public test::NullRenderDevice {
public:
    // The size is cut to a whole number for a readable note. It goes into the same list as the
    // note for the pictures, because the test is about the order between the two.
    void PrepareTextSize(float pixelSize) override { calls.push_back("size " + std::to_string(int(pixelSize))); }
    void FinishTextures() override { calls.push_back("pictures"); }
    std::vector<std::string> calls;
};

// The glyphs of a scene's text sizes can be rendered ahead: the device is told each size once,
// at its canvas's scale, as the scene loads (before the load waits for its pictures).
TEST_F(WorldTest, AScenesTextSizesAreToldOnceEachBeforeItsPicturesAreWaitedFor) {
    test::TempDir dir;
    // Declared before the resources and the world that use it by pointer, so it is destroyed after
    // both of them.
    TextSizeNotingDevice device;
    Resources res(dir.Path(), &device, nullptr);
    World w(&res);
    ASSERT_TRUE(w.LoadSceneJson(nlohmann::json::parse(R"({"objects": [
        {"name": "Canvas", "components": [{"type": "Canvas", "scaleFactor": 2}, {"type": "RectTransform", "size": [540, 960]}],
         "children": [
            {"name": "title", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "Level 1", "fontSize": 32}]},
            {"name": "panel", "active": false, "children": [
                {"name": "line", "components": [{"type": "RectTransform"}, {"type": "Text", "fontSize": 20}]},
                {"name": "again", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "x", "fontSize": 32}]}]}]},
        {"name": "loose", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "y", "fontSize": 10}]}]})")));
    // 32 and 20 are doubled by the canvas's scale to 64 and 40, and the second 32 adds nothing.
    // The panel is inactive and "line" has no text, yet their size counts. "loose" has no canvas
    // above it, so its 10 stays 10.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"size 64", "size 40", "size 10", "pictures"}));
}

TEST_F(WorldTest, SceneChangeHappensAtFrameEndAndCarriesNothingOver) {
    world.SetSceneList({"", ""});
    Load(R"({"objects": [{"name": "menu", "components": [{"type": "Probe"}]}]})");
    ObjectRef old = world.FindByPath("menu")->Ref();
    int delivered = 0;
    world.Post(old, [&] { ++delivered; });
    // Only asks for the change. The frame that follows still runs its callback step with the old
    // scene, and the switch comes at its end.
    world.LoadScene(1);  // the file is empty: the new scene is empty
    EXPECT_TRUE(old) << "the load waits for the end of the frame";
    {
        LogCapture log;
        Frames(1);
    }
    EXPECT_EQ(delivered, 1) << "queued before the change, delivered in this frame's callback step";
    EXPECT_FALSE(old);
    EXPECT_TRUE(world.Objects().empty());
    // Posting with a reference that has gone empty is allowed; the function is simply not run, and
    // the count stays at 1.
    world.Post(old, [&] { ++delivered; });
    Frames(1);
    EXPECT_EQ(delivered, 1) << "a callback for a destroyed object is dropped";
}

TEST_F(WorldTest, ReparentingKeepsTheWorldPosition) {
    Load(R"({"objects": [
        {"name": "a", "position": [10, 0, 0], "rotation": [0, 0, 90], "scale": [2, 2, 1], "children": [{"name": "kid", "position": [1, 0, 0]}]},
        {"name": "group", "position": [-3, 4, 0]}]})");
    GameObject* kid = world.FindByPath("a/kid");
    // The kid's offset (1, 0) is scaled by 2 to (2, 0), turned by 90 degrees to (0, 2) and added
    // to (10, 0), which gives (10, 2).
    Vec3 p = kid->Position();
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_NEAR(p.y, 2, 1e-5);
    kid->SetParent(world.FindByPath("group"));
    EXPECT_NEAR(kid->Position().x, 10, 1e-4);
    EXPECT_NEAR(kid->Position().y, 2, 1e-4);
    // The local position is worked out anew from the new parent: 10 - (-3) = 13.
    EXPECT_NEAR(kid->localPosition.x, 13, 1e-4);
}

TEST_F(WorldTest, ButtonsFireOnReleaseOverThePressedButton) {
    Load(R"({"objects": [
        {"name": "ctrl", "components": [{"type": "Probe"}]},
        {"name": "Canvas", "components": [{"type": "Canvas", "scaleFactor": 2}], "children": [
          {"name": "btn", "position": [0, 100, 0], "components": [
             {"type": "RectTransform", "size": [100, 50], "anchor": [0.5, 0]},
             {"type": "Button", "target": {"ref": "ctrl"}, "component": "Probe", "method": "Poke"}]}]}]})");
    // At scale 2 the button is 200 by 100 pixels. Its anchor is the middle of the bottom edge, x
    // 540, and its offset of 100 becomes 200, so the centre is (540, 200) and the rectangle spans
    // x 440 to 640 and y 150 to 250.
    Rect r = world.FindByPath("Canvas/btn")->GetComponent<RectTransform>()->ScreenRect();
    EXPECT_FLOAT_EQ(r.x, 540 - 100);
    EXPECT_FLOAT_EQ(r.y, 200 - 50);
    EXPECT_FLOAT_EQ(r.w, 200);
    // Press and release are put in two frames, as a real click mostly is. The move comes before
    // the release in the same frame, so the pointer is already at the new place when the button
    // decides. Only "ctrl.poke" is counted, as the probe also notes its start and updates.
    auto click = [&](Vec2 down, Vec2 up) {
        platform.pending = {{InputEvent::Kind::PointerDown, down}};
        Frames(1);
        platform.pending = {{InputEvent::Kind::PointerMove, up}, {InputEvent::Kind::PointerUp, up}};
        Frames(1);
        int pokes = 0;
        for (auto& e : Take()) pokes += e == "ctrl.poke";
        return pokes;
    };
    EXPECT_EQ(click({540, 200}, {560, 210}), 1);
    EXPECT_EQ(click({540, 200}, {900, 900}), 0) << "released elsewhere";
    EXPECT_EQ(click({900, 900}, {540, 200}), 0) << "pressed elsewhere";
}

// What covers the pointer: drawn images and buttons, placed in their parents' rectangles at
// their canvas's scale; a canvas itself, a clear image or a switched-off panel covers nothing.
TEST_F(WorldTest, InterfaceElementsCoverThePointerWhereTheyArePlaced) {
    Load(R"({"objects": [
        {"name": "Canvas", "components": [{"type": "Canvas", "scaleFactor": 2}], "children": [
          {"name": "panel", "position": [100, 300, 0], "components": [
             {"type": "RectTransform", "size": [200, 100], "anchor": [0, 0], "pivot": [0, 0]},
             {"type": "Image", "color": [0, 0, 0, 1]}], "children": [
            {"name": "inner", "position": [100, 0, 0], "components": [
               {"type": "RectTransform", "size": [50, 50], "anchor": [1, 1], "pivot": [1, 1]}, {"type": "Button"}]}]},
          {"name": "plain", "position": [300, 300, 0], "children": [
            {"name": "badge", "components": [{"type": "RectTransform", "size": [20, 20]}, {"type": "Image", "color": [1, 1, 1, 1]}]}]},
          {"name": "clear", "components": [
             {"type": "RectTransform", "size": [540, 100], "anchor": [0, 1], "pivot": [0, 1]}, {"type": "Image", "color": [1, 1, 1, 0]}]},
          {"name": "off", "active": false, "components": [
             {"type": "RectTransform", "size": [540, 960]}, {"type": "Image", "color": [1, 1, 1, 1]}]},
          {"name": "sub", "components": [{"type": "Canvas", "scaleFactor": 1}, {"type": "RectTransform", "size": [540, 960]},
                                         {"type": "Image", "color": [1, 1, 1, 1]}], "children": [
            {"name": "tag", "components": [
               {"type": "RectTransform", "size": [100, 100], "anchor": [0, 0], "pivot": [0, 0]}, {"type": "Image", "color": [1, 1, 1, 1]}]}]}]}]})");
    // The panel covers x 200 to 600 and y 600 to 800. The inner button hangs by its top right
    // corner from the panel's, (600, 800), moved right by 100 x 2 to (800, 800); being 100 pixels
    // wide and high, it starts at (700, 700), wholly outside its parent.
    Rect inner = world.FindByPath("Canvas/panel/inner")->GetComponent<RectTransform>()->ScreenRect();
    EXPECT_FLOAT_EQ(inner.x, 700);
    EXPECT_FLOAT_EQ(inner.y, 700);
    EXPECT_FLOAT_EQ(inner.w, 100);
    EXPECT_FLOAT_EQ(inner.h, 100);
    struct Case {
        Vec2 at;
        bool covered;
        const char* what;
    };
    const Case cases[] = {
        {{400, 700}, true, "the panel"},
        {{750, 750}, true, "the button outside its panel"},
        {{650, 750}, false, "between them"},
        {{540, 960}, true, "a badge under an object without a rectangle, in the middle of the screen"},
        {{100, 1900}, false, "a clear image"},
        {{50, 50}, true, "an image of the inner canvas, at its scale of 1"},
        {{150, 150}, false, "where that image would be at the outer canvas's scale"},
        {{1000, 1800}, false, "a canvas is no element, and the switched-off panel covers nothing"},
    };
    // No frame has run since the load, so the answers must come from the placement of the elements
    // and not from something kept while drawing.
    for (const Case& c : cases) EXPECT_EQ(world.PointerOverUi(c.at), c.covered) << c.what;
}

// Areas under a turned, scaled group, one added to it later (after an area of another parent),
// and one under a switched-off group.
TEST_F(WorldTest, RaysFindAreasInsideTurnedScaledAndSwitchedOffGroups) {
    Load(R"({"objects": [
        {"name": "cam", "tag": "MainCamera", "position": [0, 0, -10], "components": [{"type": "Camera", "orthographicSize": 10}]},
        {"name": "group", "position": [4, 0, 2], "rotation": [0, 0, 90], "scale": [2, 2, 1], "children": [
            {"name": "g1", "components": [{"type": "BoxHitArea", "size": [1, 0.5]}]},
            {"name": "g2", "position": [1, 0, -1], "components": [{"type": "BoxHitArea", "size": [1, 1]}]}]},
        {"name": "loose", "position": [-4, 0, 0], "components": [{"type": "BoxHitArea", "size": [1, 1]}]},
        {"name": "hidden", "active": false, "children": [
            {"name": "h", "position": [-4, 3, 0], "components": [{"type": "BoxHitArea", "size": [1, 1]}]}]}]})");
    // The group scales by 2 and turns by 90 degrees, so a local (-1, 0) becomes (0, -2) and lands
    // at world (4, -2). In the same way g2's local (1, 0) lands at (4, 2).
    GameObject* late = world.CreateObject("late", world.FindByPath("group"));
    late->localPosition = {-1, 0, 0};
    late->AddComponent<BoxHitArea>()->size = {1, 1};
    Camera* cam = world.MainCamera();
    ASSERT_NE(cam, nullptr);
    // Takes world coordinates and turns them into a screen point first, so the checks below can be
    // read against the positions in the scene. A ray that meets nothing is given as a name too,
    // which keeps the failure messages plain.
    auto hitAt = [&](float x, float y) {
        Vec3 s = cam->WorldToScreenPoint({x, y, 0});
        GameObject* o = world.Raycast({s.x, s.y}, 100);
        return o ? o->name : std::string("nothing");
    };
    // g1 is 2 wide and 1 high in the group's space, turned upright: x 3.5..4.5, y -1..1.
    EXPECT_EQ(hitAt(4, 0), "g1");
    EXPECT_EQ(hitAt(4.2f, 0.9f), "g1");
    EXPECT_EQ(hitAt(4.9f, 0), "nothing");
    EXPECT_EQ(hitAt(4, 2), "g2");
    EXPECT_EQ(hitAt(4, -2), "late");
    EXPECT_EQ(hitAt(-4, 0), "loose");
    EXPECT_EQ(hitAt(-4, 3), "nothing");
    // g2 lies nearer the camera (z 1) than the group (z 2): within a reach of 11.5 only it counts.
    Vec3 s = cam->WorldToScreenPoint({4, 2, 0});
    // From the camera at z -10, g2 is 11 away and g1 is 12 away. A reach of 11.5 lies between the
    // two, so the next ray, through g1, finds nothing.
    EXPECT_EQ(world.Raycast({s.x, s.y}, 11.5f)->name, "g2");
    s = cam->WorldToScreenPoint({4, 0, 0});
    EXPECT_EQ(world.Raycast({s.x, s.y}, 11.5f), nullptr);
}

TEST_F(WorldTest, RaysHitTheNearestActiveAreaWithinTheirReach) {
    Load(R"({"objects": [
        {"name": "cam", "tag": "MainCamera", "position": [0, 0, -10], "components": [{"type": "Camera", "orthographicSize": 10}]},
        {"name": "far", "position": [0, 0, 5], "components": [{"type": "BoxHitArea", "size": [2, 2]}, {"type": "Probe"}]},
        {"name": "near", "position": [0.5, 0, 0], "rotation": [0, 0, 45], "components": [{"type": "BoxHitArea", "size": [2, 2]}, {"type": "Probe"}]},
        {"name": "off", "active": false, "position": [0, 0, -1], "components": [{"type": "BoxHitArea", "size": [2, 2]}]}]})");
    Camera* cam = world.MainCamera();
    ASSERT_NE(cam, nullptr);
    Vec3 centre = cam->WorldToScreenPoint({0, 0, 0});
    // "near" is 10 from the camera and "far" 15. The inactive "off" would be nearest of all, at 9,
    // and must not stop the ray.
    EXPECT_EQ(world.Raycast({centre.x, centre.y}, 100)->name, "near");
    EXPECT_EQ(world.Raycast({centre.x, centre.y}, 12)->name, "near");
    EXPECT_EQ(world.Raycast({centre.x, centre.y}, 9), nullptr) << "beyond the reach";
    // The turned box reaches (0.5 + 1.41, 0) along its diagonal; the far box stops at x = 1.
    Vec3 edge = cam->WorldToScreenPoint({1.8f, 0, 0});
    EXPECT_EQ(world.Raycast({edge.x, edge.y}, 100)->name, "near");
    // Lies inside the far box, which spans -1 to 1. Seen from the turned box's centre it is (-1.4,
    // 0.9), and 1.4 + 0.9 = 2.3 is more than the 1.41 its diagonal reaches, so the ray passes the
    // near box.
    Vec3 corner = cam->WorldToScreenPoint({-0.9f, 0.9f, 0});
    EXPECT_EQ(world.Raycast({corner.x, corner.y}, 100)->name, "far");

    platform.pending = {{InputEvent::Kind::PointerMove, {centre.x, centre.y}}};
    Take();
    Frames(1);
    auto ev = Take();
    // The list also holds starts and updates, so it is searched and not compared as a whole. Only
    // the nearest area under the pointer is told, never the one behind it.
    EXPECT_NE(std::find(ev.begin(), ev.end(), "near.over"), ev.end());
    EXPECT_EQ(std::find(ev.begin(), ev.end(), "far.over"), ev.end());
}

// Waits before its first note, so starting the sequence writes nothing by itself. It never
// returns; it ends with the object that runs it, which also owns the component behind the plain
// pointer.
Sequence NoteEachFrame(Probe* p) {
    for (;;) {
        co_await NextFrame{};
        p->Note("sequence");
    }
}

TEST_F(WorldTest, OneFrameRunsCallbacksStartsUpdatesSequencesThenDestruction) {
    Load(R"({"objects": [{"name": "a", "components": [{"type": "Probe"}]}]})");
    GameObject* a = world.FindByPath("a");
    auto* probe = a->GetComponent<Probe>();
    a->StartSequence("s", NoteEachFrame(probe));
    world.Post(a->Ref(), [probe] { probe->Note("callback"); });
    Take();
    Frames(1);
    // The callback, posted before the object's first frame, comes even before its start. The
    // sequence takes its step last, after the updates.
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.callback", "a.start", "a.update", "a.sequence"}));
    ObjectRef ref = a->Ref();
    // Queued while the object is still unmarked. The mark set by Destroy below is enough to drop
    // the callback, even though the object exists until the frame ends.
    world.Post(ref, [probe] { probe->Note("callback");});
    world.Destroy(a);  // asked for between frames: gone at the end of the next one
    Frames(1);
    EXPECT_EQ(Take(), (std::vector<std::string>{}))
        << "an object marked for destruction gets no callback, update or sequence step";
    EXPECT_FALSE(ref);
}

TEST(Camera, ScreenAndWorldPointsRoundTrip) {
    World world;
    GameObject* o = world.CreateObject("cam");
    o->localPosition = {3, -2, -10};
    Camera* cam = o->AddComponent<Camera>();
    cam->orthographicSize = 8;
    // The point straight above the camera at the edge of its view: orthographicSize is half the
    // height seen, so the edge is 8 above the camera's y of -2.
    Vec3 s = cam->WorldToScreenPoint({3, -2 + 8, 0});
    EXPECT_FLOAT_EQ(s.x, 540);
    EXPECT_FLOAT_EQ(s.y, 1920) << "the top of the view is the top of the screen";
    // The z of a screen point is the depth in front of the camera: 0 - (-10) = 10.
    EXPECT_FLOAT_EQ(s.z, 10);
    Vec3 w = cam->ScreenToWorldPoint({0, 0, 0});
    EXPECT_FLOAT_EQ(w.x, 3 - 8 * cam->Aspect());
    // Screen (0, 0) is the bottom left corner, half a view below the camera: -2 - 8 = -10. The
    // depth of 0 passed in puts the point on the camera's own plane, so z is -10 as well.
    EXPECT_FLOAT_EQ(w.y, -10);
    EXPECT_FLOAT_EQ(w.z, -10);
}

// A scene read ahead (the theme whose intro panel is up) is read on a thread with the files it
// includes; the load then takes those documents as long as the files have not changed.
TEST(ParsedFilesTest, APreparedSceneBringsItsIncludesAndAChangedFileIsReadAgain) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    std::string scene = dir.Path() + "/scene.json", part = dir.Path() + "/part.json";
    auto write = [](const std::string& file, const std::string& text) { std::ofstream(file) << text; };
    write(scene, R"({"objects": [{"name": "a", "children": [{"include": "part.json"}]}]})");
    write(part, R"({"objects": [], "v": 1})");
    ParsedFiles files;
    files.Prepare(scene, dir.Path(), 16);
    ASSERT_TRUE(files.Get(scene));
    EXPECT_EQ(files.Get(scene), files.Get(scene)) << "kept, not read again";

    // The same size and time of change: the document read ahead is the one given.
    fs::file_time_type changed = fs::last_write_time(part);
    // The new text is exactly as long as the old one, and the next line sets the time back, so the
    // file looks unchanged. Had Prepare not read the include already, Get would read it now and
    // find 2 instead of 1.
    write(part, R"({"objects": [], "v": 2})");
    fs::last_write_time(part, changed);
    ASSERT_TRUE(files.Get(part));
    EXPECT_EQ((*files.Get(part))["v"], 1) << "the include was read with its scene";

    // Changed for real: read again, also when prepared again.
    write(part, R"({"objects": [], "v": 33})");
    // "33" makes the file one byte longer than before, so the change shows in its size even if the
    // clock gives the same time of change.
    files.Prepare(scene, dir.Path(), 16);
    ASSERT_TRUE(files.Get(part));
    EXPECT_EQ((*files.Get(part))["v"], 33);
    write(scene, "not json");
    files.Prepare(scene, dir.Path(), 16);
    // Text that cannot be parsed gives an empty result. The earlier good document is not handed
    // out in its place.
    EXPECT_FALSE(files.Get(scene));
}

}  // namespace
}  // namespace gq
