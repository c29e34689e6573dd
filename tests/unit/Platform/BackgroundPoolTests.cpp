/*
 * Submits tasks to BackgroundPool from several kinds of threads and checks where they run and that
 * an exception does not stop the pool. Tasks report back through MainLoop::post, and the test
 * thread receives these reports while it turns the loop in runUntil.
 */
#include "LogCapture.hpp"
#include "Platform/BackgroundPool.hpp"
#include "Platform/MainLoop.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>

using Platform::BackgroundPool;
using Platform::MainLoop;

namespace {

constexpr std::chrono::seconds patience{20};

TEST(BackgroundPoolTest, RunsTasksOffTheMainThreadFromAnySubmitter) {
    // Shared, so tasks still queued after a failed wait touch nothing that has gone.
    struct Counts {
        std::atomic<int> offMainThread{0};
        std::atomic<int> onMainThread{0};
        // Not atomic: it changes only in tasks posted to the main loop and is read by the thread
        // that runs that loop.
        int reportedBack = 0;
    };
    const auto counts = std::make_shared<Counts>();
    const Platform::Task task = [counts] {
        (MainLoop::isMainThread() ? counts->onMainThread : counts->offMainThread)++;
        MainLoop::post([counts] { ++counts->reportedBack; });
    };
    for (int i = 0; i < 4; ++i)
        BackgroundPool::submit(task);
    // From a task of the pool, and from a thread of its own.
    BackgroundPool::submit([task] { BackgroundPool::submit(task); });
    std::thread([task] { BackgroundPool::submit(task); }).join();

    // Six is four direct submissions, one from a pool task and one from the extra thread; the
    // submitting task itself is not counted. Each task counts its thread before it posts, so both
    // counters are final here.
    ASSERT_TRUE(MainLoop::runUntil([&] { return counts->reportedBack == 6; }, patience));
    EXPECT_EQ(counts->offMainThread, 6);
    EXPECT_EQ(counts->onMainThread, 0);
}

TEST(BackgroundPoolTest, ThrowingTaskIsLoggedAndThePoolGoesOn) {
    LogCapture log;
    const auto laterTaskRan = std::make_shared<bool>(false);
    BackgroundPool::submit([] { throw std::runtime_error("disk gone"); });
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return log.contains("Background task failed: disk gone"); }, patience));
    BackgroundPool::submit(
        [laterTaskRan] { MainLoop::post([laterTaskRan] { *laterTaskRan = true; }); });
    EXPECT_TRUE(MainLoop::runUntil([&] { return *laterTaskRan; }, patience));
}

} // namespace
