/*
 * Runs queued jobs on a single thread, made by the first Queue and joined by the destructor. The
 * mutex guards the job list and the flags; the condition variable wakes Loop when a job or the
 * stop flag arrives.
 */
#include "BackgroundWorker.hpp"

#include <system_error>

namespace gq {

BackgroundWorker::~BackgroundWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

bool BackgroundWorker::Queue(std::function<void()> job) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    // A page without threads: the thread's stand-ins there never run anything.
    (void)job;
    return false;
#endif
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (noThread_) return false;
        if (!started_) {
            try {
                thread_ = std::thread([this] { Loop(); });
            } catch (const std::system_error&) {
                // The failure is remembered, so later calls return false without trying again.
                noThread_ = true;
                return false;
            }
            started_ = true;
        }
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void BackgroundWorker::Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, with nothing left to do
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // Unlocked while the job runs, so Queue never waits for it to finish.
        lock.unlock();
        job();
        lock.lock();
    }
}

}  // namespace gq
