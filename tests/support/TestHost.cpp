/*
 * Assembles the whole game without a window and gives tests short ways to drive it. The
 * constructor builds each layer on the one before, from store and platform through resources and
 * world to the runtime, and the destructor takes them down from the top. Input helpers queue
 * events on the platform and then run a frame to deliver them, so game time moves just when a test
 * steps it.
 */
#include "TestHost.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/Camera.hpp"
#include "engine/Log.hpp"
#include "engine/Ui.hpp"
#include "game/GameComponents.hpp"

namespace gq::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "gq-test-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    // An empty path marks failure, and the destructor then removes nothing.
    path_ = made ? made : "";
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
}

TestHost::TestHost(const std::string& dataDir) {
    // Passing a folder lets two hosts, one after the other, share a store, as when a test restarts
    // the game; such a folder is not removed here.
    if (dataDir.empty()) {
        temp_ = std::make_unique<TempDir>();
        dataDir_ = temp_->Path();
    } else {
        dataDir_ = dataDir;
    }
    store_ = PrefStore::Open(dataDir_ + "/prefs.db");
    // The game reaches the store through this global pointer, which does not own it.
    SetPrefs(store_.get());
    std::string assets = GQ_ASSET_DIR;
    platform_ = HeadlessPlatform::Create(assets + "/Fonts/Comfortaa-Bold.ttf");
    resources_ = std::make_unique<Resources>(assets, &platform_->Renderer(), &platform_->Audio());
    RegisterGameComponents();
    world_ = std::make_unique<World>(resources_.get());
    runtime_ = std::make_unique<Runtime>(*platform_, *world_);
    // Frames then run without drawing, which is why Screenshot asks for a draw of its own.
    runtime_->SetDrawEveryFrame(false);
    ads_ = std::make_unique<SimAdNetwork>();
    AdNetwork::SetCurrent(ads_.get());
    runtime_->SetOverlay(ads_.get());

    std::vector<std::string> scenes;
    std::ifstream in(assets + "/scenes/scenes.json");
    // Parsing with exceptions off turns a missing or malformed file into a value that is not an
    // object, so the scene list ends up empty instead of the constructor throwing.
    nlohmann::json list = nlohmann::json::parse(in, nullptr, false);
    if (list.is_object() && list.contains("scenes") && list["scenes"].is_array())
        for (const auto& s : list["scenes"])
            if (s.is_string()) scenes.push_back(assets + "/scenes/" + s.get<std::string>());
    world_->SetSceneList(std::move(scenes));
}

TestHost::~TestHost() {
    // The runtime refers to the world and platform, the world to the resources, and the resources
    // to the platform's devices, so each goes before what it uses. The global store pointer is
    // cleared before the store is freed.
    runtime_.reset();
    world_.reset();
    ads_.reset();
    resources_.reset();
    platform_.reset();
    SetPrefs(nullptr);
    store_.reset();
}

void TestHost::LoadScene(int buildIndex) { world_->LoadSceneNow(buildIndex); }

void TestHost::UseMarkerScenes() {
    std::vector<std::string> files;
    for (int i = 0; i < 8; ++i) {
        std::string f = markerScenes_.Path() + "/scene" + std::to_string(i) + ".json";
        // For i = 3 this writes {"objects":[{"name":"scene3"}]}. The files stay until
        // markerScenes_ is destroyed with the host.
        std::ofstream(f) << nlohmann::json{{"objects", {{{"name", "scene" + std::to_string(i)}}}}}.dump();
        files.push_back(f);
    }
    world_->SetSceneList(std::move(files));
}

void TestHost::Step(int frames) {
    for (int i = 0; i < frames; ++i) runtime_->Frame();
}

void TestHost::Press(Vec2 s) {
    // The move comes first in the same frame, so the pointer is already at s when the press is
    // handled.
    platform_->QueueFrame({{InputEvent::Kind::PointerMove, s}, {InputEvent::Kind::PointerDown, s}});
    Step();
}

void TestHost::MoveTo(Vec2 s) {
    platform_->QueueFrame({{InputEvent::Kind::PointerMove, s}});
    Step();
}

void TestHost::Release(Vec2 s) {
    platform_->QueueFrame({{InputEvent::Kind::PointerMove, s}, {InputEvent::Kind::PointerUp, s}});
    Step();
}

void TestHost::Tap(Vec2 s) {
    Press(s);
    Release(s);
}

Vec2 TestHost::ScreenOf(const GameObject* obj) const {
    Camera* cam = world_->MainCamera();
    // Without a main camera or an object this returns a default point and records no test failure,
    // unlike CentreOf.
    if (!cam || !obj) return {};
    Vec3 p = cam->WorldToScreenPoint(obj->Position());
    return {p.x, p.y};
}

Vec2 TestHost::CentreOf(const std::string& uiPath) const {
    GameObject* o = world_->FindByPath(uiPath);
    const RectTransform* rt = o ? o->GetComponent<RectTransform>() : nullptr;
    if (!rt) {
        // Marks the test as failed but lets it go on, so a tap on a missing element still takes
        // place, at the default point returned here.
        ADD_FAILURE() << "no interface element at \"" << uiPath << "\"";
        return {};
    }
    Rect r = rt->ScreenRect();
    // A rectangle with x = 100 and w = 40 has its middle at x = 120.
    return {r.x + r.w * 0.5f, r.y + r.h * 0.5f};
}

bool TestHost::Screenshot(const std::string& file) {
    runtime_->DrawNow();
    return platform_->Renderer().SaveScreenshot(file);
}

}  // namespace gq::test
