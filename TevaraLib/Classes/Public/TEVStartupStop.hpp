#pragma once

#include <stdexcept>
#include <string>

// Start-up cannot go on (a missing or broken config.xml, an unusable default engine). Thrown by
// the host while its view loads and caught by the application, which logs the message and exits
// cleanly with a failure status.
class TEVStartupStop : public std::runtime_error {
public:
    explicit TEVStartupStop(const std::string& message) : std::runtime_error(message) {}
};
