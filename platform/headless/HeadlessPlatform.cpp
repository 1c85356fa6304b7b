#include "HeadlessPlatform.hpp"

#include <SDL.h>

#include <cstdlib>

#include "engine/Log.hpp"
#include "platform/sdl/SdlRenderDevice.hpp"

namespace gq {

// The software renderer draws straight into a plain surface, so no SDL subsystem (and no
// video driver) is started: making one costs an allocation and a font open.
struct HeadlessPlatform::Impl {
    void* pixels = nullptr;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<SdlRenderDevice> device;

    ~Impl() {
        device.reset();  // its textures belong to the renderer
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
        std::free(pixels);
    }
};

std::unique_ptr<HeadlessPlatform> HeadlessPlatform::Create(const std::string& fontFile, float frameTime) {
    auto impl = std::make_unique<Impl>();
    // The same pixel format as the desktop's frame target, so both blend alike. Its pixels are
    // fresh zeroed pages that take no memory until something is drawn (a headless playthrough
    // draws nothing), where a surface of SDL's own would be cleared, and so in memory, at once.
    const int pitch = kScreenWidth * 4;
    impl->pixels = std::calloc(std::size_t(pitch) * std::size_t(kScreenHeight), 1);
    if (impl->pixels)
        impl->surface = SDL_CreateRGBSurfaceWithFormatFrom(impl->pixels, kScreenWidth, kScreenHeight, 32, pitch,
                                                           SDL_PIXELFORMAT_RGB888);
    if (impl->surface) impl->renderer = SDL_CreateSoftwareRenderer(impl->surface);
    if (!impl->renderer) {
        Log::Error("headless: cannot make the off-screen screen: " + std::string(SDL_GetError()));
        return nullptr;
    }
    impl->device = std::make_unique<SdlRenderDevice>(impl->renderer, fontFile);
    // A frame is drawn only when one is asked for, so pictures become textures as they are drawn.
    impl->device->SetTexturesWhenDrawn(true);
    impl->device->Clear({0, 0, 0, 1});
    return std::unique_ptr<HeadlessPlatform>(new HeadlessPlatform(std::move(impl), frameTime));
}

HeadlessPlatform::HeadlessPlatform(std::unique_ptr<Impl> impl, float frameTime)
    : impl_(std::move(impl)), frameTime_(frameTime) {}

HeadlessPlatform::~HeadlessPlatform() = default;

void HeadlessPlatform::PollInput(InputAccumulator& input) {
    input.BeginFrame();
    if (pending_.empty()) return;
    std::vector<InputEvent> batch = std::move(pending_.front());
    pending_.pop_front();
    for (const InputEvent& e : batch) input.Apply(e);
}

RenderDevice& HeadlessPlatform::Renderer() { return *impl_->device; }

void HeadlessPlatform::Present() {
    impl_->device->FinishFrame();
    SDL_RenderFlush(impl_->renderer);  // there is no window to show it in
    ++framesPresented_;
}

std::size_t HeadlessPlatform::RepaintedPixels() const { return impl_->device->RepaintedPixels(); }

void HeadlessPlatform::Queue(InputEvent e) {
    if (pending_.empty()) pending_.emplace_back();
    pending_.front().push_back(e);
}

void HeadlessPlatform::QueueFrame(std::vector<InputEvent> events) { pending_.push_back(std::move(events)); }

}  // namespace gq
