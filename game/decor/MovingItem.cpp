#include "game/decor/MovingItem.hpp"

#include <cmath>
#include <utility>

#include "engine/FieldReader.hpp"
#include "engine/GameObject.hpp"
#include "engine/Time.hpp"

namespace gq {

namespace {

double Distance(Vec3 a, Vec3 b) {
    double dx = double(b.x) - a.x, dy = double(b.y) - a.y, dz = double(b.z) - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

Vec3 MovingItem::MoveTowards(Vec3 from, Vec3 to, float maxStep) {
    // In double precision, so points far apart cannot overflow the distance.
    double d = Distance(from, to);
    double step = maxStep > 0 ? double(maxStep) : 0.0;  // a negative or NaN step moves nothing
    if (d <= step) return to;
    if (!std::isfinite(d)) return from;
    double k = step / d;
    return {float(from.x + (double(to.x) - from.x) * k), float(from.y + (double(to.y) - from.y) * k),
            float(from.z + (double(to.z) - from.z) * k)};
}

void MovingItem::Start() {
    initPos = gameObject->Position();
    time = waitingTime2;
}

void MovingItem::Update() {
    const float dt = Time::deltaTime;
    // The delay before the very first movement; nothing sets it again.
    if (waitingTime > 0) {
        waitingTime -= dt;
        return;
    }
    if (time > 0) {
        time -= dt;
        return;
    }

    gameObject->SetPosition(MoveTowards(gameObject->Position(), target, speed * dt));
    if (Distance(gameObject->Position(), target) >= 0.001) return;

    // Arrived: pause, then either start the same leg again or come back.
    if (waitingTime2 > 0) time = waitingTime2;
    if (isLoop) {
        gameObject->SetPosition(initPos);
        return;
    }
    std::swap(target, initPos);
    if (isFlip) gameObject->localScale.x = -gameObject->localScale.x;
    if (isFlipY) gameObject->localScale.y = -gameObject->localScale.y;
}

void MovingItem::Load(FieldReader& f) {
    f.Get("speed", speed);
    f.Get("target", target);
    f.Get("isFlip", isFlip);
    f.Get("isFlipY", isFlipY);
    f.Get("isLoop", isLoop);
    f.Get("waitingTime", waitingTime);
    f.Get("waitingTime2", waitingTime2);
}

}  // namespace gq
