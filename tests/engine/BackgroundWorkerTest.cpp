// The world's background thread: jobs run off the calling thread, one at a time in the order
// given, and those still queued when the worker goes run before it has gone.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "engine/BackgroundWorker.hpp"

namespace gq {
namespace {

TEST(BackgroundWorker, JobsRunElsewhereInTheirOrderAndAllRunBeforeItGoes) {
    std::vector<int> order;  // written by the jobs alone, one at a time
    std::vector<std::future<std::thread::id>> ran;
    std::future<std::string> last;
    {
        BackgroundWorker worker;
        for (int i = 0; i < 50; ++i)
            ran.push_back(worker.Run([&order, i] {
                order.push_back(i);
                return std::this_thread::get_id();
            }));
        last = worker.Run([&order] { return std::to_string(order.size()); });
        ASSERT_TRUE(last.valid());
    }
    for (auto& f : ran) EXPECT_NE(f.get(), std::this_thread::get_id());
    EXPECT_EQ(last.get(), "50");
    std::vector<int> expected;
    for (int i = 0; i < 50; ++i) expected.push_back(i);
    EXPECT_EQ(order, expected);
}

}  // namespace
}  // namespace gq
