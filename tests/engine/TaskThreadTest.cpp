#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "engine/TaskThread.hpp"

namespace gq {
namespace {

// Jobs run one at a time in the order given, and jobs still waiting when the thread goes are
// finished first: their futures hold their results.
TEST(TaskThread, JobsRunInOrderAndThoseWaitingFinishBeforeItGoes) {
    std::vector<int> ran;
    std::vector<std::future<int>> results;
    {
        TaskThread thread;
        std::promise<void> gate;
        std::shared_future<void> open = gate.get_future().share();
        results.push_back(thread.Run([open, &ran] {
            open.wait();
            ran.push_back(1);
            return 1;
        }));
        for (int i = 2; i <= 5; ++i)
            results.push_back(thread.Run([i, &ran] {
                ran.push_back(i);
                return i * 10;
            }));
        gate.set_value();
    }
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4, 5}));
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0].get(), 1);
    for (int i = 2; i <= 5; ++i) EXPECT_EQ(results[std::size_t(i - 1)].get(), i * 10);
}

}  // namespace
}  // namespace gq
