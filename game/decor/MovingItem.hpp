#pragma once
// Carries a decoration along a straight line to `target` and then back again (turning round on
// the way when asked), or over and over from its start point to `target`. It advances by speed ×
// frame time, so its pace is the same at any frame rate and on every platform.
#include "engine/Component.hpp"
#include "engine/Math.hpp"

namespace gq {

class MovingItem : public Component {
public:
    float speed = 0;          // world units per second; 0 (or less) holds the object still
    Vec3 target;              // world point the current leg ends at; the start point takes its place on the way back
    bool isFlip = false;      // negate the x scale at each arrival, so the object faces the way back
    bool isFlipY = false;     // negate the y scale at each arrival
    bool isLoop = false;      // after each arrival jump back to the start point instead of returning
    float waitingTime = 0;    // seconds before the first movement, once
    float waitingTime2 = 0;   // seconds of pause before the first leg and at the end of every leg

    void Start() override;
    void Update() override;
    void Load(FieldReader& f) override;

    // A step of at most `maxStep` from `from` towards `to`, landing on `to` when it is that close.
    static Vec3 MoveTowards(Vec3 from, Vec3 to, float maxStep);

private:
    Vec3 initPos;   // start point of the current leg
    float time = 0; // seconds of pause left
};

}  // namespace gq
