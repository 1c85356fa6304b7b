#include "DesktopPlatform.hpp"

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

}  // namespace

std::unique_ptr<DesktopPlatform> DesktopPlatform::Create(const std::string& fontFile) {
    // Touch and mouse each arrive once: no mouse events made up from fingers, nor the reverse.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    std::unique_ptr<DesktopPlatform> p(new DesktopPlatform);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::Error("window: no display: " + std::string(SDL_GetError()));
        return nullptr;
    }
    p->videoInit_ = true;

    // Portrait 9:16 at about 85% of the display's height, inside its usable area.
    int h = 1280;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) h = int(mode.h * 0.85f);
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0) {
        h = std::min(h, usable.h);
        h = std::min(h, usable.w * 16 / 9);
    }
    h = std::max(h, 160);
    int w = h * 9 / 16;
    p->window_ = SDL_CreateWindow("GlimmerQuest", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!p->window_) {
        Log::Error("window: cannot open: " + std::string(SDL_GetError()));
        return nullptr;
    }
    SDL_SetWindowMinimumSize(p->window_, 90, 160);
    const Uint32 flags = SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE;
    p->renderer_ = SDL_CreateRenderer(p->window_, -1, SDL_RENDERER_ACCELERATED | flags);
    if (!p->renderer_) p->renderer_ = SDL_CreateRenderer(p->window_, -1, SDL_RENDERER_SOFTWARE | flags);
    if (!p->renderer_) {
        Log::Error("window: no renderer: " + std::string(SDL_GetError()));
        return nullptr;
    }
    p->frame_ = SDL_CreateTexture(p->renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, kScreenWidth,
                                  kScreenHeight);
    if (!p->frame_ || SDL_SetRenderTarget(p->renderer_, p->frame_) != 0) {
        Log::Error("window: no off-screen frame: " + std::string(SDL_GetError()));
        return nullptr;
    }
    // The frame is scaled to the window, so filter it; its alpha means nothing on screen.
    SDL_SetTextureScaleMode(p->frame_, SDL_ScaleModeLinear);
    SDL_SetTextureBlendMode(p->frame_, SDL_BLENDMODE_NONE);
    p->render_ = std::make_unique<SdlRenderDevice>(p->renderer_, fontFile);
    p->render_->Clear({0, 0, 0, 1});
    p->audio_ = std::make_unique<SdlAudioDevice>();
    p->lastFrameCounter_ = SDL_GetPerformanceCounter();
    return p;
}

DesktopPlatform::~DesktopPlatform() {
    audio_.reset();
    render_.reset();  // its textures belong to the renderer
    if (frame_) SDL_DestroyTexture(frame_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (videoInit_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

float DesktopPlatform::FrameTime() {
    if (!frameTimeTaken_) {
        Uint64 now = SDL_GetPerformanceCounter();
        if (lastFrameCounter_ != 0 && now >= lastFrameCounter_ && framesShown_ > 0)
            frameTime_ = std::min(0.1f, float(double(now - lastFrameCounter_) / double(SDL_GetPerformanceFrequency())));
        lastFrameCounter_ = now;
        frameTimeTaken_ = true;
    }
    return frameTime_;
}

Vec2 DesktopPlatform::ToScreen(float windowX, float windowY) const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (w <= 0 || h <= 0) return {};
    float scale = std::min(float(w) / kScreenWidth, float(h) / kScreenHeight);
    float offX = (float(w) - kScreenWidth * scale) * 0.5f;
    float offY = (float(h) - kScreenHeight * scale) * 0.5f;
    return {(windowX - offX) / scale, float(kScreenHeight) - (windowY - offY) / scale};
}

std::optional<InputEvent> DesktopPlatform::Translate(const SDL_Event& e) {
    using Kind = InputEvent::Kind;
    auto finger = [&](const SDL_TouchFingerEvent& f) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        return ToScreen(f.x * float(w), f.y * float(h));
    };
    switch (e.type) {
    case SDL_QUIT: return Event(Kind::Quit);
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) return Event(Kind::Quit);
        return std::nullopt;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return std::nullopt;
        return Event(e.type == SDL_MOUSEBUTTONDOWN ? Kind::PointerDown : Kind::PointerUp,
                     ToScreen(float(e.button.x), float(e.button.y)));
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) return std::nullopt;
        return Event(Kind::PointerMove, ToScreen(float(e.motion.x), float(e.motion.y)));
    case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) return std::nullopt;
        float notches = e.wheel.preciseY;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        InputEvent w = Event(Kind::Wheel);
        w.wheel = notches;
        return w;
    }
    case SDL_FINGERDOWN: {
        // The smallest free id from 1 up: stable while the finger stays down.
        int id = 1;
        while (std::any_of(fingers_.begin(), fingers_.end(), [&](const auto& f) { return f.second == id; })) ++id;
        fingers_[{e.tfinger.touchId, e.tfinger.fingerId}] = id;
        return Event(Kind::FingerDown, finger(e.tfinger), id);
    }
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        auto it = fingers_.find({e.tfinger.touchId, e.tfinger.fingerId});
        if (it == fingers_.end()) return std::nullopt;  // went down before the window saw it
        InputEvent f = Event(e.type == SDL_FINGERUP ? Kind::FingerUp : Kind::FingerMove, finger(e.tfinger), it->second);
        if (e.type == SDL_FINGERUP) fingers_.erase(it);
        return f;
    }
    default: return std::nullopt;
    }
}

void DesktopPlatform::PollInput(InputAccumulator& input) {
    input.BeginFrame();
    SDL_Event e;
    while (SDL_PollEvent(&e))
        if (auto ev = Translate(e)) input.Apply(*ev);
}

void DesktopPlatform::Present() {
    int outW = 0, outH = 0;
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (outW > 0 && outH > 0) {
        float scale = std::min(float(outW) / kScreenWidth, float(outH) / kScreenHeight);
        SDL_FRect dst{(float(outW) - kScreenWidth * scale) * 0.5f, (float(outH) - kScreenHeight * scale) * 0.5f,
                      kScreenWidth * scale, kScreenHeight * scale};
        SDL_RenderCopyF(renderer_, frame_, nullptr, &dst);
    }
    SDL_RenderPresent(renderer_);
    SDL_SetRenderTarget(renderer_, frame_);
    frameTimeTaken_ = false;
    ++framesShown_;
}

}  // namespace gq
