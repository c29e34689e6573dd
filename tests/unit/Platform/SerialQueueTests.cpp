/*
 * Checks that SerialQueue runs its tasks off the main thread, one at a time and in the order of
 * submission. Recording tasks note their number and any overlap in a shared Record, and the test
 * waits in MainLoop::runUntil for the done count before it reads the results. The cases include a
 * queue destroyed with work pending, a task that submits another, and a task that throws.
 */
#include "LogCapture.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/SerialQueue.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using Platform::MainLoop;
using Platform::SerialQueue;

namespace {

constexpr std::chrono::seconds patience{20};

// What the tasks saw, shared so that tasks left after a failed wait touch nothing gone.
struct Record {
    // Guards order; the counters are atomic and need no lock, so done can be polled while tasks
    // still run.
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> onMainThread{0};
    std::atomic<int> done{0};
};

Platform::Task recordingTask(const std::shared_ptr<Record>& record, int number) {
    return [record, number] {
        // The old value is nonzero just when another task is still between here and its decrement,
        // which makes it an overlap.
        if (record->running++ != 0)
            ++record->overlaps;
        if (MainLoop::isMainThread())
            ++record->onMainThread;
        // Uneven work, so a task that overtook another would show.
        volatile unsigned spin = 0;
        // Task 6 spins 120000 rounds and task 7 none, so if they ran side by side 7 would likely
        // record itself first. The volatile variable keeps the loop from being optimised away.
        for (int i = 0; i < (number % 7) * 20000; ++i)
            spin = spin + 1;
        {
            std::lock_guard lock(record->mutex);
            record->order.push_back(number);
        }
        --record->running;
        // Raised last, so whoever sees the count reached knows that the number is in order and
        // running has been lowered.
        ++record->done;
    };
}

TEST(SerialQueueTest, RunsTasksOneAtATimeInTheOrderTheyCame) {
    const auto record = std::make_shared<Record>();
    std::vector<int> expected;
    {
        SerialQueue queue("test queue");
        for (int number = 0; number < 300; ++number) {
            queue.submit(recordingTask(record, number));
            expected.push_back(number);
            // Now and then the queue runs dry and starts again.
            if (number % 50 == 0) {
                ASSERT_TRUE(
                    MainLoop::runUntil([&] { return record->done == number + 1; }, patience));
            }
        }
        // Gone before its tasks are: they still run, in order.
    }
    ASSERT_TRUE(MainLoop::runUntil([&] { return record->done == 300; }, patience));
    std::lock_guard lock(record->mutex);
    EXPECT_EQ(record->order, expected);
    EXPECT_EQ(record->overlaps, 0);
    EXPECT_EQ(record->onMainThread, 0);
}

TEST(SerialQueueTest, TasksFromOtherThreadsAndFromTasksQueueBehindTheRest) {
    const auto record = std::make_shared<Record>();
    SerialQueue queue("test queue");
    const auto secondSubmitted = std::make_shared<std::atomic<bool>>(false);
    queue.submit([&queue, record, secondSubmitted] {
        recordingTask(record, 1)();
        // Holds this task until number 2 is queued by the other thread, so number 3 has to line up
        // behind it and the expected order is fixed.
        while (!*secondSubmitted)
            std::this_thread::yield();
        queue.submit(recordingTask(record, 3));
    });
    std::thread([&queue, record, secondSubmitted] {
        queue.submit(recordingTask(record, 2));
        *secondSubmitted = true;
    }).join();
    ASSERT_TRUE(MainLoop::runUntil([&] { return record->done == 3; }, patience));
    std::lock_guard lock(record->mutex);
    EXPECT_EQ(record->order, (std::vector<int>{1, 2, 3}));
}

TEST(SerialQueueTest, AThrowingTaskIsLoggedAndTheNextOneRuns) {
    LogCapture log;
    const auto record = std::make_shared<Record>();
    SerialQueue queue("Disk queue");
    queue.submit([] { throw std::runtime_error("disk gone"); });
    queue.submit(recordingTask(record, 1));
    // The throwing task does not touch done, so the count of 1 comes from the task behind it and
    // shows that the queue went on.
    ASSERT_TRUE(MainLoop::runUntil([&] { return record->done == 1; }, patience));
    EXPECT_TRUE(log.contains("Disk queue failed: disk gone"));
}

} // namespace
