#pragma once

#include "Platform/SchemeTask.hpp"
#include "Platform/URL.hpp"

#include <memory>

// Answers the web view's tevfile:// requests (an <img>, fetch()) through the running file plugin:
// the file's bytes with its MIME type, or 404 for anything that cannot be read. Files of the
// local file systems are streamed from disk, never read whole into memory. Every response says
// "Cache-Control: no-cache"; the app's own pages may also read it with fetch().
class TEVFilesystemURLProtocol {
public:
    static bool canInitWithRequest(const Platform::URL& url);
    // Idempotent; main thread.
    static void registerProtocol();
    static void startLoading(std::shared_ptr<Platform::SchemeTask> task);
};
