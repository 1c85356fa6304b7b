/*
 * Loads sprites at the component's own scale and tests points against a box in the object's local
 * space, sized by the sprite when no size is set.
 */
#include "SpriteRenderer.hpp"

#include "FieldReader.hpp"
#include "GameObject.hpp"
#include "World.hpp"

namespace gq {

void SpriteRenderer::SetSprite(const std::string& path) {
    Resources* res = World::Current() ? World::Current()->Res() : nullptr;
    if (res) sprite = res->LoadSprite(path);
    else sprite = Sprite{{}, path};
    sprite.pixelsPerUnit = pixelsPerUnit;
}

void SpriteRenderer::Load(FieldReader& f) {
    // Read before the sprite, because SetSprite copies this value into it.
    f.Get("pixelsPerUnit", pixelsPerUnit);
    std::string path;
    f.Get("sprite", path);
    if (!path.empty()) SetSprite(path);
    f.Get("color", color);
    f.Get("order", order);
}

Vec2 BoxHitArea::EffectiveSize() const {
    // Both sides must be positive: (2, 0) also falls back to the sprite.
    if (size.x > 0 && size.y > 0) return size;
    if (auto* sr = gameObject->GetComponent<SpriteRenderer>()) return sr->sprite.WorldSize();
    return {};
}

bool BoxHitArea::Contains(Vec3 worldPoint) const { return ContainsLocal(gameObject->InverseTransformPoint(worldPoint)); }

bool BoxHitArea::ContainsLocal(Vec3 local) const {
    Vec2 s = EffectiveSize();
    // Edges count as inside: width 2 at offset 1 covers x from 0 to 2.
    return local.x >= offset.x - s.x * 0.5f && local.x <= offset.x + s.x * 0.5f && local.y >= offset.y - s.y * 0.5f &&
           local.y <= offset.y + s.y * 0.5f;
}

void BoxHitArea::Load(FieldReader& f) {
    f.Get("size", size);
    f.Get("offset", offset);
}

}  // namespace gq
