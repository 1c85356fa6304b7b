#include "Runtime.hpp"

#include <chrono>

#include "FrameLog.hpp"
#include "Log.hpp"
#include "PrefStore.hpp"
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
    using Clock = std::chrono::steady_clock;
    auto t0 = Clock::now();
    // With the frame log on, each step is timed on its own; off, only the whole frame is.
    const bool logged = FrameLog::On();
    double steps[FrameLog::kSteps] = {};
    auto mark = t0;
    auto step = [&](FrameLog::Step s) {
        if (!logged) return;
        auto now = Clock::now();
        steps[s] = std::chrono::duration<double, std::milli>(now - mark).count();
        mark = now;
    };

    // 1. input and the clock
    float dt = platform_.FrameTime();
    Time::deltaTime = dt;
    Time::time += double(dt);
    Time::frameCount += 1;
    input_.BeginFrame();
    platform_.PollInput(input_);
    if (overlay_ && overlay_->TakeInput(input_.State())) world_.SetInput(WithoutPresses(input_.State()));
    else world_.SetInput(input_.State());
    step(FrameLog::kInput);

    // 2. network, the overlay's clock and main-thread callbacks
    if (networkPoll_) networkPoll_();
    if (overlay_) overlay_->Advance(dt);
    world_.RunCallbacks();
    step(FrameLog::kCallbacks);

    // 3. start steps; 4. buttons, pointer-over and per-frame steps; 5. sequences
    world_.RunStartSteps();
    step(FrameLog::kStart);
    world_.RunPointerAndUpdates();
    step(FrameLog::kUpdate);
    world_.RunSequences();
    step(FrameLog::kSequences);

    // 6. destruction and scene change
    world_.EndOfFrame();
    step(FrameLog::kEnd);
    auto logicDone = Clock::now();

    // 7. drawing, then what can wait until the frame is drawn
    if (drawEveryFrame_) DrawNow();
    else {
        StartPrefsWrites();
        platform_.Renderer().PrepareTextures();  // what the next load would otherwise wait on
        SettlePrefs();
    }
    world_.AfterDraw();
    step(FrameLog::kDraw);

    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    stats_.frames += 1;
    stats_.simulatedSeconds += dt;
    stats_.totalStepMs += ms;
    stats_.lastLogicMs = std::chrono::duration<double, std::milli>(logicDone - t0).count();
    if (ms > stats_.longestStepMs) stats_.longestStepMs = ms;
    if (logged) FrameLog::Frame(Time::frameCount, steps);
    Log::FlushIfDue();
    return !input_.State().quit;
}

void Runtime::DrawNow() {
    // The store's writes of the frame go to the file while it is drawn.
    StartPrefsWrites();
    world_.Draw(platform_.Renderer());
    if (overlay_) overlay_->Draw(platform_.Renderer());
    // What the frame shows found is in the store before it is shown.
    SettlePrefs();
    platform_.Present();
}

}  // namespace gq
