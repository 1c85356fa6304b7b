#pragma once
// One thread kept for small jobs handed over now and then (a batch of picture headers to read),
// so that handing one over costs a lock and a signal instead of starting a thread (50-150 us in
// the frame that does it). Jobs run one at a time, in the order given. The thread starts with
// the first job; the destructor lets the running and waiting jobs finish, then joins it.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

namespace gq {

class TaskThread {
public:
    TaskThread() = default;
    ~TaskThread();
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;

    // Hands `job` over and returns its future; an invalid future (the job not taken) when no
    // thread can be had.
    template <class F>
    std::future<std::invoke_result_t<F>> Run(F job) {
        using R = std::invoke_result_t<F>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(job));
        std::future<R> done = task->get_future();
        if (!Hand([task] { (*task)(); })) return {};
        return done;
    }

private:
    bool Hand(std::function<void()> job);
    void Loop();
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    bool failed_ = false;  // no thread could be started
};

}  // namespace gq
