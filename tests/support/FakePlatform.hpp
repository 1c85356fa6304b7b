#pragma once
// A platform with no drawing and no sound, for engine tests that only need the frame loop.
#include <vector>

#include "engine/Platform.hpp"

namespace gq::test {

class NullRenderDevice : public RenderDevice {
public:
    TextureInfo LoadTexture(const std::string&) override { return {}; }
    void Clear(Color) override {}
    // Counts textures alone, not rectangles or text; nothing here resets the count.
    void DrawTexture(const TextureInfo&, const Rect&, float, Color, bool, bool) override { ++draws; }
    void FillRect(const Rect&, Color) override {}
    void DrawText(const std::string&, float, const Rect&, TextAlign, Color, float) override {}
    bool SaveScreenshot(const std::string&) override { return false; }
    int draws = 0;
};

class NullAudio : public AudioDevice {
public:
    std::uint32_t LoadClip(const std::string&) override { return 0; }
    std::uint32_t Play(std::uint32_t, float, bool) override { return 0; }
    void Pause(std::uint32_t) override {}
    void Resume(std::uint32_t) override {}
    void Stop(std::uint32_t) override {}
    void SetVolume(std::uint32_t, float) override {}
    // A clip seems finished as soon as it is played, so code waiting for its end does not wait.
    bool IsPlaying(std::uint32_t) const override { return false; }
};

class FakePlatform : public Platform {
public:
    // A fixed step independent of the real clock: 60 frames make about one second of game time.
    float frameTime = 1.0f / 60.0f;
    std::vector<InputEvent> pending;  // delivered at the next PollInput

    // Applies the queued events in order within one poll, then clears them so that each is
    // delivered once. Events meant for separate frames must be queued between polls.
    void PollInput(InputAccumulator& input) override {
        for (const InputEvent& e : pending) input.Apply(e);
        pending.clear();
    }
    float FrameTime() override { return frameTime; }
    RenderDevice& Renderer() override { return renderer; }
    AudioDevice& Audio() override { return audio; }
    void Present() override {}

    NullRenderDevice renderer;
    NullAudio audio;
};

}  // namespace gq::test
