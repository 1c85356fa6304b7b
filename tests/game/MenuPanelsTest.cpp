// The level-complete panel's fades and its continue button, on a small scene of our own whose
// scene list is made of marker scenes, so that a scene change shows which scene was asked for.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/Ui.hpp"
#include "game/menu/LevelBtn.hpp"
#include "game/menu/LevelPanel.hpp"
#include "game/state/StaticClass.hpp"
#include "tests/support/TestHost.hpp"

namespace gq {
namespace {

class LevelPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        StaticClass::ResetForTests();
        host.UseMarkerScenes();
    }

    // The panel laid out inactive with the given alpha, as completion would show it.
    void Load(float alpha) {
        nlohmann::json panel = {
            {"name", "Panel"},
            {"active", false},
            {"components",
             {{{"type", "RectTransform"}, {"size", {920, 1000}}},
              {{"type", "Image"}, {"color", {1, 0.9, 0.8, alpha}}},
              {{"type", "LevelPanel"}, {"text", {{"ref", "Canvas/Panel/Message"}}}, {"btn", {{"ref", "Canvas/Panel/Continue"}}}}}},
            {"children",
             {{{"name", "Message"}, {"components", {{{"type", "RectTransform"}, {"size", {800, 200}}}, {{"type", "Text"}, {"text", "Well done!"}, {"color", {0.2, 0.1, 0, alpha}}}}}},
              {{"name", "Continue"},
               {"position", {0, -300, 0}},
               {"components",
                {{{"type", "RectTransform"}, {"size", {560, 180}}},
                 {{"type", "Image"}, {"color", {1, 1, 1, alpha}}},
                 {{"type", "LevelBtn"}, {"levelUpItem", {{"ref", "LevelUpAds"}}}},
                 {{"type", "Button"}, {"target", {{"ref", "Canvas/Panel/Continue"}}}, {"component", "LevelBtn"}, {"method", "ShowAds"}}}}}}}};
        nlohmann::json scene = {
            {"objects",
             {{{"name", "Canvas"}, {"components", {{{"type", "Canvas"}}, {{"type", "RectTransform"}, {"size", {1080, 1920}}}}}, {"children", {panel}}},
              {{"name", "LevelUpAds"}}}}};
        ASSERT_TRUE(host.GetWorld().LoadSceneJson(scene));
        host.Step();
        obj = host.GetWorld().FindByPath("Canvas/Panel");
        panelCtrl = obj->GetComponent<LevelPanel>();
    }
    // What level completion does.
    void Show() {
        obj->SetActive(true);
        panelCtrl->isShowPanel = true;
    }
    float Alpha() const { return obj->GetComponent<Image>()->color.a; }
    GameObject* Part(const char* name) { return host.GetWorld().FindByPath(std::string("Canvas/Panel/") + name); }

    test::TestHost host;
    GameObject* obj = nullptr;
    LevelPanel* panelCtrl = nullptr;
};

TEST_F(LevelPanelTest, FadesInFromTransparentInAboutTwoThirdsOfASecond) {
    Load(0);
    Show();
    host.Step(2);  // the start step takes the colours, then the fade begins
    EXPECT_GT(Alpha(), 0);
    EXPECT_EQ(Part("Continue")->GetComponent<LevelBtn>()->levelPanel, obj->Ref());
    host.Step(30);
    EXPECT_TRUE(panelCtrl->isShowPanel);
    host.Step(12);
    EXPECT_FALSE(panelCtrl->isShowPanel);
    EXPECT_EQ(Alpha(), 1);
    EXPECT_EQ(Part("Continue")->GetComponent<Image>()->color.a, 1);
    EXPECT_EQ(Part("Message")->GetComponent<Text>()->color.a, 1);
    EXPECT_FLOAT_EQ(Part("Continue")->GetComponent<Image>()->color.g, 0.9f) << "the button takes the panel's colour";
}

TEST_F(LevelPanelTest, LaidOutOpaqueItSnapsToOneOnItsFirstStep) {
    Load(1);
    Show();
    host.Step();
    EXPECT_FALSE(panelCtrl->isShowPanel);
    EXPECT_EQ(Alpha(), 1);
}

// The fade-out ends on the first frame that reads 0.05 or less, exactly 0.05 included.
TEST_F(LevelPanelTest, FadeOutEndsAtFivePercentAndSwitchesThePanelOff) {
    struct Case { float start; int frames; };
    for (Case c : {Case{0.05f, 1}, Case{0.06f, 2}, Case{1.0f, 40}}) {  // from 1: 0.025 a frame, and 0.05 is just missed in float
        Load(c.start);
        Show();
        host.Step();  // start step: colours taken; isShowPanel set again below
        panelCtrl->isShowPanel = false;
        panelCtrl->panelColor.a = c.start;
        obj->GetComponent<Image>()->color.a = c.start;
        panelCtrl->isHidePanel = true;
        host.Step(c.frames - 1);
        EXPECT_TRUE(obj->ActiveSelf()) << c.start;
        host.Step();
        EXPECT_FALSE(obj->ActiveSelf()) << c.start;
        EXPECT_EQ(Alpha(), 0);
        EXPECT_FALSE(panelCtrl->isHidePanel);
    }
}

TEST_F(LevelPanelTest, HidingDuringTheFadeInHoldsThePanelWhereItIs) {
    Load(0);
    Show();
    host.Step(10);
    float held = Alpha();
    ASSERT_GT(held, 0);
    ASSERT_LT(held, 1);
    panelCtrl->isHidePanel = true;  // what continue does while the level-up ad controller waits
    host.Step(120);
    EXPECT_NEAR(Alpha(), held, 1e-5);
    EXPECT_TRUE(obj->ActiveSelf());
    EXPECT_TRUE(panelCtrl->isShowPanel);
}

TEST_F(LevelPanelTest, ContinueRocksAndItsPressGoesOnToTheNextLevel) {
    Load(0);
    host.Store().SetInt("2levels", 0);
    StaticClass::currentScene = 2;
    StaticClass::currentLevel = 0;
    Show();
    GameObject* btn = Part("Continue");
    host.StepUntil([&] { return btn->EulerAngles().z != 0; }, 70);
    EXPECT_FLOAT_EQ(btn->EulerAngles().z, -3);
    host.Step(30);
    EXPECT_FLOAT_EQ(btn->EulerAngles().z, 1);

    Rect r = btn->GetComponent<RectTransform>()->ScreenRect();
    host.Tap({r.x + r.w / 2, r.y + r.h / 2});
    EXPECT_EQ(host.GetWorld().ActiveSceneIndex(), 3);
    EXPECT_EQ(host.Store().GetInt("2levels"), 1);
    EXPECT_EQ(StaticClass::currentLevel, 1);
}

}  // namespace
}  // namespace gq
