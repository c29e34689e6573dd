#pragma once

#include <chrono>
#include <functional>

namespace Platform {

using Task = std::function<void()>;

// The main thread's serial run loop, on the GLib default main context. Tasks posted from any
// thread run on the main thread in the order they were posted, each after the task that is
// running when it was posted. A task that throws is logged; the loop goes on.
class MainLoop {
public:
    // True on the thread that started the process.
    static bool isMainThread();

    // Safe from any thread.
    static void post(Task task);
    // Runs the task on the main thread once the delay has passed; a zero delay equals post().
    static void postDelayed(std::chrono::milliseconds delay, Task task);
    // Main thread: runs the task once nothing more urgent waits, after the toolkit's pending
    // redraws and input, so long work done in slices keeps the window drawing in between.
    static void postAfterRedraw(Task task);

    // Main thread only: runs until quit() is called.
    static void run();
    static void quit();

    // Main thread only: turns the loop until `done` answers true or the timeout passes, and
    // answers whether `done` was reached. Lets tests and start-up code wait on real events.
    static bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
};

} // namespace Platform
