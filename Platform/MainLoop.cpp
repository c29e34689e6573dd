#include "MainLoop.hpp"

#include "Platform/FaultBoundary.hpp"

#include <deque>
#include <glib.h>
#include <memory>
#include <mutex>
#include <thread>

namespace Platform {

namespace {

const std::thread::id mainThreadId = std::this_thread::get_id();

// Posted tasks wait in one FIFO drained by a single idle source, so their order does not depend
// on how GLib orders sources of equal priority.
struct PostedTasks {
    std::mutex mutex;
    std::deque<Task> tasks;
    bool drainScheduled = false;
};

PostedTasks& postedTasks() {
    static PostedTasks instance;
    return instance;
}

GMainLoop* runningLoop = nullptr;

gboolean drainPostedTasks(gpointer) {
    PostedTasks& posted = postedTasks();
    size_t count;
    {
        std::lock_guard lock(posted.mutex);
        posted.drainScheduled = false;
        count = posted.tasks.size();
    }
    // Only the tasks present now run in this turn; later ones wait for the next one, so other
    // main-loop sources get their turn in between.
    for (size_t i = 0; i < count; ++i) {
        Task task;
        {
            std::lock_guard lock(posted.mutex);
            if (posted.tasks.empty())
                break;
            task = std::move(posted.tasks.front());
            posted.tasks.pop_front();
        }
        runWithinFaultBoundary("A main-loop task", task);
    }
    return G_SOURCE_REMOVE;
}

gboolean keepWaking(gpointer) {
    return G_SOURCE_CONTINUE;
}

gboolean runDelayedTask(gpointer data) {
    runWithinFaultBoundary("A main-loop task", *static_cast<Task*>(data));
    return G_SOURCE_REMOVE;
}

void deleteDelayedTask(gpointer data) {
    delete static_cast<Task*>(data);
}

// A task waiting for an idle moment, or for a frame's time at most.
struct AfterRedraw {
    Task task;
    guint idle = 0;
    guint fallback = 0;
};

constexpr guint kFrameMilliseconds = 16;

gboolean runAfterRedraw(gpointer data, bool fromIdle) {
    const std::unique_ptr<AfterRedraw> pending(static_cast<AfterRedraw*>(data));
    g_source_remove(fromIdle ? pending->fallback : pending->idle);
    runWithinFaultBoundary("A main-loop task", pending->task);
    return G_SOURCE_REMOVE;
}

} // namespace

bool MainLoop::isMainThread() {
    return std::this_thread::get_id() == mainThreadId;
}

void MainLoop::post(Task task) {
    PostedTasks& posted = postedTasks();
    std::lock_guard lock(posted.mutex);
    posted.tasks.push_back(std::move(task));
    if (!posted.drainScheduled) {
        posted.drainScheduled = true;
        g_idle_add_full(G_PRIORITY_DEFAULT, drainPostedTasks, nullptr, nullptr);
    }
}

void MainLoop::postDelayed(std::chrono::milliseconds delay, Task task) {
    if (delay.count() <= 0) {
        post(std::move(task));
        return;
    }
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), runDelayedTask,
                       new Task(std::move(task)), deleteDelayedTask);
}

void MainLoop::postAfterRedraw(Task task) {
    // Idle priority comes after GTK's redraw (G_PRIORITY_HIGH_IDLE + 20) and after input and the
    // web engine's messages (G_PRIORITY_DEFAULT). A loop that is never idle still runs the task
    // within about a frame: whichever of the two sources comes first runs it and drops the other.
    auto* pending = new AfterRedraw{std::move(task)};
    pending->idle = g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean { return runAfterRedraw(data, true); }, pending, nullptr);
    pending->fallback = g_timeout_add_full(
        G_PRIORITY_DEFAULT, kFrameMilliseconds,
        [](gpointer data) -> gboolean { return runAfterRedraw(data, false); }, pending, nullptr);
}

void MainLoop::run() {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GMainLoop* outer = runningLoop;
    runningLoop = loop;
    g_main_loop_run(loop);
    runningLoop = outer;
    g_main_loop_unref(loop);
}

void MainLoop::quit() {
    if (runningLoop)
        g_main_loop_quit(runningLoop);
}

bool MainLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A periodic wake-up keeps the blocking iteration from sleeping past the deadline.
    const guint wakeUp = g_timeout_add(5, keepWaking, nullptr);
    bool reached = done();
    while (!reached && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
        reached = done();
    }
    g_source_remove(wakeUp);
    return reached;
}

} // namespace Platform
