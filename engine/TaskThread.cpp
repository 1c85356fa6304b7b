/*
 * Runs queued jobs in order on one thread, started by the first Hand and joined by the destructor
 * once the queue is empty.
 */
#include "TaskThread.hpp"

#include <system_error>

namespace gq {

TaskThread::~TaskThread() {
    if (!thread_.joinable()) return;
    {
        // Set under the lock, so Loop cannot miss it between testing its condition and going to
        // sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

bool TaskThread::Hand(std::function<void()> job) {
    if (failed_) return false;
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { Loop(); });
        } catch (const std::system_error&) {
            // Later calls refuse at once instead of trying again.
            failed_ = true;
            return false;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void TaskThread::Loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopped, with every job done
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Run outside the lock, so Hand need not wait for a job.
        job();
    }
}

}  // namespace gq
