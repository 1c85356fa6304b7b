#pragma once
// The headless game as tests drive it: the real backend (software drawing, silent audio),
// the real assets and scene list, a real store in a temporary folder, and input delivered
// through the same path a player's takes.
#include <memory>
#include <string>

#include "engine/PrefStore.hpp"
#include "engine/Resources.hpp"
#include "engine/Runtime.hpp"
#include "engine/World.hpp"
#include "platform/adsim/SimAdNetwork.hpp"
#include "platform/headless/HeadlessPlatform.hpp"

namespace gq::test {

// A fresh temporary folder, removed with everything in it when this goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

class TestHost {
public:
    // Opens the store at <dataDir>/prefs.db; a temporary folder when dataDir is empty.
    explicit TestHost(const std::string& dataDir = "");
    ~TestHost();

    World& GetWorld() { return *world_; }
    Runtime& GetRuntime() { return *runtime_; }
    HeadlessPlatform& Platform() { return *platform_; }
    PrefStore& Store() { return *store_; }
    // The simulated ad network, installed as the game's and drawn over it, as in the app.
    SimAdNetwork& Ads() { return *ads_; }
    const std::string& DataDir() const { return dataDir_; }

    void LoadScene(int buildIndex);  // now, as at start-up
    // Swaps the scene list for eight marker scenes, each holding one object named "scene<i>",
    // so that a scene change shows which scene was asked for.
    void UseMarkerScenes();
    void Step(int frames = 1);
    // Runs frames until `done` holds (true) or `maxFrames` have run (false).
    template <class F> bool StepUntil(F done, int maxFrames = 6000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            Step();
        }
        return done();
    }

    // Pointer input in screen pixels (y up from the bottom), each delivered in its own frame.
    void Press(Vec2 screen);
    void MoveTo(Vec2 screen);
    void Release(Vec2 screen);
    void Tap(Vec2 screen);  // press in one frame, release in the next
    // Where an object's world position shows on the screen through the main camera.
    Vec2 ScreenOf(const GameObject* obj) const;
    void TapObject(const GameObject* obj) { Tap(ScreenOf(obj)); }
    // The middle of an interface element's rectangle on the screen, and a tap there (as a
    // player presses a button), by its path from the scene root.
    Vec2 CentreOf(const std::string& uiPath) const;
    void TapUi(const std::string& uiPath) { Tap(CentreOf(uiPath)); }

    // Draws the current state and writes it as a PNG.
    bool Screenshot(const std::string& file);

private:
    std::unique_ptr<TempDir> temp_;
    TempDir markerScenes_;
    std::string dataDir_;
    std::unique_ptr<PrefStore> store_;
    std::unique_ptr<HeadlessPlatform> platform_;
    std::unique_ptr<SimAdNetwork> ads_;
    std::unique_ptr<Resources> resources_;
    std::unique_ptr<World> world_;
    std::unique_ptr<Runtime> runtime_;
};

}  // namespace gq::test
