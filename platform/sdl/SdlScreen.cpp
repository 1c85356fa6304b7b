#include "SdlScreen.hpp"

#include <algorithm>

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

ScreenFit FitScreen(float w, float h) {
    ScreenFit f;
    f.scale = std::min(w / float(kScreenWidth), h / float(kScreenHeight));
    f.offX = (w - float(kScreenWidth) * f.scale) * 0.5f;
    f.offY = (h - float(kScreenHeight) * f.scale) * 0.5f;
    return f;
}

Vec2 WindowToScreen(SDL_Window* window, float windowX, float windowY) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (w <= 0 || h <= 0) return {};
    ScreenFit f = FitScreen(float(w), float(h));
    return {(windowX - f.offX) / f.scale, float(kScreenHeight) - (windowY - f.offY) / f.scale};
}

SDL_Renderer* CreateScreenRenderer(SDL_Window* window, bool accelerated) {
    // Drawing calls go to the driver in batches (SDL's default for a renderer it picks, kept
    // when SDL_RENDER_DRIVER names one): the game never calls the graphics API itself.
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    const Uint32 flags = SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE;
    return SDL_CreateRenderer(window, -1, (accelerated ? SDL_RENDERER_ACCELERATED : SDL_RENDERER_SOFTWARE) | flags);
}

SDL_Texture* CreateScreenFrame(SDL_Renderer* renderer) {
    SDL_Texture* frame =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, kScreenWidth, kScreenHeight);
    if (!frame) return nullptr;
    if (SDL_SetRenderTarget(renderer, frame) != 0) {
        SDL_DestroyTexture(frame);
        return nullptr;
    }
    return frame;
}

void PresentScreenFrame(SDL_Renderer* renderer, SDL_Texture* frame, const std::function<void()>& meanwhile) {
    int outW = 0, outH = 0;
    // Leaving the frame as the target sends its drawing to the driver.
    SDL_SetRenderTarget(renderer, nullptr);
    if (meanwhile) meanwhile();
    SDL_GetRendererOutputSize(renderer, &outW, &outH);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (outW > 0 && outH > 0) {
        ScreenFit f = FitScreen(float(outW), float(outH));
        SDL_FRect dst{f.offX, f.offY, kScreenWidth * f.scale, kScreenHeight * f.scale};
        SDL_RenderCopyF(renderer, frame, nullptr, &dst);
    }
    SDL_RenderPresent(renderer);
    SDL_SetRenderTarget(renderer, frame);
}

void CloseScreen(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* frame, bool videoStarted) {
    if (frame) SDL_DestroyTexture(frame);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::optional<InputEvent> SdlPointerInput::Translate(const SDL_Event& e, SDL_Window* window) {
    using Kind = InputEvent::Kind;
    // SDL gives a finger's place as a fraction of the window.
    auto finger = [&](const SDL_TouchFingerEvent& f) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        return WindowToScreen(window, f.x * float(w), f.y * float(h));
    };
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return std::nullopt;
        return Event(e.type == SDL_MOUSEBUTTONDOWN ? Kind::PointerDown : Kind::PointerUp,
                     WindowToScreen(window, float(e.button.x), float(e.button.y)));
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) return std::nullopt;
        return Event(Kind::PointerMove, WindowToScreen(window, float(e.motion.x), float(e.motion.y)));
    case SDL_MOUSEWHEEL: {
        // In a page SDL turns the wheel's deltas into notches (100 CSS pixels or 3 lines a notch).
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

}  // namespace gq
