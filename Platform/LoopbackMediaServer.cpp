/*
 * Serves audio and video files to a local player over HTTP, under a URL that carries a random
 * token. Each accepted stream becomes a heap-allocated Connection that passes through asynchronous
 * steps: readSome and didRead collect the request head, answer asks State::respondTo for a
 * response, and send, written and writeNext put it out piece by piece. One operation is pending
 * per connection at a time, and its callback either starts the next or calls closeConnection,
 * which frees the object. Connections share ownership of the State, so it outlasts the server
 * object until the last of them has ended.
 */
#include "Platform/LoopbackMediaServer.hpp"

#include "Platform/ByteRange.hpp"
#include "Platform/GObjectPtr.hpp"
#include "Platform/HttpRequestHead.hpp"
#include "Platform/Log.hpp"
#include "Platform/LoopbackListening.hpp"
#include "Platform/OAuthPkce.hpp"
#include "Platform/Text.hpp"
#include "Platform/URL.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <unistd.h>

namespace Platform {

namespace {

// A request head larger than this is not a media player's.
constexpr std::size_t kMaxHead = 16 * 1024;
// Files go out in pieces of this size, each read when the socket has taken the one before.
constexpr std::size_t kChunk = 64 * 1024;

const char* reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 416:
        return "Range Not Satisfiable";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Error";
    }
}

bool isMedia(std::string_view mimeType) {
    return mimeType.starts_with("audio/") || mimeType.starts_with("video/");
}

// `name` must be given in lower case, since only the field's own name is lowered before comparing.
std::optional<std::string> headerValue(const HTTPHeaders& headers, std::string_view name) {
    for (const auto& [field, value] : headers)
        if (lowercased(field) == name)
            return value;
    return std::nullopt;
}

// Compares all of it whatever differs, so the time taken tells nothing about the token.
bool sameSecret(std::string_view given, std::string_view expected) {
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    // The loop length depends on the expected text alone; a shorter input is padded with zeros and
    // already marked different by its size.
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>((i < given.size() ? given[i] : 0) ^ expected[i]);
    return difference == 0;
}

SchemeResponse emptyAnswer(int status) {
    // The body is explicitly an empty Bytes rather than a FileBody, so bodyLength gives 0.
    return {status, {}, {}, Bytes()};
}

std::uint64_t bodyLength(const SchemeResponse& response) {
    if (const auto* file = std::get_if<FileBody>(&response.body))
        return file->length;
    return std::get<Bytes>(response.body).size();
}

std::string responseHead(const SchemeResponse& response) {
    std::string head = format("HTTP/1.1 %d %s\r\n", response.status, reasonPhrase(response.status));
    if (!response.mimeType.empty())
        head += "Content-Type: " + response.mimeType + "\r\n";
    head +=
        format("Content-Length: %llu\r\n", static_cast<unsigned long long>(bodyLength(response)));
    if (const auto range = headerValue(response.headers, "content-range"))
        head += "Content-Range: " + *range + "\r\n";
    if (isMedia(response.mimeType))
        head += "Accept-Ranges: bytes\r\nCache-Control: no-cache\r\n";
    // One connection carries one request; the closing tells the player not to send another on it.
    return head + "Connection: close\r\n\r\n";
}

} // namespace

