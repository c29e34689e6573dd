#include "Platform/MainLoop.hpp"

#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

using Platform::MainLoop;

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
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(waitFor([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MainLoopTest, TasksFromOtherThreadsRunOnTheMainThreadInPostingOrder) {
    EXPECT_TRUE(MainLoop::isMainThread());
    std::vector<int> order;
    bool allOnMain = true;
    std::thread([&] {
        EXPECT_FALSE(MainLoop::isMainThread());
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
    MainLoop::postDelayed(std::chrono::milliseconds(0), [&] { immediate = true; });
    ASSERT_TRUE(waitFor([&] { return waited.has_value(); }));
    EXPECT_TRUE(immediate);
    EXPECT_GE(*waited, std::chrono::milliseconds(30));
}

TEST(MainLoopTest, RunUntilQuitsRunningAndReportsTimeouts) {
    EXPECT_FALSE(MainLoop::runUntil([] { return false; }, std::chrono::milliseconds(20)));
    MainLoop::post([] { MainLoop::quit(); });
    MainLoop::run(); // returns once the posted quit ran
}

} // namespace
