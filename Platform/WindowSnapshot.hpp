#pragma once

#include "Platform/View.hpp"

#include <filesystem>
#include <functional>

namespace Platform {

// Draws the window that shows `webView` as it is now into `file` (PNG): its title bar, the page
// and whatever lies over the page. The toolkit's drawing of a window leaves a web view empty, so
// the page comes from the web engine's own drawing, and what lies over it is drawn again on top.
// Answers false at once when `webView` is in no toolkit window; otherwise `done` hears later
// whether the file was saved. Main thread only.
bool saveWindowSnapshot(View& webView, const std::filesystem::path& file,
                        std::function<void(bool saved)> done);

} // namespace Platform
