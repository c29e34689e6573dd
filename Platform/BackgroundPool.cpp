#include "Platform/BackgroundPool.hpp"

#include "Platform/FaultBoundary.hpp"
#include "Platform/Log.hpp"

#include <algorithm>
#include <glib.h>
#include <memory>

namespace Platform {

namespace {

// Tasks may block on files or the network, so keep a few threads even on small machines.
constexpr guint minimumThreads = 4;

void runTask(gpointer data, gpointer) {
    const std::unique_ptr<Task> task(static_cast<Task*>(data));
    runWithinFaultBoundary("Background task", *task);
}

GThreadPool* pool() {
    // Shared (non-exclusive) threads, started on demand; the pool lives as long as the process.
    static GThreadPool* const instance = g_thread_pool_new(
        runTask, nullptr, static_cast<gint>(std::max(minimumThreads, g_get_num_processors())),
        FALSE, nullptr);
    return instance;
}

} // namespace

void BackgroundPool::submit(Task task) {
    if (!task)
        return;
    GError* error = nullptr;
    // Even when no new thread can be started the task stays queued for a running one.
    if (!g_thread_pool_push(pool(), new Task(std::move(task)), &error)) {
        log(format("Could not start a background thread: %s", error->message));
        g_error_free(error);
    }
}

} // namespace Platform
