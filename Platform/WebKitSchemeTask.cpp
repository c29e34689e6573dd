/*
 * Answers one WebKitGTK URI scheme request with bytes, a file or an error. The getters read the
 * request, while answer() turns the body into a GInputStream through openBytes() or openFile(),
 * wraps it in a response with status, type and headers, and finishes the request. A body that
 * cannot be opened ends in finishWithError(), which answerFailure() and the destructor also use.
 */
#include "Platform/WebKitSchemeTask.hpp"

#include "Platform/ByteRange.hpp"
#include "Platform/WebKitWebView.hpp"

#include <cerrno>
#include <gio/gunixinputstream.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit/webkit.h>

namespace Platform {

namespace {

template <class Object> struct GObjectUnref {
    void operator()(Object* object) const { g_object_unref(object); }
};
template <class Object> using OwnedGObject = std::unique_ptr<Object, GObjectUnref<Object>>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// A null stream means the body could not be opened. The length is what WebKit is told to expect
// from the stream.
struct OpenedBody {
    OwnedGObject<GInputStream> stream;
    gint64 length = 0;
};

OpenedBody openBytes(const Bytes& bytes) {
    // g_bytes_new copies the data, so the stream stays valid after the response is gone. The
    // stream holds its own reference to the copy, so ours is dropped below.
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    OpenedBody body{OwnedGObject<GInputStream>(g_memory_input_stream_new_from_bytes(data)),
                    static_cast<gint64>(bytes.size())};
    g_bytes_unref(data);
    return body;
}

// Only opens the file (at the body's offset): WebKit reads it in pieces as the page consumes it.
OpenedBody openFile(const FileBody& file, GErrorPtr& error) {
    const auto length = static_cast<gint64>(file.length);
    if (file.descriptor && file.descriptor->isOpen()) {
        struct stat status {};
        const int open = file.descriptor->get();
        // WebKit reads a stream to its end, whatever length it was given: a part that ends
        // before the file does is read here (ByteRange keeps such parts small).
        if (file.length <= maxClosedPart && fstat(open, &status) == 0 &&
            file.offset + file.length < static_cast<std::uint64_t>(status.st_size)) {
            // With offset 100, length 50 and a file of 1000 bytes, 150 is less than 1000 and the
            // part is read here. At offset 950 the part ends with the file and is streamed
            // instead. pread leaves the descriptor's position alone, and the FileBody keeps the
            // descriptor.
            Bytes part(file.length);
            const ssize_t read =
                pread(open, part.data(), part.size(), static_cast<off_t>(file.offset));
            if (read != static_cast<ssize_t>(part.size())) {
                error.reset(g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "short read"));
                return {};
            }
            return openBytes(part);
        }
        // From here the descriptor no longer belongs to the FileBody: a failed seek has to close
        // it, and otherwise the stream does, as its TRUE argument asks.
        const int descriptor = file.descriptor->release();
        if (lseek(descriptor, static_cast<off_t>(file.offset), SEEK_SET) < 0) {
            error.reset(g_error_new(G_IO_ERROR, g_io_error_from_errno(errno), "%s",
                                    g_strerror(errno)));
            close(descriptor);
            return {};
        }
        return {OwnedGObject<GInputStream>(g_unix_input_stream_new(descriptor, TRUE)), length};
    }
    OwnedGObject<GFile> handle(g_file_new_for_path(file.path.c_str()));
    GError* openError = nullptr;
    OwnedGObject<GInputStream> stream(
        reinterpret_cast<GInputStream*>(g_file_read(handle.get(), nullptr, &openError)));
    // A stream that cannot be moved to the offset is dropped, so the caller sees a failure with
    // its reason instead of bytes from the start of the file.
    if (stream && file.offset > 0 &&
        !g_seekable_seek(G_SEEKABLE(stream.get()), static_cast<goffset>(file.offset),
                         G_SEEK_SET, nullptr, &openError))
        stream.reset();
    error.reset(openError);
    return {std::move(stream), length};
}

// Appending keeps a repeated name as separate headers. The caller owns the result.
SoupMessageHeaders* soupHeaders(const HTTPHeaders& headers) {
    SoupMessageHeaders* result = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : headers)
        soup_message_headers_append(result, name.c_str(), value.c_str());
    return result;
}

void finishWithError(WebKitURISchemeRequest* request, std::string_view message) {
    // A string_view need not end in a zero byte, so its length is passed along with it.
    GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "%.*s",
                                static_cast<int>(message.size()), message.data()));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

} // namespace

void WebKitSchemeTask::Unref::operator()(WebKitURISchemeRequest* request) const {
    g_object_unref(request);
}

WebKitSchemeTask::WebKitSchemeTask(WebKitURISchemeRequest* request)
    : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}

WebKitSchemeTask::~WebKitSchemeTask() {
    // When the handler lets go of the last reference without answering, this is what ends the
    // request.
    if (!isAnswered())
        finishWithError(request_.get(), "The app scheme request was dropped without an answer");
}

std::optional<URL> WebKitSchemeTask::requestURL() const {
    const char* uri = webkit_uri_scheme_request_get_uri(request_.get());
    return uri ? URL::parse(uri) : std::nullopt;
}

std::string WebKitSchemeTask::method() const {
    const char* method = webkit_uri_scheme_request_get_http_method(request_.get());
    return method ? method : "GET";
}

std::optional<std::string> WebKitSchemeTask::requestHeader(std::string_view name) const {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request_.get());
    // The name is copied into a std::string because libsoup needs a terminated one; it compares
    // header names without regard to case.
    const char* value =
        headers ? soup_message_headers_get_one(headers, std::string(name).c_str()) : nullptr;
    return value ? std::optional<std::string>(value) : std::nullopt;
}

const View* WebKitSchemeTask::webView() const {
    // The result is null once our view is destroyed, since its destructor clears the pointer that
    // viewOf() reads.
    return WebKitWebView::viewOf(webkit_uri_scheme_request_get_web_view(request_.get()));
}

void WebKitSchemeTask::answer(SchemeResponse&& response) {
    GErrorPtr error;
    OpenedBody body = std::holds_alternative<FileBody>(response.body)
                          ? openFile(std::get<FileBody>(response.body), error)
                          : openBytes(std::get<Bytes>(response.body));
    // Only a file can get here, because a memory stream is created without failing; that is why
    // reading the FileBody's path is valid.
    if (!body.stream) {
        const std::string message =
            format("Cannot open %s: %s", std::get<FileBody>(response.body).path.c_str(),
                   error ? error->message : "unknown error");
        log(message);
        finishWithError(request_.get(), message);
        return;
    }

    OwnedGObject<WebKitURISchemeResponse> answer(
        webkit_uri_scheme_response_new(body.stream.get(), body.length));
    // A null reason phrase lets WebKit fill in the standard one.
    webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status),
                                          nullptr);
    webkit_uri_scheme_response_set_content_type(answer.get(), response.mimeType.c_str());
    // The response takes over the header object, so it is not released here.
    if (!response.headers.empty())
        webkit_uri_scheme_response_set_http_headers(answer.get(), soupHeaders(response.headers));
    webkit_uri_scheme_request_finish_with_response(request_.get(), answer.get());
}

void WebKitSchemeTask::answerFailure(std::string_view message) {
    finishWithError(request_.get(), message);
}

} // namespace Platform
