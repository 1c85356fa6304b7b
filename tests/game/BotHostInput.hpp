#pragma once
// The player bot's fingers on a test host: its gestures go into the headless platform's own
// input queue, the path a test's Tap takes.
#include "game/bot/AdScreen.hpp"
#include "game/bot/BotInput.hpp"
#include "tests/support/TestHost.hpp"

namespace gq::test {

class BotHostInput final : public BotInput {
public:
    explicit BotHostInput(TestHost& host) : host_(host) {}
    void QueueFrame(std::vector<InputEvent> events) override { host_.Platform().QueueFrame(std::move(events)); }
    int PendingFrames() const override { return host_.Platform().PendingFrames(); }

private:
    TestHost& host_;
};

// The player bot's view of the test host's full-screen test ads.
class BotHostAdScreen final : public AdScreen {
public:
    explicit BotHostAdScreen(TestHost& host) : host_(host) {}
    std::optional<FullScreen> Showing() const override {
        if (!host_.Ads().Showing()) return std::nullopt;
        return FullScreen{host_.Ads().ShowingFinished(), SimAdNetwork::CloseButtonRect()};
    }

private:
    TestHost& host_;
};

}  // namespace gq::test
