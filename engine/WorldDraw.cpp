// Drawing one frame: world sprites through the main camera, then every canvas.
#include <algorithm>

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
            std::size_t seq;
        };
        std::vector<Item> items;
        for (std::size_t i = 0; i < order_.size(); ++i) {
            const GameObject* o = order_[i];
            if (o->pendingDestroy_ || !o->ActiveInHierarchy()) continue;
            const SpriteRenderer* sr = o->GetComponent<SpriteRenderer>();
            if (sr && sr->sprite && sr->color.a > 0 && !UnderCanvas(o)) items.push_back({sr, i});
        }
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.sr->order < b.sr->order; });
        float ppu = cam->PixelsPerUnit();
        for (const Item& it : items) {
            const GameObject* o = it.sr->gameObject;
            Vec3 s = cam->WorldToScreenPoint(o->Position());
            Vec3 scale = o->LossyScale();
            Vec2 size = it.sr->sprite.WorldSize();
            float w = size.x * scale.x * ppu, h = size.y * scale.y * ppu;
            // A negative scale mirrors the sprite (a decoration turning round, a flipped decoy).
            bool mirrorX = w < 0, mirrorY = h < 0;
            if (w < 0) w = -w;
            if (h < 0) h = -h;
            device.DrawTexture(it.sr->sprite.texture, {s.x - w * 0.5f, s.y - h * 0.5f, w, h}, o->EulerAngles().z, it.sr->color,
                               mirrorX, mirrorY);
        }
    }
    for (const GameObject* o : order_) {
        if (o->parent_ || o->pendingDestroy_ || !o->activeSelf_) continue;
        // Canvases may sit anywhere in a root's subtree; draw each root's canvases in order.
        std::vector<const GameObject*> stack{o};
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
