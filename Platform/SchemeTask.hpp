#pragma once

#include "Platform/FileDescriptor.hpp"
#include "Platform/Json.hpp"
#include "Platform/Log.hpp"
#include "Platform/URL.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Platform {

class View;

// A file sent from disk in pieces, so large media never sits whole in memory. `length` bytes
// are sent from `offset` on (a byte range of the file, or all of it). When `descriptor` is set the file is already open (the one
// whoever answers checked, even if its path has changed since) and is read from there;
// otherwise it is opened by its path.
struct FileBody {
    std::filesystem::path path;
    std::uint64_t length = 0;
    std::shared_ptr<FileDescriptor> descriptor;
    std::uint64_t offset = 0;
};

using SchemeResponseBody = std::variant<Bytes, FileBody>;
using HTTPHeaders = std::vector<std::pair<std::string, std::string>>;

struct SchemeResponse {
    int status = 200;
    std::string mimeType;
    HTTPHeaders headers;
    SchemeResponseBody body;
};

// One request of the page to the app scheme, answered once: with a response (status, MIME
// type, headers and the whole body) or with a failure. Main thread only.
//
// Tasks are made with std::make_shared, so whoever answers after the call that handed them the
// task has returned keeps it alive through weak_from_this().lock().
class SchemeTask : public std::enable_shared_from_this<SchemeTask> {
public:
    virtual ~SchemeTask() = default;
    SchemeTask(const SchemeTask&) = delete;
    SchemeTask& operator=(const SchemeTask&) = delete;

    // nullopt when the web view handed over a URL that does not parse.
    virtual std::optional<URL> requestURL() const = 0;
    virtual std::string method() const = 0;
    // Header names are compared without regard to letter case.
    virtual std::optional<std::string> requestHeader(std::string_view name) const = 0;
    // The web view whose page made the request; nullptr when it is not one of ours or has gone.
    // Only compared, never used: whoever answers finds its own state by it.
    virtual const View* webView() const { return nullptr; }

    // A second answer is a fault of the caller; it is logged and dropped.
    void respond(SchemeResponse response) {
        if (takeAnswer())
            answer(std::move(response));
    }
    void fail(std::string_view message) {
        if (takeAnswer())
            answerFailure(message);
    }
    bool isAnswered() const { return answered_; }

protected:
    SchemeTask() = default;

    virtual void answer(SchemeResponse&& response) = 0;
    virtual void answerFailure(std::string_view message) = 0;

private:
    bool takeAnswer() {
        if (answered_) {
            const auto url = requestURL();
            log(format("The app scheme request %s was answered twice; the second answer is "
                       "dropped",
                       url ? url->absoluteString().c_str() : "(no URL)"));
            return false;
        }
        answered_ = true;
        return true;
    }

    bool answered_ = false;
};

} // namespace Platform
