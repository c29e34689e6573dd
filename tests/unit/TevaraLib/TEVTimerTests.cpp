/*
 * Starts and stops named timers and checks the lines they log, since the timers give their results
 * only through the log. Names match in any letter case.
 */
#include "LogCapture.hpp"
#include "TEVTimer.hpp"

#include <gtest/gtest.h>

namespace {

class TEVTimerTest : public ::testing::Test {
protected:
    // Timers are static state shared by the whole process, so one left running, like "DEVICE"
    // below, would otherwise reach the next test.
    void TearDown() override { TEVTimer::clearAll(); }
    LogCapture log;
};

TEST_F(TEVTimerTest, StopLogsElapsedTimeUnderTheNameAsStarted) {
    TEVTimer::start("TotalPluginStartup");
    TEVTimer::stop("totalpluginstartup");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("[TEVTimer][TotalPluginStartup] ")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("ms")) << lines[0];
    // Six decimals, as printf's %f writes them.
    const auto digits = lines[0].substr(lines[0].find('.') + 1);
    // What follows the first point must be eight characters, six digits and "ms", as in
    // "0.012345ms".
    EXPECT_EQ(digits.size(), std::string("000000ms").size()) << lines[0];
}

TEST_F(TEVTimerTest, NamesDifferingOnlyInLetterCaseAreOneTimer) {
    TEVTimer::start("Device");
    TEVTimer::start("DEVICE");
    EXPECT_TRUE(log.contains("Timer called 'DEVICE' already exists."));
}

TEST_F(TEVTimerTest, StoppingAnUnknownTimerLogsAndDoesNothingElse) {
    TEVTimer::stop("nothing");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Timer called 'nothing' does not exist."});
}

} // namespace
