// Drawing one frame: world sprites through the main camera, then every canvas.
#include <algorithm>
#include <cmath>

#include "Camera.hpp"
#include "GameObject.hpp"
#include "Platform.hpp"
#include "SpriteRenderer.hpp"
#include "Ui.hpp"
#include "World.hpp"

namespace gq {
namespace {
bool UnderCanvas(const GameObject* o) {
    for (; o; o = o->Parent())
        if (o->GetComponent<Canvas>()) return true;
    return false;
}

// Whether any of a sprite's rectangle, turned `degrees` about its centre, lies on the screen.
// The margin covers the filtering at its edge.
bool OnScreen(const Rect& r, float degrees) {
    constexpr float kMargin = 2;
    double cx = r.x + r.w * 0.5, cy = r.y + r.h * 0.5;
    double hw = r.w * 0.5, hh = r.h * 0.5;
    TurnedHalfSize(degrees, hw, hh);
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(hw) || !std::isfinite(hh)) return true;  // let the device decide
    return cx + hw >= -kMargin && cx - hw <= kScreenWidth + kMargin && cy + hh >= -kMargin &&
           cy - hh <= kScreenHeight + kMargin;
}

void DrawUi(const GameObject* o, RenderDevice& device, float scale) {
    if (!o->ActiveSelf() || o->IsDestroyed()) return;
    if (const RectTransform* rt = o->GetComponent<RectTransform>()) {
        Rect r = rt->ScreenRect();
        if (const Image* img = o->GetComponent<Image>()) {
            if (img->sprite) device.DrawTexture(img->sprite.texture, r, o->EulerAngles().z, img->color);
            else if (img->color.a > 0) device.FillRect(r, img->color);
        }
        if (const Text* t = o->GetComponent<Text>(); t && !t->text.empty())
            device.DrawText(t->text, t->fontSize * scale, r, t->align, t->color, t->wrap ? r.w : 0);
    }
    for (const GameObject* c : o->Children()) DrawUi(c, device, scale);
}
}  // namespace

void World::Draw(RenderDevice& device) const {
    const Camera* cam = MainCamera();
    device.Clear(cam ? cam->background : Color{0, 0, 0, 1});
    if (cam) {
        struct Item {
            const SpriteRenderer* sr;
            Rect dest;
            float degrees;
            bool mirrorX, mirrorY;
        };
        std::vector<Item> items;
        items.reserve(sprites_.size());
        float ppu = cam->PixelsPerUnit();
        // The camera's place in whole pixels of the world, and every sprite's corner and size on a
        // 1/256-pixel grid: a pan then moves the whole world by whole pixels and leaves each
        // sprite's place in the world's pixels exactly as it was, so a device that keeps the
        // world's pixels can move them instead of drawing them again. (A sprite lands at most
        // half a pixel from where the camera's exact place would put it.)
        const Vec3 at = cam->Position();
        const double originX = std::round(double(at.x) * ppu - kScreenWidth * 0.5);
        const double originY = std::round(double(at.y) * ppu - kScreenHeight * 0.5);
        // A camera this far off is a broken one: it is drawn as before, off the grid (and the
        // origin stays well inside an int). The grid itself is exact in a float up to 2^15 pixels.
        constexpr double kMaxOrigin = 1 << 20;
        const bool onGrid = std::fabs(originX) < kMaxOrigin && std::fabs(originY) < kMaxOrigin && std::isfinite(ppu);
        auto grid = [](double v) { return std::round(v * 256) / 256; };
        for (const GameObject* o : sprites_) {
            if (o->pendingDestroy_ || !o->ActiveInHierarchy()) continue;
            const SpriteRenderer* sr = o->GetComponent<SpriteRenderer>();
            if (!sr || !sr->sprite || !(sr->color.a > 0) || UnderCanvas(o)) continue;
            Vec3 scale = o->LossyScale();
            Vec2 size = sr->sprite.WorldSize();
            float w = size.x * scale.x * ppu, h = size.y * scale.y * ppu;
            // A negative scale mirrors the sprite (a decoration turning round, a flipped decoy).
            bool mirrorX = w < 0, mirrorY = h < 0;
            if (w < 0) w = -w;
            if (h < 0) h = -h;
            float degrees = o->EulerAngles().z;
            Rect dest;
            if (onGrid) {
                const Vec3 p = o->Position();
                dest = {float(grid(double(p.x) * ppu - w * 0.5) - originX), float(grid(double(p.y) * ppu - h * 0.5) - originY),
                        float(grid(w)), float(grid(h))};
            } else {
                Vec3 s = cam->WorldToScreenPoint(o->Position());
                dest = {s.x - w * 0.5f, s.y - h * 0.5f, w, h};
            }
            if (!OnScreen(dest, degrees)) continue;  // nothing of it would show
            items.push_back({sr, dest, degrees, mirrorX, mirrorY});
        }
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.sr->order < b.sr->order; });
        if (onGrid) device.BeginWorld(int(originX), int(originY));
        for (const Item& it : items)
            device.DrawTexture(it.sr->sprite.texture, it.dest, it.degrees, it.sr->color, it.mirrorX, it.mirrorY);
        if (onGrid) device.EndWorld();
    }
    // Canvases may sit anywhere in a root's subtree; each root's canvases are drawn in order.
    // Only roots that hold a canvas are walked.
    std::vector<const GameObject*> roots;
    for (const GameObject* c : canvases_) {
        const GameObject* r = c;
        while (r->parent_) r = r->parent_;
        if (std::find(roots.begin(), roots.end(), r) == roots.end()) roots.push_back(r);
    }
    std::sort(roots.begin(), roots.end(), [](const GameObject* a, const GameObject* b) { return a->serial_ < b->serial_; });
    std::vector<const GameObject*> stack;
    for (const GameObject* o : roots) {
        if (o->pendingDestroy_ || !o->activeSelf_) continue;
        stack.assign(1, o);
        while (!stack.empty()) {
            const GameObject* cur = stack.back();
            stack.pop_back();
            if (!cur->ActiveSelf()) continue;
            if (const Canvas* c = cur->GetComponent<Canvas>()) {
                DrawUi(cur, device, c->scaleFactor);
                continue;
            }
            for (auto it = cur->Children().rbegin(); it != cur->Children().rend(); ++it) stack.push_back(*it);
        }
    }
}

}  // namespace gq
