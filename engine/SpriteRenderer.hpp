#pragma once
#include <string>

#include "Component.hpp"
#include "Resources.hpp"

namespace gq {

// Draws a sprite at its object's world position, rotation and scale.
class SpriteRenderer final : public Component {
public:
    Sprite sprite;            // empty draws nothing
    Color color;              // tint; fades change only its alpha
    int order = 0;            // drawing order, higher on top; ties follow enumeration order
    float pixelsPerUnit = 100;

    void SetSprite(const std::string& path);  // loads through the game's resources
    void Load(FieldReader& f) override;
};

// The area a press or a ray hits: a box in the object's local space (so it turns and scales
// with the object). Without a size it takes the size of the object's sprite.
class BoxHitArea final : public Component {
public:
    Vec2 size;    // world units at scale 1; (0, 0): the sprite's size
    Vec2 offset;  // centre, local units
    bool Contains(Vec3 worldPoint) const;
    bool ContainsLocal(Vec3 localPoint) const;  // a point of the object's own space
    Vec2 EffectiveSize() const;
    void Load(FieldReader& f) override;
};

}  // namespace gq
