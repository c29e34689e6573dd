/*
 * Turns exceptions into a log line and a false result, rethrowing the one in flight to learn its
 * text.
 */
#include "Platform/FaultBoundary.hpp"

#include "Platform/Log.hpp"

namespace Platform {

std::string describeCurrentException() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "an unknown exception";
    }
}

bool runWithinFaultBoundary(std::string_view where, const std::function<void()>& work,
                            const std::function<void(const std::string&)>& onFault) {
    try {
        work();
        return true;
    } catch (...) {
        const std::string what = describeCurrentException();
        log(std::string(where) + " failed: " + what);
        // The fault handler gets a boundary of its own, without a handler, so if it throws too,
        // that is logged and the nesting ends there.
        if (onFault)
            runWithinFaultBoundary("The fault handler of " + std::string(where),
                                   [&] { onFault(what); });
        return false;
    }
}

} // namespace Platform
