/*
 * Posts tasks to the main loop and then turns the loop from the test itself, with runUntil, until
 * a condition holds or the time is up. Posting queues work and returns, so the locals that tasks
 * capture by reference have to live until the loop has run them. The tests cover order, threads,
 * delays, exceptions, priority after a redraw, and quitting.
 */
#include "LogCapture.hpp"
#include "Platform/MainLoop.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using Platform::MainLoop;

// The limit turns a task that never runs into a failed test instead of a hang.
bool waitFor(const std::function<bool()>& done) {
    return MainLoop::runUntil(done, std::chrono::seconds(5));
}

TEST(MainLoopTest, RunsPostedTasksInOrderAfterTheCurrentOne) {
    std::vector<int> order;
    MainLoop::post([&] {
        order.push_back(1);
        MainLoop::post([&] { order.push_back(3); }); // after everything already posted
    });
    MainLoop::post([&] { order.push_back(2); });
    // Nothing has run yet: the loop turns only inside waitFor.
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(waitFor([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MainLoopTest, TasksFromOtherThreadsRunOnTheMainThreadInPostingOrder) {
    EXPECT_TRUE(MainLoop::isMainThread());
    std::vector<int> order;
    bool allOnMain = true;
    // The thread is joined before the loop turns, so the tasks are all queued by then and touch
    // the vector on the main thread alone, without a lock.
    std::thread([&] {
        EXPECT_FALSE(MainLoop::isMainThread());
        // The index is captured by value because the loop variable is gone when the task runs.
        for (int i = 0; i < 100; ++i)
            MainLoop::post([&, i] {
                allOnMain &= MainLoop::isMainThread();
                order.push_back(i);
            });
    }).join();
    ASSERT_TRUE(waitFor([&] { return order.size() == 100; }));
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_TRUE(allOnMain);
}

TEST(MainLoopTest, DelayedTasksWaitTheirDelay) {
    const auto posted = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::duration> waited;
    MainLoop::postDelayed(std::chrono::milliseconds(30),
                          [&] { waited = std::chrono::steady_clock::now() - posted; });
    bool immediate = false;
    // Posted second but due first, so it must have run by the time the 30 ms task has.
    MainLoop::postDelayed(std::chrono::milliseconds(0), [&] { immediate = true; });
    ASSERT_TRUE(waitFor([&] { return waited.has_value(); }));
    EXPECT_TRUE(immediate);
    EXPECT_GE(*waited, std::chrono::milliseconds(30));
}

TEST(MainLoopTest, ATaskThatThrowsIsLoggedAndTheLoopGoesOn) {
    LogCapture log;
    bool later = false;
    MainLoop::post([] { throw std::runtime_error("posted fault"); });
    MainLoop::postDelayed(std::chrono::milliseconds(1),
                          [] { throw std::length_error("delayed fault"); });
    // An int is no std::exception and has no what(), hence the "unknown exception" text expected
    // below.
    MainLoop::postAfterRedraw([] { throw 42; });
    // Due after the three faults, so its running shows that the loop survived them.
    MainLoop::postDelayed(std::chrono::milliseconds(20), [&] { later = true; });
    ASSERT_TRUE(waitFor([&] { return later; }));
    EXPECT_TRUE(log.contains("A main-loop task failed: posted fault"));
    EXPECT_TRUE(log.contains("A main-loop task failed: delayed fault"));
    EXPECT_TRUE(log.contains("A main-loop task failed: an unknown exception"));
}

TEST(MainLoopTest, WorkAfterRedrawWaitsForBusierSourcesButNotForEver) {
    // Idle: it runs after a source at the redraw priority that is due.
    std::vector<std::string> order;
    // In GLib a larger number means a lower priority. This is 100 + 20 = 120, the priority GDK
    // redraws at, so work meant to follow a redraw must not overtake it.
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE + 20,
        [](gpointer data) -> gboolean {
            static_cast<std::vector<std::string>*>(data)->push_back("redraw");
            return G_SOURCE_REMOVE;
        },
        &order, nullptr);
    MainLoop::postAfterRedraw([&] { order.push_back("after"); });
    ASSERT_TRUE(waitFor([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"redraw", "after"}));

    // A loop that is never idle still runs it.
    bool ran = false;
    // Each run posts the next one, so the queue does not empty until the awaited task has set the
    // flag.
    std::function<void()> busy = [&] {
        if (!ran)
            MainLoop::post(busy);
    };
    MainLoop::post(busy);
    MainLoop::postAfterRedraw([&] { ran = true; });
    EXPECT_TRUE(waitFor([&] { return ran; }));
}

TEST(MainLoopTest, RunUntilQuitsRunningAndReportsTimeouts) {
    EXPECT_FALSE(MainLoop::runUntil([] { return false; }, std::chrono::milliseconds(20)));
    // Posted before run(), which blocks and could not be followed by a quit from here.
    MainLoop::post([] { MainLoop::quit(); });
    MainLoop::run(); // returns once the posted quit ran
}

} // namespace
