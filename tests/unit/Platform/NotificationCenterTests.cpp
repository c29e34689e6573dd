/*
 * Checks that a notification reaches observers by name and optional sender, inside the call to
 * post, so results can be read right after it. An observer stays subscribed for as long as its
 * Observation object lives and is not cancelled, which is why the tests keep the returned values.
 */
#include "Platform/NotificationCenter.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

using Platform::Notification;
using Platform::NotificationCenter;

TEST(NotificationCenterTest, DeliversByNameAndSenderFilterSynchronously) {
    NotificationCenter center;
    int sender = 0;
    int other = 0;
    std::vector<std::string> heard;
    // The payload travels in a std::any, and any_cast throws unless it is asked for exactly the
    // posted type, int.
    auto any = center.addObserver("N", [&](const Notification& n) {
        heard.push_back("any:" + std::to_string(std::any_cast<int>(n.object)));
    });
    auto filtered = center.addObserver(
        "N",
        [&](const Notification& n) {
            heard.push_back("filtered:" + std::to_string(std::any_cast<int>(n.object)));
        },
        &sender);
    // The first post reaches both observers in the order they subscribed, the second only the
    // unfiltered one, and the third has another name and reaches neither.
    center.post("N", &sender, 1);
    center.post("N", &other, 2);
    center.post("Other", &sender, 3);
    EXPECT_EQ(heard, (std::vector<std::string>{"any:1", "filtered:1", "any:2"}));
}

TEST(NotificationCenterTest, CancelledObserversAreNotCalledEvenMidDelivery) {
    NotificationCenter center;
    int calls = 0;
    // Declared ahead of the first observer, whose handler captures it and cancels it while the
    // post is under way.
    NotificationCenter::Observation second;
    auto first = center.addObserver("N", [&](const Notification&) { second.cancel(); });
    second = center.addObserver("N", [&](const Notification&) { ++calls; });
    center.post("N");
    EXPECT_EQ(calls, 0);
    {
        // The closing brace destroys this observation, so the next post must not find it.
        auto scoped = center.addObserver("N", [&](const Notification&) { ++calls; });
    }
    center.post("N");
    EXPECT_EQ(calls, 0);
}

TEST(NotificationCenterTest, ObserversMayPostAndSubscribeFromTheirHandler) {
    NotificationCenter center;
    // Keeps the inner observation alive after the handler returns.
    std::vector<NotificationCenter::Observation> added;
    int inner = 0;
    auto outer = center.addObserver("Outer", [&](const Notification&) {
        // Subscribes and posts from inside a delivery, so a non-recursive lock held while handlers
        // run would block here.
        added.push_back(center.addObserver("Inner", [&](const Notification&) { ++inner; }));
        center.post("Inner");
    });
    center.post("Outer");
    EXPECT_EQ(inner, 1);
}

TEST(NotificationCenterTest, IsSafeToUseFromSeveralThreads) {
    NotificationCenter center;
    // Handlers run on the posting threads, four at once, so the counter has to be atomic.
    std::atomic<int> delivered{0};
    auto observation = center.addObserver("N", [&](const Notification&) { ++delivered; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                // Subscribing and unsubscribing in each round changes the observers while other
                // threads are posting.
                auto transient = center.addObserver("M", [](const Notification&) {});
                center.post("N");
                center.post("M");
            }
        });
    for (auto& thread : threads)
        thread.join();
    // 4 threads times 500 posts of "N"; the posts of "M" do not touch the counter.
    EXPECT_EQ(delivered.load(), 2000);
}

} // namespace
