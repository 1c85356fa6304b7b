#include "game/bot/Autoplay.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Camera.hpp"
#include "engine/GameObject.hpp"
#include "engine/Log.hpp"
#include "engine/Ui.hpp"
#include "engine/World.hpp"
#include "game/camera/PanZoom.hpp"
#include "game/menu/LevelBtn.hpp"
#include "game/menu/LevelFlow.hpp"
#include "game/menu/LevelPanel.hpp"
#include "game/menu/MaskCtrl.hpp"
#include "game/menu/MenuBtn.hpp"
#include "game/play/HiddenItem.hpp"
#include "game/state/StaticClass.hpp"

namespace gq {

namespace {

using Kind = InputEvent::Kind;

// Where a person would press on the picture: clear of the screen's edges and above the item bar.
constexpr float kMargin = 70;
constexpr float kPictureBottom = PanZoom::kItemBarTop + 60;
const Vec2 kScreenCentre{kScreenWidth * 0.5f, (kPictureBottom + kScreenHeight) * 0.5f};

Vec2 CentreOf(const GameObject* o) {
    const RectTransform* rt = o ? o->GetComponent<RectTransform>() : nullptr;
    if (!rt) return {-1, -1};
    Rect r = rt->ScreenRect();
    return {r.x + r.w * 0.5f, r.y + r.h * 0.5f};
}

// Normally a person presses well inside the picture, above the item bar; an object the camera
// cannot bring further in (at the picture's edge) is pressed wherever it shows.
bool OnScreen(Vec2 p, bool anywhere) {
    float side = anywhere ? 4 : kMargin;
    float bottom = anywhere ? 4 : kPictureBottom;
    return p.x >= side && p.x <= kScreenWidth - side && p.y >= bottom && p.y <= kScreenHeight - side;
}

template <class T> T* FindActive(const World& world) {
    for (GameObject* o : world.Objects())
        if (!o->IsDestroyed() && o->ActiveInHierarchy())
            if (T* c = o->GetComponent<T>()) return c;
    return nullptr;
}

Vec2 Clamp(Vec2 p) {
    return {std::clamp(p.x, kMargin, kScreenWidth - kMargin), std::clamp(p.y, kPictureBottom, kScreenHeight - kMargin)};
}

}  // namespace

void Autoplay::Tick(World& world) {
    if (finished_ || stuck_) return;
    if (!sceneMarker_.Get()) ArriveIn(world);
    if (roadDone_) {
        // The last continue's ad may still be up over the menu: close it, then stop.
        if (input_.PendingFrames() == 0 && !WatchAd()) finished_ = true;
        return;
    }

    // Anything a person would notice: the scene, the unfound objects, the panels.
    long long sig = (long long)(sceneMarker_.index) * 1000003LL;
    for (GameObject* o : world.FindObjectsWithTag("hidden_item"))
        if (HiddenItem* h = o->GetComponent<HiddenItem>(); h && !h->isFound) sig += 7919 + o->Ref().index;
    if (FindActive<LevelPanel>(world)) sig += 17;
    if (FindActive<MaskCtrl>(world)) sig += 31;
    if (Camera* cam = world.MainCamera())
        sig += (long long)SaturatingInt(cam->Position().x * 100) * 131 + SaturatingInt(cam->Position().y * 100);
    if (sig == signature_) {
        if (++idleFrames_ >= stallFrames) {
            stuck_ = true;
            Log::Error("autoplay: nothing has changed for " + std::to_string(stallFrames) + " frames; giving up");
            ReportUnreachable(world);
            return;
        }
    } else {
        signature_ = sig;
        idleFrames_ = 0;
    }

    if (input_.PendingFrames() > 0) return;  // the last gesture is still being delivered
    if (WatchAd()) return;
    if (inMenu_) PlayMenu(world);
    else PlayLevel(world);
}

void Autoplay::ReportUnreachable(World& world) const {
    Camera* cam = world.MainCamera();
    if (!cam) return;
    for (GameObject* o : world.FindObjectsWithTag("hidden_item")) {
        HiddenItem* h = o->GetComponent<HiddenItem>();
        if (!h || h->isFound) continue;
        Vec3 s = cam->WorldToScreenPoint(o->Position());
        GameObject* hit = world.Raycast({s.x, s.y}, 1e9f);
        char line[256];
        std::snprintf(line, sizeof line, "autoplay: could not press \"%s\" at world (%.2f, %.2f), screen (%.0f, %.0f); a press there hits \"%s\"",
                      o->name.c_str(), double(o->Position().x), double(o->Position().y), double(s.x), double(s.y),
                      hit ? hit->name.c_str() : "nothing");
        Log::Error(line);
    }
}

void Autoplay::ArriveIn(World& world) {
    Camera* cam = world.MainCamera();
    sceneMarker_ = cam ? cam->gameObject->Ref() : ObjectRef{};
    inMenu_ = world.ActiveSceneIndex() == 0;
    zoomed_ = false;
    pressedContinue_ = false;
    dragging_ = false;
    fruitlessDrags_ = 0;
    if (inMenu_) {
        road_.push_back("menu");
        if (lastContinueTheme_ == 6 && lastContinueLevel_ == 2) roadDone_ = true;
    } else {
        road_.push_back(std::to_string(StaticClass::currentScene) + "-" + std::to_string(StaticClass::currentLevel));
    }
    Log::Info("autoplay: " + road_.back());
}

bool Autoplay::WatchAd() {
    std::optional<AdScreen::FullScreen> ad = ads_ ? ads_->Showing() : std::nullopt;
    if (!ad) return false;
    if (ad->finished) {
        const Rect& b = ad->closeButton;
        Tap({b.x + b.w * 0.5f, b.y + b.h * 0.5f});
        ++adsClosed_;
    }
    return true;
}

void Autoplay::PlayMenu(World& world) {
    if (MaskCtrl* intro = FindActive<MaskCtrl>(world)) {
        if (!intro->isShowPanel) Tap(CentreOf(intro->startBtn.Get()));  // once it has faded in
        return;
    }
    MenuBtn* furthest = nullptr;
    for (GameObject* o : world.Objects()) {
        if (o->IsDestroyed() || !o->ActiveInHierarchy()) continue;
        MenuBtn* b = o->GetComponent<MenuBtn>();
        if (b && b->isEnable && LevelFlow::IsUnlocked(b->index) && (!furthest || b->index > furthest->index)) furthest = b;
    }
    if (furthest) Tap(CentreOf(furthest->gameObject));
}

void Autoplay::PlayLevel(World& world) {
    if (LevelPanel* panel = FindActive<LevelPanel>(world)) {
        // Continue once the panel has come up fully, as a person reading it would.
        if (!panel->isShowPanel && !pressedContinue_) {
            pressedContinue_ = true;
            lastContinueTheme_ = StaticClass::currentScene;
            lastContinueLevel_ = StaticClass::currentLevel;
            Tap(CentreOf(panel->btn.Get()));
        }
        return;
    }
    Camera* cam = world.MainCamera();
    if (!cam) return;
    if (dragging_) {
        dragging_ = false;
        Vec3 now = cam->Position();
        bool moved = std::fabs(now.x - cameraBeforeDrag_.x) > 1e-3f || std::fabs(now.y - cameraBeforeDrag_.y) > 1e-3f;
        fruitlessDrags_ = moved ? 0 : fruitlessDrags_ + 1;
    }
    if (!zoomed_) {
        zoomed_ = true;
        PinchIn(world);
        return;
    }
    if (TapHiddenItem(world, false)) return;
    // Nothing clear to press: bring the nearest unfound object to the middle of the picture.
    GameObject* nearest = nullptr;
    float best = 0;
    for (GameObject* o : world.FindObjectsWithTag("hidden_item")) {
        HiddenItem* h = o->GetComponent<HiddenItem>();
        if (!h || h->isFound) continue;
        Vec3 s = cam->WorldToScreenPoint(o->Position());
        float d = (Vec2{s.x, s.y} - kScreenCentre).Length();
        if (!nearest || d < best) nearest = o, best = d;
    }
    if (!nearest) return;  // the window refills or the level completes in the next frame
    // The camera is at the edge of the picture: press the object wherever it shows clear of the
    // interface rather than dragging in vain.
    if (fruitlessDrags_ >= 1 && TapHiddenItem(world, true)) return;
    Vec3 s = cam->WorldToScreenPoint(nearest->Position());
    DragToward(world, {s.x, s.y});
}

bool Autoplay::TapHiddenItem(World& world, bool anywhere) {
    Camera* cam = world.MainCamera();
    for (GameObject* o : world.FindObjectsWithTag("hidden_item")) {
        HiddenItem* h = o->GetComponent<HiddenItem>();
        if (!h || h->isFound) continue;
        Vec3 s3 = cam->WorldToScreenPoint(o->Position());
        Vec2 s{s3.x, s3.y};
        if (!OnScreen(s, anywhere)) continue;
        if (world.PointerOverUi(s) || world.Raycast(s, 1e9f) != o) continue;
        ++finds_;
        Tap(s);
        return true;
    }
    return false;
}

void Autoplay::DragToward(World& world, Vec2 target) {
    // The picture follows the finger: moving it by (centre - target) brings the target to the centre.
    Vec2 move = kScreenCentre - target;
    float len = move.Length();
    const float maxMove = 700;
    if (len > maxMove) move = move * (maxMove / len);
    Vec2 from = Clamp(kScreenCentre - move * 0.5f);
    Vec2 to = Clamp(from + move);
    if (world.PointerOverUi(from)) from = kScreenCentre, to = Clamp(from + move);
    // A drag that begins on a hidden object would find it: begin beside it, so that every find
    // is a press the bot meant (and counts).
    for (int k = 1; k <= 12 && world.Raycast(from, 1e9f); ++k) {
        Vec2 side{float((k % 4) - 1.5f) * 90.f * float((k + 3) / 4), float((k % 3) - 1) * 110.f * float((k + 3) / 4)};
        Vec2 alt = Clamp(from + side);
        if (!world.PointerOverUi(alt)) from = alt, to = Clamp(from + move);
    }
    cameraBeforeDrag_ = world.MainCamera()->Position();
    dragging_ = true;
    input_.QueueFrame({{Kind::PointerMove, from}, {Kind::PointerDown, from}});
    const int steps = 8;
    for (int i = 1; i <= steps; ++i) {
        Vec2 p = from + (to - from) * (float(i) / steps);
        input_.QueueFrame({{Kind::PointerMove, p}});
    }
    input_.QueueFrame({{Kind::PointerUp, to}});
}

void Autoplay::Tap(Vec2 p) {
    input_.QueueFrame({{Kind::PointerMove, p}, {Kind::PointerDown, p}});
    input_.QueueFrame({{Kind::PointerUp, p}});
}

void Autoplay::PinchIn(World& world) {
    // Two fingers spreading apart in the middle of the picture; the first two-finger frame of a
    // scene is not counted, so the spread happens over the frames after it. The first finger is
    // a press: it goes down beside any hidden object, not on one.
    Vec2 c = kScreenCentre;
    float half = 60;
    for (int k = 1; k <= 12 && world.Raycast({c.x - half, c.y}, 1e9f); ++k)
        c = kScreenCentre + Vec2{0, float(k % 2 ? k : -k) * 70.f};
    input_.QueueFrame({{Kind::FingerDown, {c.x - half, c.y}, 1}});
    input_.QueueFrame({{Kind::FingerDown, {c.x + half, c.y}, 2}});
    const int steps = 5;
    for (int i = 1; i <= steps; ++i) {
        float h = half + zoomSpread * 0.5f * float(i) / steps;
        input_.QueueFrame({{Kind::FingerMove, {c.x - h, c.y}, 1}, {Kind::FingerMove, {c.x + h, c.y}, 2}});
    }
    input_.QueueFrame({{Kind::FingerUp, {}, 2}, {Kind::FingerUp, {}, 1}});
}

}  // namespace gq
