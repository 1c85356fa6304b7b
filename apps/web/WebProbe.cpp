/*
 * Builds a one-off JSON snapshot by walking the world's live objects and turning their screen
 * positions into canvas positions through the platform. What is absent shows in two ways: the
 * start and continue buttons become null, while the camera, the finds and the counters lose their
 * keys altogether when there is no main camera or no active item list. A reader of the JSON has to
 * allow for both.
 */
#include "apps/web/WebProbe.hpp"

#include <nlohmann/json.hpp>

#include "engine/Camera.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Ui.hpp"
#include "engine/World.hpp"
#include "game/menu/LevelFlow.hpp"
#include "game/menu/LevelPanel.hpp"
#include "game/menu/MaskCtrl.hpp"
#include "game/menu/MenuBtn.hpp"
#include "game/play/HiddenItem.hpp"
#include "game/play/ListItem.hpp"
#include "game/play/SearchingItemList.hpp"
#include "game/state/StaticClass.hpp"
#include "platform/web/WebPlatform.hpp"

namespace gq {
namespace {

nlohmann::json Point(const WebPlatform& platform, Vec2 screen) {
    Vec2 css = platform.ToCanvas(screen);
    return {{"x", css.x}, {"y", css.y}};
}

// A null object or one without a RectTransform gives JSON null, so callers pass button references
// on unchecked. A rect at x 100 with width 200 gives screen x 200 before the conversion to the
// canvas.
nlohmann::json CentreOf(const WebPlatform& platform, const GameObject* o) {
    const RectTransform* rt = o ? o->GetComponent<RectTransform>() : nullptr;
    if (!rt) return nullptr;
    Rect r = rt->ScreenRect();
    return Point(platform, {r.x + r.w * 0.5f, r.y + r.h * 0.5f});
}

// Takes the first match in the world's object order, passing over destroyed objects and those
// inactive through a parent.
template <class T> T* FindActive(const World& world) {
    for (GameObject* o : world.Objects())
        if (!o->IsDestroyed() && o->ActiveInHierarchy())
            if (T* c = o->GetComponent<T>()) return c;
    return nullptr;
}

}  // namespace

std::string ProbeJson(const World& world, const WebPlatform& platform, const FrameStats& stats) {
    nlohmann::json j;
    j["frames"] = stats.frames;
    j["stepMs"] = stats.totalStepMs;  // all frames' steps 1-7 together, wall clock
    j["longestStepMs"] = stats.longestStepMs;
    j["scene"] = world.ActiveSceneIndex();
    j["theme"] = StaticClass::currentScene;
    j["level"] = StaticClass::currentLevel;
    // Where the 1080 x 1920 screen lies on the canvas: CSS x = left + screen x * scale,
    // CSS y = top + (1920 - screen y) * scale.
    Vec2 topLeft = platform.ToCanvas({0, float(kScreenHeight)});
    // Screen y grows upwards, so (width, 0) is the bottom right corner. The scale comes from the
    // width alone and serves both axes: a picture 540 CSS pixels wide gives 540 / 1080 = 0.5.
    Vec2 bottomRight = platform.ToCanvas({float(kScreenWidth), 0});
    j["view"] = {{"left", topLeft.x}, {"top", topLeft.y}, {"scale", (bottomRight.x - topLeft.x) / float(kScreenWidth)}};

    nlohmann::json themes = nlohmann::json::array();
    for (GameObject* o : world.Objects()) {
        if (o->IsDestroyed() || !o->ActiveInHierarchy()) continue;
        if (MenuBtn* b = o->GetComponent<MenuBtn>()) {
            nlohmann::json t = CentreOf(platform, o);
            // A button without a rect is dropped, not listed as null, and the order is the
            // world's, so the entry's index field identifies the theme, not its place in the
            // array.
            if (t.is_null()) continue;
            t["index"] = b->index;
            t["unlocked"] = LevelFlow::IsUnlocked(b->index);
            themes.push_back(t);
        }
    }
    j["themes"] = themes;
    MaskCtrl* intro = FindActive<MaskCtrl>(world);
    // Null unless an active intro exists, its isShowPanel is false and its button has a rect; the
    // continue button below follows the same rule.
    j["start"] = intro && !intro->isShowPanel ? CentreOf(platform, intro->startBtn.Get()) : nlohmann::json();
    LevelPanel* complete = FindActive<LevelPanel>(world);
    j["continue"] = complete && !complete->isShowPanel ? CentreOf(platform, complete->btn.Get()) : nlohmann::json();

    if (Camera* cam = world.MainCamera()) {
        Vec3 p = cam->Position();
        j["camera"] = {{"x", p.x}, {"y", p.y}, {"size", cam->orthographicSize}};
        // Unfound objects a tap would find now: on the canvas, not under the interface, and
        // the first thing a press there hits.
        nlohmann::json hidden = nlohmann::json::array();
        nlohmann::json found = nlohmann::json::array();
        nlohmann::json unfound = nlohmann::json::array();
        nlohmann::json inWindow = nlohmann::json::array();
        // Each object passes narrowing tests: a found one goes to found alone; the others go to
        // unfound, then to window if active, then to hidden if a tap would reach them. An active,
        // unfound object at screen x -50 is therefore in unfound and window but not in hidden.
        for (GameObject* o : world.FindObjectsWithTag("hidden_item")) {
            HiddenItem* h = o->GetComponent<HiddenItem>();
            if (!h || o->IsDestroyed()) continue;
            if (h->isFound) {
                found.push_back(o->name);
                continue;
            }
            unfound.push_back(o->name);
            if (!o->ActiveInHierarchy()) continue;
            Vec3 s3 = cam->WorldToScreenPoint(o->Position());
            Vec2 s{s3.x, s3.y};
            nlohmann::json at = Point(platform, s);
            at["name"] = o->name;
            inWindow.push_back(at);
            if (s.x < 0 || s.x > kScreenWidth || s.y < 0 || s.y > kScreenHeight) continue;
            // Only the object's own position is tested, so one covered at that point is left out
            // even if its edge could still be pressed. The ray length of 1e9 keeps distance from
            // deciding the result.
            if (world.PointerOverUi(s) || world.Raycast(s, 1e9f) != o) continue;
            nlohmann::json entry = Point(platform, s);
            entry["name"] = o->name;
            entry["id"] = h->id;
            hidden.push_back(entry);
        }
        j["hidden"] = hidden;    // unfound and a tap away
        j["found"] = found;      // found in this visit of the level (stored finds replayed at start are gone)
        j["unfound"] = unfound;  // every object still to find
        j["window"] = inWindow;  // those in the picture now, wherever the camera has them (maybe off the canvas)
    }
    if (SearchingItemList* level = FindActive<SearchingItemList>(world)) {
        j["count"] = level->count;
        nlohmann::json counters = nlohmann::json::array();
        for (GameObject* o : world.FindObjectsWithTag("list_item"))
            if (ListItem* li = o->GetComponent<ListItem>()) counters.push_back({{"id", li->id}, {"text", li->CounterDigit()}});
        j["counters"] = counters;
    }
    // Object names go into the text as they are; with the replace handler, invalid UTF-8 in one
    // becomes a replacement character, where the default handler would throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace gq
