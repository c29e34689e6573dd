#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace Platform {

// The places where the host runs code on behalf of someone else (a main-loop task, a background
// task, a scheme request, a plugin action) are fault boundaries: an exception thrown below one
// is caught there and reported, and the process goes on.

// What the exception in flight says about itself; call only inside a catch block.
std::string describeCurrentException();

// Runs `work`; if it throws, logs "<where> failed: <what>", calls `onFault` (if any) with the
// description, and answers false.
bool runWithinFaultBoundary(std::string_view where, const std::function<void()>& work,
                            const std::function<void(const std::string&)>& onFault = {});

} // namespace Platform
