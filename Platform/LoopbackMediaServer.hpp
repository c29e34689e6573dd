#pragma once

#include "Platform/SchemeTask.hpp"

#include <functional>
#include <memory>
#include <string>

namespace Platform {

// Serves an app's audio and video files over HTTP on 127.0.0.1, for its pages' media elements:
// WebKitGTK's media player takes its source only from http, https, blob and file URLs, never
// from the app's own scheme. Each request path starts with a random token made for this run, so
// only pages that were told the base URL (and no other program or site) get an answer. The rest
// of the path is answered by `responder`, the app scheme's own mapping of decoded paths to
// files, with the same folder rules; only audio and video answers go out, with byte ranges so a
// player can seek. Anything else is 404. Files are streamed. Main thread only.
class LoopbackMediaServer {
public:
    // The whole answer for a percent-decoded path ("/media/clip.wav"), before any byte range.
    using Responder = std::function<SchemeResponse(const std::string& path)>;

    // nullptr (logged) when no port could be opened.
    static std::unique_ptr<LoopbackMediaServer> start(Responder responder);
    // Stops taking connections and ends the answers in flight.
    ~LoopbackMediaServer();
    LoopbackMediaServer(const LoopbackMediaServer&) = delete;
    LoopbackMediaServer& operator=(const LoopbackMediaServer&) = delete;

    // "http://127.0.0.1:<port>/<token>": a media path is appended to it.
    const std::string& baseURL() const { return baseURL_; }

    struct State;

private:
    LoopbackMediaServer() = default;
    std::shared_ptr<State> state_;
    std::string baseURL_;
};

} // namespace Platform