struct LoopbackMediaServer::State : std::enable_shared_from_this<State> {
    Responder responder;
    std::string token;
    GObjectPtr<GSocketService> service;
    GObjectPtr<GCancellable> cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());

    // Cancelling makes the pending reads and writes finish with an error, and their callbacks then
    // close and free their connections. Closing the listener gives up the port.
    void stop() {
        g_cancellable_cancel(cancellable.get());
        if (service) {
            g_socket_service_stop(service.get());
            g_socket_listener_close(G_SOCKET_LISTENER(service.get()));
        }
    }

    SchemeResponse respondTo(const HttpRequestHead& request) const {
        const std::string prefix = "/" + token + "/";
        // The token is checked before the method and the path, so a request without it gets 404
        // whatever else it asks. The target is cut to the prefix's length, which leaves the rest
        // of the path out of the comparison.
        if (!sameSecret(std::string_view(request.target).substr(0, prefix.size()), prefix)) {
            // The target is not logged: it may hold a guess close to the token.
            log("Media server: refused a request without this run's token");
            return emptyAnswer(404);
        }
        if (request.method != "GET" && request.method != "HEAD")
            return emptyAnswer(405);
        // Starting one character before the prefix's end keeps its slash: with the token "T",
        // "/T/a.mp3" becomes "/a.mp3".
        const auto url = URL::parse("http://127.0.0.1" + request.target.substr(prefix.size() - 1));
        if (!url)
            return emptyAnswer(400);
        const std::string path = url->path();
        SchemeResponse response = responder(path);
        // This judges the responder's own status, so it has to come before the range is applied.
        if (response.status != 200 || !isMedia(response.mimeType)) {
            log("Media server: no media file at " + path);
            return emptyAnswer(404);
        }
        applyRangeHeader(response, request.field("Range"));
        if (const auto range = headerValue(response.headers, "content-range"))
            log(format("Media server: %d %s of %s", response.status, range->c_str(), path.c_str()));
        return response;
    }
};

namespace {

// No smart pointer owns a Connection: the pending operation carries it as its callback data. The
// buffers are members because GIO uses them in place until that operation ends.
struct Connection {
    std::shared_ptr<LoopbackMediaServer::State> state;
    GObjectPtr<GSocketConnection> stream;
    std::string head;
    char input[4096];
    // What is being written: the answer's head (with a body held in memory), then the file's
    // pieces in turn.
    std::string output;
    std::shared_ptr<FileDescriptor> file;
    std::uint64_t offset = 0;
    std::uint64_t remaining = 0;
};

// The pointer is dead after this call, so callers return at once.
void closeConnection(Connection* connection) {
    g_io_stream_close(G_IO_STREAM(connection->stream.get()), nullptr, nullptr);
    delete connection;
}

GOutputStream* outputOf(Connection* connection) {
    return g_io_stream_get_output_stream(G_IO_STREAM(connection->stream.get()));
}

void writeNext(Connection* connection);

void written(GObject* source, GAsyncResult* result, gpointer data) {
    auto* connection = static_cast<Connection*>(data);
    // A player that seeks drops the connection it no longer needs: the answer simply ends.
    if (!g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, nullptr)) {
        closeConnection(connection);
        return;
    }
    writeNext(connection);
}

void writeNext(Connection* connection) {
    // Reached after the last piece, and also straight after the head when there is no file to
    // send: a body in memory, a HEAD request or an error.
    if (connection->remaining == 0) {
        closeConnection(connection);
        return;
    }
    connection->output.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, connection->remaining)));
    // pread takes its position from the connection and leaves the descriptor's own alone, so
    // answers sharing a descriptor do not move each other's place.
    const ssize_t got = pread(connection->file->get(), connection->output.data(),
                              connection->output.size(), static_cast<off_t>(connection->offset));
    // The file ended early or could not be read. The head with its Content-Length is already out,
    // so closing is the only way left to signal it.
    if (got <= 0) {
        closeConnection(connection);
        return;
    }
    connection->offset += static_cast<std::uint64_t>(got);
    // Counting what was read, not what was asked for, lets a short read continue in the next
    // round. A 150000-byte body goes out as 65536, 65536 and 18928 bytes when reads are full.
    connection->remaining -= static_cast<std::uint64_t>(got);
    g_output_stream_write_all_async(outputOf(connection), connection->output.data(),
                                    static_cast<gsize>(got), G_PRIORITY_DEFAULT,
                                    connection->state->cancellable.get(), written, connection);
}

// Writes `output`, then the file's part that is left.
void send(Connection* connection) {
    g_output_stream_write_all_async(outputOf(connection), connection->output.data(),
                                    connection->output.size(), G_PRIORITY_DEFAULT,
                                    connection->state->cancellable.get(), written, connection);
}

