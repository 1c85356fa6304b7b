/*
 * Decides when a suspended coroutine is due and runs it on. Awaiters write a resume time or a
 * condition, plus the current frame, into the promise. Settle copies what Ready needs into the
 * Sequence, and Ready compares it with the frame clock.
 */
#include "Sequence.hpp"

#include <cstdio>
#include <cstdlib>

#include "Time.hpp"

namespace gq {

void Sequence::promise_type::unhandled_exception() noexcept {
    std::fputs("fatal: an exception escaped a timed sequence\n", stderr);
    std::abort();
}

bool Sequence::Ready() const {
    if (Done()) return false;
    if (!wake_.settled) {
        const promise_type& p = h_.promise();
        if (p.suspendedFrame >= Time::frameCount) return false;
        if (p.until) return p.until();
        return Time::time >= p.resumeAt;
    }
    if (wake_.suspendedFrame >= Time::frameCount) return false;
    if (wake_.conditional) return h_.promise().until();
    return Time::time >= wake_.resumeAt;
}

void Sequence::Resume() {
    if (Done()) return;
    Handle h = h_;
    // Until Settle is called, Ready and Done ask the coroutine itself.
    wake_.settled = false;
    // A condition left set would override the time of a following Wait.
    h.promise().until = nullptr;
    h.resume();  // `this` may have moved by now
}

void Sequence::Settle() {
    if (!h_) return;
    const promise_type& p = h_.promise();
    wake_ = {true, h_.done(), bool(p.until), p.resumeAt, p.suspendedFrame};
}

void Wait::await_suspend(Sequence::Handle h) const noexcept {
    // Suspended at 2.0, Wait{0.5f} is due in the first later frame at 2.5 or beyond.
    h.promise().resumeAt = Time::time + double(seconds);
    h.promise().suspendedFrame = Time::frameCount;
}

void ResumeWhen(Sequence::Handle h, std::function<bool()> condition) {
    h.promise().until = std::move(condition);
    h.promise().suspendedFrame = Time::frameCount;
}

void NextFrame::await_suspend(Sequence::Handle h) const noexcept {
    h.promise().resumeAt = Time::time;
    h.promise().suspendedFrame = Time::frameCount;
}

}  // namespace gq
