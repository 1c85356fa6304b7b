// A press on a hidden object: the sound, the counter, the name label and its fades, the
// record, and what a press does not find.
#include <algorithm>
#include <cmath>

#include "PlayFixture.hpp"
#include "engine/Log.hpp"
#include "game/play/NamePanel.hpp"
#include "game/state/PrefKeys.hpp"
#include "tests/support/CommitKiller.hpp"

namespace gq::test {
namespace {

class FindingTest : public PlayTest {};

std::vector<GameObject*> Labels(PlayHost& p) { return p.host.GetWorld().FindObjectsWithTag("name_panel"); }
float Alpha(GameObject* o) { return o->GetComponent<SpriteRenderer>()->color.a; }

TEST_F(FindingTest, ThreeFindsOfOneItemCountUpAndEachLabelSendsTheLastAway) {
    PlayHost p;
    p.Play(0);
    SearchingItemList& c = p.Ctrl();
    GameObject* group = p.host.GetWorld().Find("hidden_item_group");
    ASSERT_NE(group, nullptr);
    GameObject* previous = nullptr;
    for (int row = 0; row < 3; ++row) {
        GameObject* o = p.Slot(row * 5);  // the first listed item, copies 1 to 3
        Vec3 at = o->Position();
        p.TapFind(o);
        EXPECT_EQ(p.Counter(0), std::to_string(row + 1) + "/5");
        EXPECT_EQ(c.count, row + 1);
        EXPECT_EQ(c.visibleLeft, 15 - row - 1);

        std::vector<GameObject*> labels = Labels(p);
        ASSERT_FALSE(labels.empty());
        GameObject* label = labels.back();
        NamePanel* panel = label->GetComponent<NamePanel>();
        EXPECT_EQ(panel->text, std::to_string(row + 1));
        EXPECT_EQ(label->GetComponent<SpriteRenderer>()->sprite.path, "Textures/name_panel/name_panel_39");
        EXPECT_EQ(panel->textObj.Get()->GetComponent<SpriteRenderer>()->sprite.path,
                  "Textures/button/" + std::to_string(row + 1) + "_text");
        // "Mushroom" is one of the long names: the number sits at its right end, not on it.
        const Sprite& name = label->GetComponent<SpriteRenderer>()->sprite;
        ASSERT_TRUE(name);
        EXPECT_NEAR(panel->textObj.Get()->localPosition.x, name.WorldSize().x * 0.5f, 0.1f);
        EXPECT_EQ(label->Parent(), group);
        // Over its object; near the screen's edge it is moved sideways, by less than half its width.
        EXPECT_NEAR(label->Position().x, at.x, name.WorldSize().x * 0.25f);
        EXPECT_NEAR(label->Position().y, at.y + 1.0f, 1e-4);
        EXPECT_EQ(label->localScale, (Vec3{0.5f, 0.5f, 1}));
        EXPECT_NEAR(label->EulerAngles().z, 0.0f, 1e-4);  // upright, whatever the object's tilt
        EXPECT_TRUE(label->IsSequenceRunning("FadeInFadeOut"));
        if (previous) {
            EXPECT_FALSE(previous->IsSequenceRunning("FadeInFadeOut"));
            EXPECT_TRUE(previous->IsSequenceRunning("FadeOut"));
        }
        previous = label;
        p.host.Step(30);  // half a second: well within the last label's hold
    }
}

TEST_F(FindingTest, FadesRunTheirStepsAndEndWithTheObject) {
    PlayHost p;
    p.Play(0);
    GameObject* o = p.Slot(0);
    ObjectRef ref = o->Ref();
    p.TapFind(o);
    GameObject* label = Labels(p).back();
    ObjectRef labelRef = label->Ref();
    // The object fades by 0.05 every 0.02 s and is gone at the twentieth step (19 waits),
    // emptying its slot; its tint keeps its colour.
    EXPECT_FLOAT_EQ(Alpha(o), 1.0f);  // the first step, in the frame of the press
    p.host.Step();                     // 0.033 s after the press: one wait of 0.02 s is over
    EXPECT_FLOAT_EQ(Alpha(o), 0.95f);
    EXPECT_EQ(o->GetComponent<SpriteRenderer>()->color.r, 1.0f);
    p.host.StepUntil([&] { return !ref.Get(); }, 200);
    EXPECT_FALSE(ref.Get());
    EXPECT_EQ(p.Slot(0), nullptr);
    // The label: in to full opacity, held 1.5 s, then out and gone.
    ASSERT_TRUE(labelRef.Get());
    EXPECT_FLOAT_EQ(Alpha(label), 1.0f);
    p.host.Step(60);
    ASSERT_TRUE(labelRef.Get());
    EXPECT_FLOAT_EQ(Alpha(label), 1.0f);
    EXPECT_TRUE(p.host.StepUntil([&] { return !labelRef.Get(); }, 200));
}

// Every alpha an object's tint takes, one entry per change, with the frame it was seen in.
struct AlphaTrace {
    std::vector<float> alphas;
    std::vector<int> frames;
    int goneAt = -1;  // first frame after which the object no longer exists
    void Sample(ObjectRef ref, int frame) {
        GameObject* o = ref.Get();
        if (!o) {
            if (goneAt < 0) goneAt = frame;
            return;
        }
        float a = Alpha(o);
        if (alphas.empty() || alphas.back() != a) {
            alphas.push_back(a);
            frames.push_back(frame);
        }
    }
};

TEST_F(FindingTest, FadesTakeTheirSinglePrecisionStepCounts) {
    PlayHost p;
    p.Play(0);
    GameObject* o = p.Slot(0);
    Vec2 at = p.Aim(o);
    p.host.Press(at);  // frame 0: the find
    AlphaTrace object, label;
    ObjectRef objectRef = o->Ref();
    ObjectRef labelRef = Labels(p).back()->Ref();
    for (int frame = 0; frame < 400; ++frame) {
        object.Sample(objectRef, frame);
        label.Sample(labelRef, frame);
        if (frame == 0) p.host.Release(at);
        else p.host.Step();
    }
    const float dt = 1.0f / 60.0f;

    // The object: 1.0 down by 0.05; the step that reaches 0.0499998 destroys it, so the last
    // alpha ever seen is the nineteenth, and it goes after 19 waits of 0.02 s (two frames each).
    ASSERT_EQ(object.alphas.size(), 19u);
    EXPECT_EQ(object.alphas.front(), 1.0f);
    EXPECT_NEAR(object.alphas.back(), 0.1f, 1e-6);
    EXPECT_EQ(object.goneAt, 19 * 2);

    // The label: 21 values 0 .. 1.0 in, then a hold of 1.5 s, then the object's 19 steps out.
    ASSERT_EQ(label.alphas.size(), 21u + 19u);
    EXPECT_EQ(label.alphas.front(), 0.0f);
    EXPECT_NEAR(label.alphas[20], 1.0f, 1e-6);
    EXPECT_EQ(label.alphas[21], 1.0f);
    EXPECT_NEAR(label.alphas.back(), 0.1f, 1e-6);
    float hold = float(label.frames[21] - label.frames[20]) * dt;
    EXPECT_GE(hold, 1.5f);
    EXPECT_LT(hold, 1.5f + 0.01f + 2 * dt);
    EXPECT_GT(label.goneAt, label.frames.back());
}

TEST_F(FindingTest, FifthFindFillsTheEntry) {
    PlayHost p;
    p.Play(0);
    for (int row = 0; row < 5; ++row) {
        if (!p.SlotActive(row * 5)) p.host.StepUntil([&] { return p.SlotActive(row * 5); }, 10);
        // The later copies come into view only with the refill, after the tenth find.
        while (!p.SlotActive(row * 5)) p.TapFind(p.NextInWindow());
        p.TapFind(p.Slot(row * 5));
    }
    EXPECT_EQ(p.Counter(0), "5/5");
    EXPECT_TRUE(p.Entries()[0]->isFull);
    EXPECT_EQ(Labels(p).back()->GetComponent<NamePanel>()->text, "5");
}

TEST_F(FindingTest, ASecondPressAndAPressDuringTheFadeDoNothing) {
    PlayHost p;
    p.Play(0);
    SearchingItemList& c = p.Ctrl();
    GameObject* o = p.Slot(0);
    Vec2 at = p.Aim(o);
    p.host.Tap(at);
    std::string record = p.Record();
    p.host.Tap(at);  // fading now, still there and still tagged
    p.host.Step(4);
    p.host.Tap(at);
    EXPECT_EQ(c.count, 1);
    EXPECT_EQ(c.visibleLeft, 14);
    EXPECT_EQ(p.Counter(0), "1/5");
    EXPECT_EQ(p.Record(), record);
    EXPECT_EQ(Labels(p).size(), 1u);
}

TEST_F(FindingTest, HoldingTheButtonOverObjectsFindsOnlyTheOnePressed) {
    PlayHost p;
    p.Play(0);
    GameObject* first = p.Slot(0);
    GameObject* second = p.Slot(1);
    Vec2 b = p.Aim(second);
    Vec2 a = p.host.ScreenOf(first);
    ASSERT_NE(p.host.GetWorld().Raycast(a, 1e9f), second);
    p.host.Press(a);
    p.host.MoveTo(b);
    p.host.MoveTo(b);
    p.host.Release(b);
    EXPECT_FALSE(second->GetComponent<HiddenItem>()->isFound);
}

TEST_F(FindingTest, FindSoundPlaysOnlyWhenTheSettingIsExactlyOne) {
    struct Case {
        const char* what;
        int value;       // stored as an integer unless text is set
        const char* text;
        int plays;
    };
    // Nothing stored: a fresh install, where the settings panel creates the setting as on.
    for (Case k : {Case{"absent", -1, nullptr, 2}, Case{"off", 0, nullptr, 0}, Case{"on", 1, nullptr, 2},
                   Case{"two", 2, nullptr, 0}, Case{"text 1", -1, "1", 0}}) {
        ResetGameState();
        PlayHost p;
        if (k.text) p.host.Store().SetString(PrefKeys::soundSetting, k.text);
        else if (k.value >= 0) p.host.Store().SetInt(PrefKeys::soundSetting, k.value);
        p.Play(0);
        std::string clip = p.host.GetWorld().Res()->FileFor("Audio/find", {".ogg", ".wav"});
        ASSERT_FALSE(clip.empty());
        p.TapFind(p.Slot(0));
        p.TapFind(p.Slot(1));
        EXPECT_EQ(p.host.Platform().NullAudio().PlayCount(clip), k.plays) << k.what;
    }
}

TEST_F(FindingTest, ProbeLogsOnlyAboveTheItemBarAndABarPressFindsNothing) {
    PlayHost p;
    p.Play(0);
    GameObject* o = p.Slot(0);
    Vec2 at = p.Aim(o);
    LogCapture log;
    p.host.Press(at);
    p.host.Release(at);
    EXPECT_EQ(log.Count("clicked + "), at.y >= 600 ? 1 : 0);
    // Down in the item bar: the press is the bar's, so nothing under it is found and the probe is silent.
    log.Clear();
    Camera* cam = p.host.GetWorld().MainCamera();
    GameObject* low = p.Slot(1);
    // The camera raised so the object shows at 300 pixels, in the bar.
    float up = (960.0f - 300.0f) / cam->PixelsPerUnit();
    cam->SetPosition({low->Position().x, low->Position().y + up, cam->Position().z});
    Vec2 s = p.host.ScreenOf(low);
    ASSERT_LT(s.y, 600);
    ASSERT_EQ(p.host.GetWorld().Raycast(s, 1e9f), low);
    p.host.Tap(s);
    EXPECT_FALSE(low->GetComponent<HiddenItem>()->isFound);
    EXPECT_EQ(log.Count("clicked + "), 0);
}

// A find's record is written beside its frame, and the frame is not over before it is in the
// file: a write the disk refuses is reported by then, and the record reads as the file has it.
TEST_F(FindingTest, AFindsRecordIsInTheFileByTheEndOfItsFrame) {
    InstallCommitKiller();
    PlayHost p;
    p.Play(0);
    GameObject* first = p.Slot(0);
    p.TapFind(first);
    ASSERT_EQ(p.Record(), first->name + ",");
    LogCapture log;
    FailLogWrites(true);
    p.TapFind(p.Slot(1));
    bool reported = false;
    for (const LogLine& l : log.Lines())
        reported |= l.error && l.text.find("cannot write \"" + PrefKeys::FoundItems(0, 0) + "\"") != std::string::npos;
    FailLogWrites(false);
    EXPECT_TRUE(reported);
    EXPECT_EQ(p.Record(), first->name + ",");
}

// The label's rectangle on the screen, the find number included.
Rect LabelOnScreen(World& w, GameObject* label) {
    Camera* cam = w.MainCamera();
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (GameObject* part : {label, label->GetComponent<NamePanel>()->textObj.Get()}) {
        SpriteRenderer* sr = part ? part->GetComponent<SpriteRenderer>() : nullptr;
        if (!sr || !sr->sprite) continue;
        Vec2 half = sr->sprite.WorldSize() * 0.5f;
        Vec3 sc = part->LossyScale(), p = part->Position();
        for (float fx : {-1.0f, 1.0f})
            for (float fy : {-1.0f, 1.0f}) {
                Vec3 q = cam->WorldToScreenPoint({p.x + fx * half.x * std::fabs(sc.x), p.y + fy * half.y * std::fabs(sc.y), p.z});
                x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
            }
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

TEST_F(FindingTest, ANameLabelAtTheScreenEdgeIsNudgedInside) {
    struct Case {
        const char* what;
        Vec2 at;  // where the object shows on the screen
    };
    for (Case k : {Case{"right edge", {1050, 1000}}, Case{"left edge", {30, 1000}}, Case{"top edge", {540, 1880}}}) {
        SCOPED_TRACE(k.what);
        ResetGameState();
        PlayHost p;
        p.Play(0);
        World& w = p.host.GetWorld();
        Camera* cam = w.MainCamera();
        GameObject* o = p.Slot(0);
        // The camera placed so the object shows at that point, with the picture's bounds
        // opened so that the press does not push the camera back.
        PanZoom* pz = cam->gameObject->GetComponent<PanZoom>();
        pz->mapMinX = pz->mapMinY = -1e4f;
        pz->mapMaxX = pz->mapMaxY = 1e4f;
        Vec3 op = o->Position();
        float ppu = cam->PixelsPerUnit();
        cam->SetPosition({op.x - (k.at.x - 540) / ppu, op.y - (k.at.y - 960) / ppu, cam->Position().z});
        Vec2 s = p.host.ScreenOf(o);
        ASSERT_EQ(w.Raycast(s, 1e9f), o);
        p.host.Tap(s);
        ASSERT_TRUE(o->GetComponent<HiddenItem>()->isFound);
        std::vector<GameObject*> labels = Labels(p);
        ASSERT_EQ(labels.size(), 1u);
        Rect r = LabelOnScreen(w, labels[0]);
        EXPECT_GE(r.x, 0);
        EXPECT_LE(r.x + r.w, 1080);
        EXPECT_LE(r.y + r.h, 1920);
    }
}

}  // namespace
}  // namespace gq::test
