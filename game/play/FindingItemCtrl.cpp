/*
 * Polls the held pointer each frame, drops positions below the bar height before casting the ray,
 * and only logs a hit, leaving the object untouched.
 */
#include "game/play/FindingItemCtrl.hpp"

#include "engine/GameObject.hpp"
#include "engine/Log.hpp"
#include "engine/World.hpp"

namespace gq {

void FindingItemCtrl::Update() {
    World& world = gameObject->GetWorld();
    const InputState& in = world.Input();
    if (!in.primaryHeld) return;
    isMoving = in.pointer.y >= kBarHeight;
    if (!isMoving) return;
    GameObject* hit = world.Raycast(in.pointer, kRayDistance);
    if (hit && hit->Tag() == "hidden_item") Log::Info("clicked + ");
}

}  // namespace gq
