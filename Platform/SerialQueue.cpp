/*
 * Keeps tasks in order by letting at most one pool job drain a queue at a time. submit() appends
 * under the mutex and starts drain() only when none is active. The job shares ownership of the
 * state, so it can outlive the queue object.
 */
#include "Platform/SerialQueue.hpp"

#include "Platform/BackgroundPool.hpp"
#include "Platform/FaultBoundary.hpp"

#include <deque>
#include <mutex>
#include <utility>

namespace Platform {

struct SerialQueue::State {
    std::string name;
    std::mutex mutex;
    std::deque<Task> tasks;
    bool draining = false; // a pool thread is running the tasks
};

SerialQueue::SerialQueue(std::string name) : state_(std::make_shared<State>()) {
    state_->name = std::move(name);
}

SerialQueue::~SerialQueue() = default;

void SerialQueue::submit(Task task) {
    if (!task)
        return;
    {
        std::lock_guard lock(state_->mutex);
        state_->tasks.push_back(std::move(task));
        // Of three quick submits, the first finds false and starts the drain; the others find true
        // and leave their tasks to it.
        if (std::exchange(state_->draining, true))
            return;
    }
    BackgroundPool::submit([state = state_] { drain(state); });
}

bool SerialQueue::isIdle() const {
    std::lock_guard lock(state_->mutex);
    return state_->tasks.empty() && !state_->draining;
}

void SerialQueue::drain(const std::shared_ptr<State>& state) {
    while (true) {
        Task task;
        {
            std::lock_guard lock(state->mutex);
            if (state->tasks.empty()) {
                // Cleared under the same lock that saw the queue empty, so no task can slip in
                // between and be left without a drain.
                state->draining = false;
                return;
            }
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
        }
        // Runs unlocked, so a task may itself submit to this queue.
        runWithinFaultBoundary(state->name, task);
    }
}

} // namespace Platform
