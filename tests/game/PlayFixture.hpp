#pragma once
// A play scene on the real assets and a real store, with the helpers a level test needs:
// the controller, its slot table, and finding an object the way a player does (bring it
// into view, press on it).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Camera.hpp"
#include "engine/SpriteRenderer.hpp"
#include "engine/Ui.hpp"
#include "game/camera/PanZoom.hpp"
#include "game/play/HiddenItem.hpp"
#include "game/play/ListItem.hpp"
#include "game/play/SearchingItemList.hpp"
#include "game/state/Constants.hpp"
#include "game/state/PrefKeys.hpp"
#include "game/state/StaticClass.hpp"
#include "tests/support/TestHost.hpp"

namespace gq::test {

// Clears the process-wide records, as a new process would start them.
inline void ResetGameState() {
    StaticClass::ResetForTests();
    Constants::ResetForTests();
}

class PlayHost {
public:
    explicit PlayHost(const std::string& dataDir = "") : host(dataDir) {}

    // Loads the play scene of `theme` as the menu would, and runs its first frame (setup).
    void Play(int theme, bool firstFrame = true) {
        StaticClass::currentScene = theme;
        host.LoadScene(theme + 1);
        if (firstFrame) host.Step();
    }
    // The same play scene, edited before it loads (a broken picture, a broken template).
    void PlayEdited(int theme, const std::function<void(nlohmann::json&)>& edit) {
        StaticClass::currentScene = theme;
        std::string dir = std::string(GQ_ASSET_DIR) + "/scenes";
        std::ifstream in(dir + "/play" + std::to_string(theme) + ".json");
        nlohmann::json scene = nlohmann::json::parse(in);
        // Splice the picture in place, as the loader does, so its objects can be edited too and
        // keep their paths from the scene root (the camera finds "SearchArea" there).
        nlohmann::json objects = nlohmann::json::array();
        for (auto& o : scene["objects"]) {
            if (!o.contains("include") || o["include"].get<std::string>().rfind("generated/", 0) != 0) {
                objects.push_back(o);
                continue;
            }
            std::ifstream pin(dir + "/" + o["include"].get<std::string>());
            nlohmann::json pic = nlohmann::json::parse(pin);
            for (auto& p : pic["objects"]) objects.push_back(p);
        }
        scene["objects"] = objects;
        edit(scene);
        ASSERT_TRUE(host.GetWorld().LoadSceneJson(scene, dir));
        host.Step();
    }

    SearchingItemList& Ctrl() {
        for (GameObject* o : host.GetWorld().Objects())
            if (auto* c = o->GetComponent<SearchingItemList>()) return *c;
        ADD_FAILURE() << "no level controller";
        static SearchingItemList none;
        return none;
    }
    GameObject* Slot(int k) { return Ctrl().hiddenItemList.at(std::size_t(k)).Get(); }
    bool SlotActive(int k) {
        GameObject* o = Slot(k);
        return o && o->ActiveInHierarchy();
    }
    std::vector<ListItem*> Entries() {
        std::vector<ListItem*> out;
        for (GameObject* o : host.GetWorld().FindObjectsWithTag("list_item")) out.push_back(o->GetComponent<ListItem>());
        return out;
    }
    std::string Counter(int entry) {
        ListItem* e = Entries().at(std::size_t(entry));
        return e->textObj.Get()->GetComponent<Text>()->text;
    }
    // Active, unfound hidden objects.
    int ActiveUnfound() {
        int n = 0;
        for (GameObject* o : host.GetWorld().FindObjectsWithTag("hidden_item"))
            if (auto* h = o->GetComponent<HiddenItem>(); h && !h->isFound) ++n;
        return n;
    }
    std::string Record() { return host.Store().GetString(PrefKeys::FoundItems(StaticClass::currentScene, StaticClass::currentLevel)); }
    bool HasRecord() { return host.Store().HasKey(PrefKeys::FoundItems(StaticClass::currentScene, StaticClass::currentLevel)); }

    // Moves the camera onto the object (as the magnifier does) and returns a screen point at
    // which a press lands on it.
    Vec2 Aim(GameObject* o) {
        World& w = host.GetWorld();
        Camera* cam = w.MainCamera();
        Vec3 p = o->Position();
        if (PanZoom* pz = cam->gameObject->GetComponent<PanZoom>()) pz->SearchPosition({p.x, p.y, cam->Position().z});
        Vec2 s = host.ScreenOf(o);
        if (w.Raycast(s, 1e9f) == o) return s;
        // Covered in its middle by another hidden object: try the rest of its hit area.
        BoxHitArea* hit = o->GetComponent<BoxHitArea>();
        Vec2 size = hit ? hit->EffectiveSize() : Vec2{1, 1};
        Vec3 sc = o->LossyScale();
        for (int i = -4; i <= 4; ++i)
            for (int j = -4; j <= 4; ++j) {
                Vec3 q = cam->WorldToScreenPoint({p.x + size.x * std::fabs(sc.x) * 0.11f * float(i),
                                                  p.y + size.y * std::fabs(sc.y) * 0.11f * float(j), p.z});
                if (w.Raycast({q.x, q.y}, 1e9f) == o) return {q.x, q.y};
            }
        ADD_FAILURE() << "no point of \"" << o->name << "\" can be pressed";
        return s;
    }
    // Presses on the object and releases: the player's find.
    void TapFind(GameObject* o) {
        ASSERT_NE(o, nullptr);
        host.Tap(Aim(o));
    }
    // Finds the first unfound object of the visible window, in slot order.
    GameObject* NextInWindow() {
        SearchingItemList& c = Ctrl();
        for (int k = 0; k < c.SlotCount(); ++k) {
            GameObject* o = Slot(k);
            if (o && o->ActiveInHierarchy() && !o->GetComponent<HiddenItem>()->isFound) return o;
        }
        return nullptr;
    }

    TestHost host;
};

class PlayTest : public ::testing::Test {
protected:
    void SetUp() override { ResetGameState(); }
    void TearDown() override { ResetGameState(); }
};

}  // namespace gq::test
