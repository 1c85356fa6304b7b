#pragma once
// The browser backend: the page's canvas shows the 1080 x 1920 screen letterboxed, filling
// the browser's window (a phone held upright fills it almost exactly); the page's touches,
// mouse and wheel arrive as on the desktop; sound plays through Web Audio once the player has
// touched the page (browsers keep it silent until then).
//
// The canvas follows its CSS size (the page makes it fill the window) at the device's pixel
// ratio, so the picture is sharp on a phone. Drawing goes through WebGL when the browser has
// it and through SDL's software renderer otherwise.
#include <SDL.h>

#include <memory>
#include <string>
#include <utility>

#include "engine/Platform.hpp"
#include "platform/sdl/SdlAudioDevice.hpp"
#include "platform/sdl/SdlRenderDevice.hpp"
#include "platform/sdl/SdlScreen.hpp"

namespace gq {

class WebPlatform final : public Platform {
public:
    // nullptr (and an error line) when the canvas cannot be drawn on.
    static std::unique_ptr<WebPlatform> Create(const std::string& fontFile);
    ~WebPlatform() override;
    WebPlatform(const WebPlatform&) = delete;
    WebPlatform& operator=(const WebPlatform&) = delete;

    void PollInput(InputAccumulator& input) override;
    // Real time between frames, taken once per frame, at most 0.1 s (a tab that was in the
    // background resumes where it stopped). The first frame reads 1/60 s.
    float FrameTime() override;
    RenderDevice& Renderer() override { return *render_; }
    AudioDevice& Audio() override { return *audio_; }
    void Present() override;

    // Canvas CSS pixels (as the page's events report them) to screen pixels, y up; points in
    // the bars beside or above the picture land outside 0..1080 x 0..1920.
    Vec2 ToScreen(float cssX, float cssY) const;
    // The reverse: where a screen point lies on the canvas, in CSS pixels from its top left.
    Vec2 ToCanvas(Vec2 screen) const;
    // "webgl" or "software".
    const char* RendererKind() const { return accelerated_ ? "webgl" : "software"; }

private:
    WebPlatform() = default;

    bool videoInit_ = false;
    bool accelerated_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* frame_ = nullptr;  // the 1080 x 1920 picture the game draws into
    std::unique_ptr<SdlRenderDevice> render_;
    std::unique_ptr<SdlAudioDevice> audio_;
    SdlPointerInput pointer_;  // mouse, wheel and fingers
    double lastFrameMs_ = 0;
    float frameTime_ = 1.0f / 60.0f;
    bool frameTimeTaken_ = false;
    int framesShown_ = 0;
};

}  // namespace gq
