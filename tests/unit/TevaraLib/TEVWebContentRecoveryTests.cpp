/*
 * Feeds the recovery a scripted series of process ends and checks its answers, without waiting in
 * real time. Each scenario gets a fresh recovery, and its ends are given as offsets from one start
 * time, so the sixty-second window can be crossed at once. The steps must be in time order,
 * because the answer to one end depends on the ends before it.
 */
#include "TEVWebContentRecovery.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Action = TEVWebContentRecovery::Action;

struct Step {
    std::chrono::milliseconds at; // since the first end
    Action action;
    std::chrono::milliseconds delay;
};

void expectSteps(const char* name, const std::vector<Step>& steps) {
    TEVWebContentRecovery recovery;
    const auto start = TEVWebContentRecovery::Clock::now();
    for (const auto& step : steps) {
        const auto decision = recovery.processEnded(start + step.at);
        EXPECT_EQ(decision.action, step.action) << name << " at " << step.at.count() << " ms";
        // The delay is compared for Reload alone; the zero beside GiveUp and Nothing is a filler
        // that is not checked.
        if (step.action == Action::Reload)
            EXPECT_EQ(decision.delay, step.delay) << name << " at " << step.at.count() << " ms";
    }
}

TEST(TEVWebContentRecoveryTest, ReloadsLaterEachTimeAndGivesUpOnce) {
    expectSteps("ends in quick succession", {
                                                {0ms, Action::Reload, 500ms},
                                                {600ms, Action::Reload, 1000ms},
                                                {1700ms, Action::Reload, 2000ms},
                                                {3800ms, Action::GiveUp, 0ms},
                                                {5000ms, Action::Nothing, 0ms},
                                                {500s, Action::Nothing, 0ms},
                                            });
    expectSteps("ends a minute apart are each the first", {
                                                              {0ms, Action::Reload, 500ms},
                                                              {60s, Action::Reload, 500ms},
                                                              {120s, Action::Reload, 500ms},
                                                              {180s, Action::Reload, 500ms},
                                                          });
    // At 60.5 s the ends at 1 s, 2 s and 60.5 s count, which makes three and so 2000 ms. At 63 s
    // those at 60.5, 61.5, 62.5 and 63 s count, and the fourth gives up.
    expectSteps("only ends within the last minute count",
                {
                    {0ms, Action::Reload, 500ms},
                    {1s, Action::Reload, 1000ms},
                    {2s, Action::Reload, 2000ms},
                    {60500ms, Action::Reload, 2000ms}, // the end at 0 s no longer counts
                    {61500ms, Action::Reload, 2000ms}, // nor the one at 1 s
                    {62500ms, Action::Reload, 2000ms}, // nor the one at 2 s
                    {63s, Action::GiveUp, 0ms},
                });
}

} // namespace
