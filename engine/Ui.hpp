#pragma once
// The user-interface widgets: a canvas covering the screen, rectangles with a layout size,
// images, texts and buttons. Under a Canvas, positions and sizes are canvas units; the
// canvas scale factor turns them into screen pixels.
#include <string>

#include "Component.hpp"
#include "Math.hpp"
#include "ObjectRef.hpp"
#include "Platform.hpp"
#include "Resources.hpp"

namespace gq {

class Canvas final : public Component {
public:
    float scaleFactor = 1;  // screen pixels per canvas unit
    void Load(FieldReader& f) override;
};

class RectTransform;

// The rectangles placed during one look at the interface (nothing moves meanwhile), so that
// elements under a common parent place that parent once.
class UiPlacements {
private:
    friend class RectTransform;
    struct Placed {
        const RectTransform* rect;
        const Canvas* canvas;  // the canvas it lies in, or null
        Rect inner;            // its rectangle in canvas units: where its children are placed
    };
    static constexpr int kKept = 16;
    Placed placed_[kKept];
    int count_ = 0;
};

// A rectangle with a layout size. The object's local position is the offset of its pivot
// from its anchor point in the parent's rectangle.
class RectTransform final : public Component {
public:
    Vec2 size;                 // layout size: canvas units under a Canvas, world units elsewhere
    Vec2 anchor{0.5f, 0.5f};   // where in the parent rectangle the position is measured from, 0..1
    Vec2 pivot{0.5f, 0.5f};    // which point of this rectangle the position places, 0..1
    // The rectangle on the screen, in screen pixels (for objects under a Canvas).
    Rect ScreenRect() const;
    Rect ScreenRect(UiPlacements& placed) const;
    // Screen pixels per canvas unit of the canvas this rectangle lies in (1 outside a canvas).
    float CanvasScale() const;
    // Whether a press at `screen` lands on this element rather than on what lies behind it:
    // an image that draws something, or a button.
    bool BlocksPointer(Vec2 screen) const;
    bool BlocksPointer(Vec2 screen, UiPlacements& placed) const;
    void Load(FieldReader& f) override;

private:
    Rect RectAtScale(float canvasScale) const;  // ScreenRect, the canvas scale known
    // ScreenRect, and the canvas it lies in (or null); with `placed`, rectangles placed before
    // in the same look are taken from there, and the ones placed now are kept there.
    Rect Locate(const Canvas*& canvas, UiPlacements* placed) const;
};

class Image final : public Component {
public:
    Sprite sprite;  // empty: a plain rectangle of `color` (transparent colour draws nothing)
    Color color;
    // `shownAtOnce` false: the image is hidden as its scene loads, which need not wait for it.
    void SetSprite(const std::string& path, bool shownAtOnce = true);
    void Load(FieldReader& f) override;
};

class Text final : public Component {
public:
    std::string text;
    float fontSize = 40;  // canvas units
    Color color{0, 0, 0, 1};
    TextAlign align = TextAlign::Center;
    bool wrap = false;
    void Load(FieldReader& f) override;
};

// Calls `method` on the `component` of `target` when a press that began over the button
// is released over it. A button bound to nothing is a shield: it takes presses and does nothing.
class Button final : public Component {
public:
    ObjectRef target;
    std::string component;
    std::string method;
    bool interactable = true;
    // Calls the bound operation now (what a click does); false when it is not bound.
    bool Click();
    void Load(FieldReader& f) override;
};

class AudioSource final : public Component {
public:
    std::string clipPath;  // resource path of the clip
    float volume = 1;
    bool loop = false;
    bool playOnAwake = false;

    void Play();  // from the start (a second Play restarts it)
    void Pause();
    void UnPause();
    void Stop();
    void SetVolume(float v);
    bool IsPlaying() const;
    std::uint32_t Voice() const { return voice_; }

    void Awake() override;
    void Load(FieldReader& f) override;
    ~AudioSource() override;

private:
    std::uint32_t clip_ = 0;
    std::uint32_t voice_ = 0;
};

}  // namespace gq
