#pragma once

#include "Platform/MainLoop.hpp"

namespace Platform {

// The process-wide pool of background threads, at the default priority. Tasks run in no
// promised order, possibly several at once; one that throws is logged. Results go back to the
// main thread with MainLoop::post.
class BackgroundPool {
public:
    // Safe from any thread, including from a task of the pool.
    static void submit(Task task);
};

} // namespace Platform
