#pragma once

#include <cstddef>
#include <limits>
#include <string>

// Sends `request` to 127.0.0.1:port from another thread while the main loop turns, and answers
// what came back until the server closed the connection or `readAtMost` bytes had come ("" when
// the connection was refused). Main thread only.
std::string loopbackRoundTrip(int port, const std::string& request,
                              std::size_t readAtMost = std::numeric_limits<std::size_t>::max());
