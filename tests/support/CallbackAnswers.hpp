#pragma once

#include "Platform/Json.hpp"

#include <string>
#include <vector>

// One answer the host sent the page: its status and message (null when it had none).
struct CallbackAnswer {
    unsigned status = 0;
    Platform::JsonValue message;
};

// Every answer to `callbackId` in the callback scripts the host evaluated, in order.
std::vector<CallbackAnswer> answersIn(const std::vector<std::string>& scripts,
                                      const std::string& callbackId);
