#pragma once

#include "Platform/NotificationCenter.hpp"

#include <filesystem>

class TEVAppDelegate;

// --screenshot: once the first page has loaded, waits for the page to settle (its deviceready
// has fired, or ten seconds have passed, then one more second for what it does next), has the
// window (the page and what lies over it) draw itself as it is then into `file` (PNG; the web
// view alone where there is no toolkit window), and quits the application. The
// observation ends the wait when dropped.
Platform::NotificationCenter::Observation saveScreenshotOnceSettled(const TEVAppDelegate& delegate,
                                                                    std::filesystem::path file);
