#pragma once
// The desktop backend: a resizable window showing the 1080 x 1920 screen letterboxed,
// real frame time, mouse and touch input, and sound through SDL2_mixer.
#include <SDL.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SdlAudioDevice.hpp"
#include "SdlRenderDevice.hpp"
#include "SdlScreen.hpp"
#include "engine/Platform.hpp"

namespace gq {

class DesktopPlatform final : public Platform {
public:
    // nullptr (and an error line) when no window can be opened. `firstPictures` (files) start
    // decoding before the window opens, so the first scene finds them ready.
    static std::unique_ptr<DesktopPlatform> Create(const std::string& fontFile,
                                                   const std::vector<std::string>& firstPictures = {});
    ~DesktopPlatform() override;
    DesktopPlatform(const DesktopPlatform&) = delete;
    DesktopPlatform& operator=(const DesktopPlatform&) = delete;

    void PollInput(InputAccumulator& input) override;
    // Measured once per frame (the first call after Present) and held for the rest of
    // it; at most 0.1 s, so a stall does not make the game jump. The first frame reads 1/60 s.
    float FrameTime() override;
    RenderDevice& Renderer() override { return *render_; }
    AudioDevice& Audio() override { return *audio_; }
    void Present() override;

    // Window pixels (as mouse events report them) to screen pixels, y up; points in the
    // black bars land outside 0..1080 x 0..1920.
    Vec2 ToScreen(float windowX, float windowY) const;
    // Pixels the last Present drew again.
    std::size_t RepaintedPixels() const { return render_->RepaintedPixels(); }
    std::size_t LayerRepaintedPixels() const { return render_->LayerRepaintedPixels(); }

private:
    DesktopPlatform() = default;
    std::optional<InputEvent> Translate(const SDL_Event& e);
    void WarmUpPresent();

    bool videoInit_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* frame_ = nullptr;  // the 1080 x 1920 picture the game draws into
    std::unique_ptr<SdlRenderDevice> render_;
    std::unique_ptr<SdlAudioDevice> audio_;
    SdlPointerInput pointer_;  // mouse, wheel and fingers
    Uint64 lastFrameCounter_ = 0;
    float frameTime_ = 1.0f / 60.0f;
    bool frameTimeTaken_ = false;
    int framesShown_ = 0;
};

}  // namespace gq
