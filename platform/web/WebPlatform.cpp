#include "WebPlatform.hpp"

#include <emscripten.h>

#include <algorithm>

#include "engine/Log.hpp"

namespace gq {
namespace {

InputEvent Event(InputEvent::Kind kind, Vec2 position = {}, int fingerId = 0) {
    InputEvent e;
    e.kind = kind;
    e.position = position;
    e.fingerId = fingerId;
    return e;
}

// The scale and offsets that fit 1080 x 1920 into w x h, centred.
struct Fit {
    float scale = 1, offX = 0, offY = 0;
};
Fit FitScreen(float w, float h) {
    Fit f;
    f.scale = std::min(w / float(kScreenWidth), h / float(kScreenHeight));
    f.offX = (w - float(kScreenWidth) * f.scale) * 0.5f;
    f.offY = (h - float(kScreenHeight) * f.scale) * 0.5f;
    return f;
}

}  // namespace

std::unique_ptr<WebPlatform> WebPlatform::Create(const std::string& fontFile) {
    // Touch and mouse each arrive once: no mouse events made up from fingers, nor the reverse.
    // (SDL also stops the browser from making mouse events of its own out of touches.)
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // Keys only while the canvas has the focus, so the page's own keys (reload, zoom) still work.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    std::unique_ptr<WebPlatform> p(new WebPlatform);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::Error("canvas: cannot start: " + std::string(SDL_GetError()));
        return nullptr;
    }
    p->videoInit_ = true;
    // The size asked for here is replaced by the canvas's CSS size, which the page sets.
    p->window_ = SDL_CreateWindow("GlimmerQuest", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 540, 960,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!p->window_) {
        Log::Error("canvas: cannot open: " + std::string(SDL_GetError()));
        return nullptr;
    }
    // With vsync the browser paces the frames to the display (requestAnimationFrame); without
    // it, WebGL would run the main loop as fast as timers allow. The main loop must already
    // be set (see apps/web/WebMain.cpp): SDL sets its pace here.
    const Uint32 flags = SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE;
    p->renderer_ = SDL_CreateRenderer(p->window_, -1, SDL_RENDERER_ACCELERATED | flags);
    p->accelerated_ = p->renderer_ != nullptr;
    if (!p->renderer_) {
        Log::Info("canvas: no WebGL (" + std::string(SDL_GetError()) + "), drawing in software");
        p->renderer_ = SDL_CreateRenderer(p->window_, -1, SDL_RENDERER_SOFTWARE | flags);
    }
    if (!p->renderer_) {
        Log::Error("canvas: no renderer: " + std::string(SDL_GetError()));
        return nullptr;
    }
    p->frame_ = SDL_CreateTexture(p->renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, kScreenWidth,
                                  kScreenHeight);
    if (!p->frame_ || SDL_SetRenderTarget(p->renderer_, p->frame_) != 0) {
        Log::Error("canvas: no off-screen frame: " + std::string(SDL_GetError()));
        return nullptr;
    }
    SDL_SetTextureScaleMode(p->frame_, SDL_ScaleModeLinear);
    SDL_SetTextureBlendMode(p->frame_, SDL_BLENDMODE_NONE);
    p->render_ = std::make_unique<SdlRenderDevice>(p->renderer_, fontFile);
    p->render_->Clear({0, 0, 0, 1});
    // Opens at once; the browser keeps it silent until the first touch or click (the page
    // resumes it then, see pre.js).
    p->audio_ = std::make_unique<SdlAudioDevice>();
    p->lastFrameMs_ = emscripten_get_now();
    return p;
}

WebPlatform::~WebPlatform() {
    audio_.reset();
    render_.reset();  // its textures belong to the renderer
    if (frame_) SDL_DestroyTexture(frame_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (videoInit_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

float WebPlatform::FrameTime() {
    if (!frameTimeTaken_) {
        double now = emscripten_get_now();
        if (framesShown_ > 0 && now >= lastFrameMs_) frameTime_ = std::min(0.1f, float((now - lastFrameMs_) / 1000.0));
        lastFrameMs_ = now;
        frameTimeTaken_ = true;
    }
    return frameTime_;
}

Vec2 WebPlatform::ToScreen(float cssX, float cssY) const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (w <= 0 || h <= 0) return {};
    Fit f = FitScreen(float(w), float(h));
    return {(cssX - f.offX) / f.scale, float(kScreenHeight) - (cssY - f.offY) / f.scale};
}

Vec2 WebPlatform::ToCanvas(Vec2 screen) const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (w <= 0 || h <= 0) return {};
    Fit f = FitScreen(float(w), float(h));
    return {f.offX + screen.x * f.scale, f.offY + (float(kScreenHeight) - screen.y) * f.scale};
}

bool WebPlatform::Translate(const SDL_Event& e, InputEvent& out) {
    using Kind = InputEvent::Kind;
    // SDL gives a finger's place as a fraction of the canvas.
    auto finger = [&](const SDL_TouchFingerEvent& f) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        return ToScreen(f.x * float(w), f.y * float(h));
    };
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return false;
        out = Event(e.type == SDL_MOUSEBUTTONDOWN ? Kind::PointerDown : Kind::PointerUp,
                    ToScreen(float(e.button.x), float(e.button.y)));
        return true;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
        out = Event(Kind::PointerMove, ToScreen(float(e.motion.x), float(e.motion.y)));
        return true;
    case SDL_MOUSEWHEEL: {
        // SDL turns the page's wheel deltas into notches (100 CSS pixels or 3 lines a notch).
        if (e.wheel.which == SDL_TOUCH_MOUSEID) return false;
        float notches = e.wheel.preciseY;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        out = Event(Kind::Wheel);
        out.wheel = notches;
        return true;
    }
    case SDL_FINGERDOWN: {
        // The smallest free id from 1 up: stable while the finger stays down.
        int id = 1;
        while (std::any_of(fingers_.begin(), fingers_.end(), [&](const auto& f) { return f.second == id; })) ++id;
        fingers_[{e.tfinger.touchId, e.tfinger.fingerId}] = id;
        out = Event(Kind::FingerDown, finger(e.tfinger), id);
        return true;
    }
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        auto it = fingers_.find({e.tfinger.touchId, e.tfinger.fingerId});
        if (it == fingers_.end()) return false;  // went down before the page saw it
        out = Event(e.type == SDL_FINGERUP ? Kind::FingerUp : Kind::FingerMove, finger(e.tfinger), it->second);
        if (e.type == SDL_FINGERUP) fingers_.erase(it);
        return true;
    }
    default:
        // A page has no close button of its own: closing the tab ends everything at once, and
        // nothing is saved at exit anyway. SDL's quit on unload is ignored for the same reason.
        return false;
    }
}

void WebPlatform::PollInput(InputAccumulator& input) {
    input.BeginFrame();
    SDL_Event e;
    InputEvent ev;
    while (SDL_PollEvent(&e))
        if (Translate(e, ev)) input.Apply(ev);
}

void WebPlatform::Present() {
    int outW = 0, outH = 0;
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (outW > 0 && outH > 0) {
        Fit f = FitScreen(float(outW), float(outH));
        SDL_FRect dst{f.offX, f.offY, kScreenWidth * f.scale, kScreenHeight * f.scale};
        SDL_RenderCopyF(renderer_, frame_, nullptr, &dst);
    }
    SDL_RenderPresent(renderer_);
    SDL_SetRenderTarget(renderer_, frame_);
    frameTimeTaken_ = false;
    ++framesShown_;
}

}  // namespace gq
