#pragma once
// The backend for tests and batch runs: no window and no sound device. It draws with
// SDL's software renderer into an off-screen 1080 x 1920 picture, advances time by a
// fixed step, and takes input only from what a test queues.
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "NullAudioDevice.hpp"
#include "engine/Platform.hpp"

namespace gq {

class HeadlessPlatform final : public Platform {
public:
    // nullptr (and an error line) when the off-screen picture cannot be made.
    static std::unique_ptr<HeadlessPlatform> Create(const std::string& fontFile, float frameTime = 1.0f / 60.0f);
    ~HeadlessPlatform() override;
    HeadlessPlatform(const HeadlessPlatform&) = delete;
    HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;

    // Starts the frame and folds in one batch of queued events (see Queue/QueueFrame).
    void PollInput(InputAccumulator& input) override;
    float FrameTime() override { return frameTime_; }
    RenderDevice& Renderer() override;
    AudioDevice& Audio() override { return audio_; }
    void Present() override;

    // Adds an event to the batch the next PollInput delivers.
    void Queue(InputEvent e);
    // Adds a batch of its own after every batch already queued: each PollInput delivers
    // one batch, so a press and a release queued as two batches land in two frames.
    void QueueFrame(std::vector<InputEvent> events);
    // Batches not yet delivered.
    int PendingFrames() const { return int(pending_.size()); }

    void SetFrameTime(float seconds) { frameTime_ = seconds; }
    NullAudioDevice& NullAudio() { return audio_; }
    // Present calls so far.
    int FramesPresented() const { return framesPresented_; }
    // Pixels the last Present drew again: the whole screen, or none for a frame like the one shown.
    std::size_t RepaintedPixels() const;

private:
    struct Impl;
    HeadlessPlatform(std::unique_ptr<Impl> impl, float frameTime);

    std::unique_ptr<Impl> impl_;
    NullAudioDevice audio_;
    std::deque<std::vector<InputEvent>> pending_;
    float frameTime_;
    int framesPresented_ = 0;
};

}  // namespace gq
