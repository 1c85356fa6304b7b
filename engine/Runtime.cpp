#include "Runtime.hpp"

#include <chrono>

#include "Time.hpp"

namespace gq {

Runtime::Runtime(Platform& platform, World& world) : platform_(platform), world_(world) {}

bool Runtime::Frame() {
    auto t0 = std::chrono::steady_clock::now();

    // 1. input and the clock
    float dt = platform_.FrameTime();
    Time::deltaTime = dt;
    Time::time += double(dt);
    Time::frameCount += 1;
    input_.BeginFrame();
    platform_.PollInput(input_);
    world_.SetInput(input_.State());

    // 2. network and main-thread callbacks
    if (networkPoll_) networkPoll_();
    world_.RunCallbacks();

    // 3. start steps; 4. buttons, pointer-over and per-frame steps; 5. sequences
    world_.RunStartSteps();
    world_.RunPointerAndUpdates();
    world_.RunSequences();

    // 6. destruction and scene change
    world_.EndOfFrame();

    // 7. drawing
    if (drawEveryFrame_) DrawNow();

    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    stats_.frames += 1;
    stats_.simulatedSeconds += dt;
    stats_.totalStepMs += ms;
    if (ms > stats_.longestStepMs) stats_.longestStepMs = ms;
    return !input_.State().quit;
}

void Runtime::DrawNow() {
    world_.Draw(platform_.Renderer());
    platform_.Present();
}

}  // namespace gq
