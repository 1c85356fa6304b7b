/*
 * Builds the concrete platforms and the SDL sound device, handing each factory just the options
 * its backend uses: the window ignores fixedFrameTime, the headless platform ignores
 * firstPictures.
 */
#include "Backends.hpp"

#include "sdl/DesktopPlatform.hpp"

namespace gq {

std::unique_ptr<Platform> CreateDesktopPlatform(const BackendOptions& options) {
    return DesktopPlatform::Create(options.fontFile, options.firstPictures);
}

std::size_t DesktopRepaintedPixels(const Platform& platform) {
    // The pointer form of dynamic_cast yields null for another kind of platform, where the
    // reference form would throw.
    const auto* desktop = dynamic_cast<const DesktopPlatform*>(&platform);
    return desktop ? desktop->RepaintedPixels() : 0;
}

std::size_t DesktopLayerRepaintedPixels(const Platform& platform) {
    const auto* desktop = dynamic_cast<const DesktopPlatform*>(&platform);
    return desktop ? desktop->LayerRepaintedPixels() : 0;
}

std::unique_ptr<HeadlessPlatform> CreateHeadlessPlatform(const BackendOptions& options) {
    return HeadlessPlatform::Create(options.fontFile, options.fixedFrameTime);
}

std::unique_ptr<AudioDevice> CreateSdlAudioDevice(std::function<void()> beforeOpening) {
    return std::make_unique<SdlAudioDevice>(std::move(beforeOpening));
}

}  // namespace gq
