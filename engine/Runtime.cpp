#include "Runtime.hpp"

#include <chrono>

#include "Time.hpp"

namespace gq {

namespace {
// What the game sees while the overlay keeps the input: the pointer where it is, and
// nothing pressed, held, released, touched or scrolled.
InputState WithoutPresses(const InputState& s) {
    InputState out;
    out.pointer = s.pointer;
    out.quit = s.quit;
    return out;
}
}  // namespace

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
    if (overlay_ && overlay_->TakeInput(input_.State())) world_.SetInput(WithoutPresses(input_.State()));
    else world_.SetInput(input_.State());

    // 2. network, the overlay's clock and main-thread callbacks
    if (networkPoll_) networkPoll_();
    if (overlay_) overlay_->Advance(dt);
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
    if (overlay_) overlay_->Draw(platform_.Renderer());
    platform_.Present();
}

}  // namespace gq
