#include "Platform/BackgroundPool.hpp"

#include "Platform/FaultBoundary.hpp"
#include "Platform/Log.hpp"

#include <algorithm>
#include <glib.h>
#include <memory>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace Platform {

namespace {

// GLib hands a task to its thread through a queue locked with futexes of its own, which
// ThreadSanitizer cannot see (GLib is not built with it). The hand-over is told to it here, so
// that it still checks everything the task touches instead of taking the hand-over for a race.
void handOver([[maybe_unused]] Task* task) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(task);
#endif
}

void takeOver([[maybe_unused]] Task* task) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(task);
#endif
}

// Tasks may block on files or the network, so keep a few threads even on small machines.
constexpr guint minimumThreads = 4;

void runTask(gpointer data, gpointer) {
    const std::unique_ptr<Task> task(static_cast<Task*>(data));
    takeOver(task.get());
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
    auto* handed = new Task(std::move(task));
    handOver(handed);
    if (!g_thread_pool_push(pool(), handed, &error)) {
        log(format("Could not start a background thread: %s", error->message));
        g_error_free(error);
    }
}

} // namespace Platform
