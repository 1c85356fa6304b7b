#include "WebPlatform.hpp"

#include <emscripten.h>

#include <algorithm>

#include "engine/Log.hpp"

namespace gq {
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
    p->renderer_ = CreateScreenRenderer(p->window_, true);
    p->accelerated_ = p->renderer_ != nullptr;
    if (!p->renderer_) {
        Log::Info("canvas: no WebGL (" + std::string(SDL_GetError()) + "), drawing in software");
        p->renderer_ = CreateScreenRenderer(p->window_, false);
    }
    if (!p->renderer_) {
        Log::Error("canvas: no renderer: " + std::string(SDL_GetError()));
        return nullptr;
    }
    p->frame_ = CreateScreenFrame(p->renderer_);
    if (!p->frame_) {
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
    CloseScreen(window_, renderer_, frame_, videoInit_);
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

Vec2 WebPlatform::ToScreen(float cssX, float cssY) const { return WindowToScreen(window_, cssX, cssY); }

Vec2 WebPlatform::ToCanvas(Vec2 screen) const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (w <= 0 || h <= 0) return {};
    ScreenFit f = FitScreen(float(w), float(h));
    return {f.offX + screen.x * f.scale, f.offY + (float(kScreenHeight) - screen.y) * f.scale};
}

void WebPlatform::PollInput(InputAccumulator& input) {
    audio_->Update();  // the sound device, once it has opened
    input.BeginFrame();
    SDL_Event e;
    // A page has no close button of its own: closing the tab ends everything at once, and
    // nothing is saved at exit anyway. SDL's quit on unload is ignored for the same reason.
    while (SDL_PollEvent(&e)) {
        // A lost WebGL context takes the frame's pixels with it: the next frame draws it whole.
        if (e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET) render_->InvalidateFrame();
        else if (auto ev = pointer_.Translate(e, window_)) input.Apply(*ev);
    }
}

void WebPlatform::Present() {
    render_->FinishFrame();
    PresentScreenFrame(renderer_, frame_);
    frameTimeTaken_ = false;
    ++framesShown_;
}

}  // namespace gq
