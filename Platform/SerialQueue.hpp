#pragma once

#include "Platform/MainLoop.hpp"

#include <memory>
#include <string>

namespace Platform {

// Runs its tasks one after another, in the order they were submitted, on the background pool:
// work that must keep its order without holding the main thread. A task that throws is logged
// under the queue's name and the next one runs. Tasks already submitted still run after the
// queue is gone; they must hold weakly what they need. Safe from any thread.
class SerialQueue {
public:
    explicit SerialQueue(std::string name);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void submit(Task task);
    // Whether no task waits or runs. Only a hint for another thread; on the only thread that
    // submits, true means a task run there now keeps the order.
    bool isIdle() const;

private:
    struct State;
    static void drain(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
};

} // namespace Platform
