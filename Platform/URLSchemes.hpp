#pragma once

#include "Platform/SchemeTask.hpp"

#include <functional>
#include <memory>
#include <string>

namespace Platform {

using SchemeTaskHandler = std::function<void(std::shared_ptr<SchemeTask>)>;

// The URL schemes the process answers itself, for every web view: the app's own content, the
// file plugin's file-system URLs. Each is secure and CORS-enabled. Main thread only.
//
// A scheme registered again keeps its registration and gets the new handler.
void registerURLScheme(const std::string& scheme, SchemeTaskHandler handler);
// The scheme's handler; empty when none is registered.
SchemeTaskHandler urlSchemeHandler(const std::string& scheme);

// The web engine learns of every scheme through `backend`: at once of those registered so far,
// later of each new one. Set once, by the engine's web views.
void setURLSchemeBackend(std::function<void(const std::string& scheme)> backend);

} // namespace Platform
