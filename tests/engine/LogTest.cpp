#include <gtest/gtest.h>

#include "engine/Log.hpp"

namespace gq {

TEST(Log, CapturesPlainAndErrorLinesInOrder) {
    LogCapture outer;
    {
        LogCapture inner;
        Log::Info("init7");
        Log::Error("broken");
        ASSERT_EQ(inner.Lines().size(), 2u);
        EXPECT_EQ(inner.Lines()[0], (LogLine{false, "init7"}));
        EXPECT_EQ(inner.Lines()[1], (LogLine{true, "broken"}));
    }
    Log::Info("init7");
    EXPECT_EQ(outer.Count("init7"), 2);
}

}  // namespace gq
