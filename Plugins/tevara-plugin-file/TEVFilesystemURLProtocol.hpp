#pragma once

#include "Platform/SchemeTask.hpp"
#include "Platform/URL.hpp"

#include <memory>

// Answers the web view's tevfile:// requests (an <img>, fetch()) through the file plugin of the
// host whose web view asked: the file's bytes with its MIME type, or 404 for anything that cannot
// be read and once that host has gone. Files of the local file systems are streamed from disk,
// never read whole into memory. Every response says "Cache-Control: no-cache"; the app's own pages
// may also read it with fetch().
class TEVFilesystemURLProtocol {
public:
    static bool canInitWithRequest(const Platform::URL& url);
    // Idempotent; main thread.
    static void registerProtocol();
    static void startLoading(std::shared_ptr<Platform::SchemeTask> task);
};
