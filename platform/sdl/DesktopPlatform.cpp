#include "DesktopPlatform.hpp"

#include <algorithm>

#include "engine/Log.hpp"
#include "platform/Backends.hpp"
#include "platform/HeapPolicy.hpp"

namespace gq {
namespace {

InputEvent Quit() {
    InputEvent e;
    e.kind = InputEvent::Kind::Quit;
    return e;
}

}  // namespace

std::unique_ptr<DesktopPlatform> DesktopPlatform::Create(const std::string& fontFile,
                                                         const std::vector<std::string>& firstPictures) {
    // The first scene's pictures decode on worker threads while the window and renderer are made.
    auto decoder = std::make_unique<PictureDecoder>(DecodeWorkers());
    std::vector<EarlyPicture> early = StartEarlyPictures(*decoder, firstPictures);
    // Touch and mouse each arrive once: no mouse events made up from fingers, nor the reverse.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    std::unique_ptr<DesktopPlatform> p(new DesktopPlatform);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::Error("window: no display: " + std::string(SDL_GetError()));
        return nullptr;
    }
    p->videoInit_ = true;
    // The sound device opens on a thread of its own once the first frames are up (Present):
    // loading the mixer meanwhile would hold up the GL driver's loading.
    p->audio_ = std::make_unique<SdlAudioDevice>(nullptr, true);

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
    p->renderer_ = CreateScreenRenderer(p->window_, true);
    if (!p->renderer_) p->renderer_ = CreateScreenRenderer(p->window_, false);
    if (!p->renderer_) {
        Log::Error("window: no renderer: " + std::string(SDL_GetError()));
        return nullptr;
    }
    // The frame and the first scene's textures, up to the first frame shown (Present).
    BeginStartHeap(std::size_t(40) << 20);
    p->frame_ = CreateScreenFrame(p->renderer_);
    if (!p->frame_) {
        Log::Error("window: no off-screen frame: " + std::string(SDL_GetError()));
        return nullptr;
    }
    // The frame is scaled to the window, so filter it; its alpha means nothing on screen.
    SDL_SetTextureScaleMode(p->frame_, SDL_ScaleModeLinear);
    SDL_SetTextureBlendMode(p->frame_, SDL_BLENDMODE_NONE);
    p->render_ = std::make_unique<SdlRenderDevice>(p->renderer_, fontFile, std::move(decoder), early);
    p->render_->SetTexturesMadeAtPresent(true);
    // The first draw of each kind makes the driver build its shaders: done now, while the
    // first scene's pictures decode, it is not in the first frame.
    p->render_->WarmUp();
    p->WarmUpPresent();
    p->render_->Clear({0, 0, 0, 1});
    p->lastFrameCounter_ = SDL_GetPerformanceCounter();
    return p;
}

DesktopPlatform::~DesktopPlatform() {
    EndStartHeap();  // never shown a frame
    audio_.reset();
    render_.reset();  // its textures belong to the renderer
    CloseScreen(window_, renderer_, frame_, videoInit_);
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
    return WindowToScreen(window_, windowX, windowY);
}

std::optional<InputEvent> DesktopPlatform::Translate(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT: return Quit();
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) return Quit();
        return std::nullopt;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        // The frame's pixels are gone: the next frame draws it whole.
        render_->InvalidateFrame();
        return std::nullopt;
    default: return pointer_.Translate(e, window_);
    }
}

void DesktopPlatform::PollInput(InputAccumulator& input) {
    audio_->Update();  // the sound device, once it has opened
    input.BeginFrame();
    SDL_Event e;
    while (SDL_PollEvent(&e))
        if (auto ev = Translate(e)) input.Apply(*ev);
}

void DesktopPlatform::WarmUpPresent() {
    // The copy of the frame into the window, as Present makes it, but not shown.
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_FRect dst{0, 0, 2, 2};
    SDL_RenderCopyF(renderer_, frame_, nullptr, &dst);
    SDL_RenderFlush(renderer_);
    SDL_SetRenderTarget(renderer_, frame_);
}

void DesktopPlatform::Present() {
    render_->FinishFrame();
    // Pictures decoded meanwhile become textures while the driver's threads draw the frame.
    PresentScreenFrame(renderer_, frame_, [this] { render_->PrepareTextures(); });
    frameTimeTaken_ = false;
    if (++framesShown_ == 1) EndStartHeap();
    if (framesShown_ == kFramesBeforeLateLibraries) audio_->StartOpening();
}

}  // namespace gq
