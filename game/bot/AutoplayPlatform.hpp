#pragma once
// Wraps a backend so that the player bot's queued events join each frame's input after the
// backend's own: the game cannot tell them from a real mouse or touch screen.
#include <deque>

#include "engine/Platform.hpp"
#include "game/bot/BotInput.hpp"

namespace gq {

class AutoplayPlatform final : public Platform, public BotInput {
public:
    explicit AutoplayPlatform(Platform& inner) : inner_(inner) {}

    void PollInput(InputAccumulator& input) override;
    float FrameTime() override { return inner_.FrameTime(); }
    RenderDevice& Renderer() override { return inner_.Renderer(); }
    AudioDevice& Audio() override { return inner_.Audio(); }
    void Present() override { inner_.Present(); }

    void QueueFrame(std::vector<InputEvent> events) override { pending_.push_back(std::move(events)); }
    int PendingFrames() const override { return int(pending_.size()); }

private:
    Platform& inner_;
    std::deque<std::vector<InputEvent>> pending_;
};

}  // namespace gq