void answer(Connection* connection, const std::optional<HttpRequestHead>& request) {
    SchemeResponse response = request ? connection->state->respondTo(*request) : emptyAnswer(400);
    // Built before the method is looked at, so HEAD gets the same Content-Length as GET would.
    connection->output = responseHead(response);
    if (request && request->method != "HEAD") {
        if (auto* file = std::get_if<FileBody>(&response.body)) {
            // The file the responder checked, if it kept it open.
            connection->file = file->descriptor && file->descriptor->isOpen()
                                   ? std::move(file->descriptor)
                                   : std::make_shared<FileDescriptor>(
                                         open(file->path.c_str(), O_RDONLY | O_CLOEXEC));
            // The file's part is sent as the response gives it: offset 1000 and length 500 send
            // bytes 1000 to 1499.
            connection->offset = file->offset;
            connection->remaining = connection->file->isOpen() ? file->length : 0;
        } else {
            const Bytes& bytes = std::get<Bytes>(response.body);
            connection->output.append(bytes.begin(), bytes.end());
        }
    }
    send(connection);
}

void readSome(Connection* connection);

void didRead(GObject* source, GAsyncResult* result, gpointer data) {
    auto* connection = static_cast<Connection*>(data);
    const gssize count = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
    // Zero means the player closed its side before the head was complete; a negative count is an
    // error or the server stopping.
    if (count <= 0) {
        closeConnection(connection);
        return;
    }
    connection->head.append(connection->input, static_cast<std::size_t>(count));
    // The whole head is searched again after each read, since the blank line may be split between
    // two reads.
    const auto end = connection->head.find("\r\n\r\n");
    if (end == std::string::npos && connection->head.size() <= kMaxHead) {
        readSome(connection);
        return;
    }
    // The second test is needed because a read may pass the limit and bring the blank line with
    // it: 16384 bytes without an end, then an end found at 17000, is refused too.
    if (end == std::string::npos || end > kMaxHead) {
        connection->output = responseHead(emptyAnswer(431));
        send(connection);
        return;
    }
    answer(connection, parseRequestHead(std::string_view(connection->head).substr(0, end)));
}

void readSome(Connection* connection) {
    g_input_stream_read_async(g_io_stream_get_input_stream(G_IO_STREAM(connection->stream.get())),
                              connection->input, sizeof connection->input, G_PRIORITY_DEFAULT,
                              connection->state->cancellable.get(), didRead, connection);
}

gboolean incoming(GSocketService*, GSocketConnection* stream, GObject*, gpointer data) {
    auto* state = static_cast<LoopbackMediaServer::State*>(data);
    auto* connection = new Connection;
    connection->state = state->shared_from_this();
    // The service drops its own reference after this signal, so the stream must be retained to
    // stay open for the asynchronous read.
    connection->stream = GObjectPtr<GSocketConnection>::retain(stream);
    readSome(connection);
    return TRUE;
}

} // namespace

std::unique_ptr<LoopbackMediaServer> LoopbackMediaServer::start(Responder responder) {
    auto state = std::make_shared<State>();
    state->responder = std::move(responder);
    // Each start draws a new token, so URLs from an earlier server do not work with this one.
    state->token = OAuthPkce::randomToken();
    state->service = GObjectPtr<GSocketService>::adopt(g_socket_service_new());

    std::string failure;
    const auto port = listenOnLoopback(state->service.get(), failure);
    if (!port) {
        log(format("The media server could not listen: %s", failure.c_str()));
        return nullptr;
    }
    // The service holds a raw pointer to the state; the state outlives it since it owns it.
    g_signal_connect(state->service.get(), "incoming", G_CALLBACK(incoming), state.get());
    g_socket_service_start(state->service.get());

    std::unique_ptr<LoopbackMediaServer> server(new LoopbackMediaServer);
    // The base URL ends with the token and no slash; a file's path, which starts with one, is
    // appended to it.
    server->baseURL_ = format("http://127.0.0.1:%u/", *port) + state->token;
    server->state_ = std::move(state);
    return server;
}

LoopbackMediaServer::~LoopbackMediaServer() {
    if (state_)
        state_->stop();
}

} // namespace Platform
