#pragma once
// Small value types shared by the engine, the backends and the game.
// World units are the camera's units (a sprite of 100 pixels is one unit wide);
// screen units are pixels of the virtual 1080 x 1920 portrait screen, y up from its bottom edge.
#include <cmath>
#include <cstdint>

namespace gq {

struct Vec2 {
    float x = 0, y = 0;
    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend bool operator==(Vec2 a, Vec2 b) = default;
    float Length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend bool operator==(Vec3 a, Vec3 b) = default;
};

// Colour with components 0..1; fades change only `a`.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(Color, Color) = default;
};

// Axis-aligned rectangle: x, y is the lower-left corner.
struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
};

// v truncated to an int as a cast would, but clamped to int's range, and 0 for NaN: a plain
// cast of a float outside the range is undefined.
inline int SaturatingInt(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return int(v);
}

// The half width and height of the box around a rectangle of half size hw x hh turned
// `degrees` about its centre (the sides of a turned sprite, for culling and clipping).
inline void TurnedHalfSize(double degrees, double& hw, double& hh) {
    if (degrees == 0) return;
    double rad = degrees * 3.14159265358979323846 / 180.0;
    double c = std::fabs(std::cos(rad)), s = std::fabs(std::sin(rad));
    double w = hw * c + hh * s, h = hw * s + hh * c;
    hw = w;
    hh = h;
}

// The virtual phone screen every backend draws into and reports input in.
inline constexpr int kScreenWidth = 1080;
inline constexpr int kScreenHeight = 1920;

}  // namespace gq
