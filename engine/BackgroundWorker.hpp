#pragma once
// One thread beside the main one for file work the frames must not wait on (a scene's picture
// names, pictures' headers read ahead). It starts with the first job: making a thread for each
// job would cost the frame that asks 50-100 us. Jobs run one at a time, in the order given.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace gq {

class BackgroundWorker {
public:
    BackgroundWorker() = default;
    ~BackgroundWorker();  // the jobs queued still run; then the thread ends
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    // Runs `job` on the worker's thread. An empty future (valid() false) where no thread can
    // be made: the caller then does without, or does the work itself.
    template <class F>
    auto Run(F job) -> std::future<decltype(job())> {
        using Result = decltype(job());
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(job));
        std::future<Result> result = task->get_future();
        if (!Queue([task] { (*task)(); })) return {};
        return result;
    }

private:
    bool Queue(std::function<void()> job);  // false: no thread
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false, started_ = false, noThread_ = false;
    std::thread thread_;
};

}  // namespace gq
