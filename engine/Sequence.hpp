#pragma once
// Timed sequences: C++20 coroutines that an object runs across frames.
//
//   Sequence FadeOut(NamePanel* self) { for (...) { ...; co_await Wait{0.02f}; } }
//   gameObject->StartSequence("FadeOut", FadeOut(this));
//
// A Sequence owns its coroutine frame; the object owns its running sequences, so they end
// (their frames destroyed, locals' destructors run) when the object is destroyed, deactivated,
// or the sequence is stopped by name. They resume on the main thread in the frame's
// sequence step, never in the frame in which they suspended.
// Coroutine parameters must be taken by value (or be the owning component's `this`);
// never make a capturing lambda a coroutine.
#include <cstdint>
#include <functional>
#include <utility>

#include "Coroutine.hpp"

namespace gq {

class Sequence {
public:
    struct promise_type {
        double resumeAt = 0;                 // frame time at which a Wait is over
        std::int64_t suspendedFrame = 0;     // frame in which it last suspended
        std::function<bool()> until;         // ResumeWhen's condition, when set
        Sequence get_return_object() { return Sequence(Handle::from_promise(*this)); }
        co::suspend_always initial_suspend() noexcept { return {}; }
        co::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() noexcept;  // the game throws nothing; a throw here is a bug
    };
    using Handle = co::coroutine_handle<promise_type>;

    Sequence() = default;
    Sequence(Sequence&& o) noexcept : h_(std::exchange(o.h_, {})), wake_(o.wake_) {}
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) {
            Reset();
            h_ = std::exchange(o.h_, {});
            wake_ = o.wake_;
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence() { Reset(); }

    bool Done() const { return !h_ || (wake_.settled ? wake_.done : h_.done()); }
    // True when the sequence may resume in this frame.
    bool Ready() const;
    // Runs it up to its next wait (or its end). What it runs may move this Sequence (its
    // owner's list can grow meanwhile), so Resume does not touch it afterwards: call Settle on
    // the Sequence where it is then, so that Ready and Done answer without the coroutine's frame.
    void Resume();
    void Settle();
    void Reset() { if (h_) { h_.destroy(); h_ = {}; } }

private:
    explicit Sequence(Handle h) : h_(h) {}
    Handle h_;
    // What the coroutine's state said when it last suspended (it changes only while it runs),
    // so asking whether it is due does not reach into its frame every frame.
    struct Wake {
        bool settled = true;  // the values below are the coroutine's (false: ask the coroutine)
        bool done = false;
        bool conditional = false;  // waits for a condition (ResumeWhen) rather than a time
        double resumeAt = 0;
        std::int64_t suspendedFrame = 0;
    } wake_;
};

// co_await Wait{seconds}: resumes at the first frame whose time is at least that much later.
struct Wait {
    float seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// Makes a suspended sequence resume at the first later frame in which `condition` holds.
// For writing awaiters (see WaitForReply); never put an awaiter that owns something (a
// std::function, a shared_ptr) into a co_await expression: g++ 12 may destroy such a
// temporary twice. Awaiters keep plain values and pointers only.
void ResumeWhen(Sequence::Handle h, std::function<bool()> condition);

// co_await NextFrame{}: resumes in the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

}  // namespace gq
