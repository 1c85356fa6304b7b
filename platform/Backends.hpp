#pragma once
// The backends the app can pick. Nothing here names an SDL type, so the app and the
// tests stay free of SDL headers.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Platform.hpp"
#include "platform/HeapPolicy.hpp"
#include "platform/headless/HeadlessPlatform.hpp"

namespace gq {

struct BackendOptions {
    std::string fontFile;                 // TTF used for every text; texts are skipped when it cannot be opened
    float fixedFrameTime = 1.0f / 60.0f;  // headless only: seconds per frame
    std::vector<std::string> firstPictures = {};  // window only: picture files decoded while it opens
};

// Frames a window shows before the libraries its start leaves out are loaded, on threads of
// their own: the sound mixer (the platform's), the HTTPS transport (the app's, through
// HttpClient::StartTransport). The first frames, where the start's textures and shaders are
// still being made, then keep the machine to themselves.
constexpr int kFramesBeforeLateLibraries = 10;

// A resizable window showing the 1080 x 1920 screen letterboxed, with sound.
// nullptr (and an error line) when no window can be opened.
std::unique_ptr<Platform> CreateDesktopPlatform(const BackendOptions& options);
// Pixels the last Present of a platform CreateDesktopPlatform made drew again (tests look at
// it); 0 for any other platform.
std::size_t DesktopRepaintedPixels(const Platform& platform);
// Of those, the pixels of the world's layer it drew again.
std::size_t DesktopLayerRepaintedPixels(const Platform& platform);
// No window and no sound device; nullptr (and an error line) only when out of memory.
std::unique_ptr<HeadlessPlatform> CreateHeadlessPlatform(const BackendOptions& options);
// The desktop's sound on its own (SDL2_mixer, falling back to SDL's silent driver), for
// tools and tests that need real mixer behaviour without a window. `beforeOpening` (tests)
// runs on the device's opening thread before it opens.
std::unique_ptr<AudioDevice> CreateSdlAudioDevice(std::function<void()> beforeOpening = {});

}  // namespace gq
