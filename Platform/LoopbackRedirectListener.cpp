/*
 * Answers one browser redirect on the loopback address and hands its query to a callback. start()
 * opens the port and connects `incoming`, which makes one heap-allocated Connection per client.
 * readSome and didRead then take turns until the blank line that ends the head, respondTo picks
 * the reply, and written closes and frees the connection. Each connection shares ownership of
 * State, so State outlives the listener while a client is still being served. The reads share
 * State's cancellable, through which stop() ends clients that have not finished their request.
 */
#include "Platform/LoopbackRedirectListener.hpp"

#include "Platform/GObjectPtr.hpp"
#include "Platform/HttpRequestHead.hpp"
#include "Platform/Log.hpp"
#include "Platform/LoopbackListening.hpp"

#include <gio/gio.h>
#include <string_view>

namespace Platform {

namespace {

// A request head larger than this is not a browser following a redirect.
constexpr std::size_t kMaxHead = 16 * 1024;

std::string decoded(std::string_view text) {
    std::string spaced(text);
    // Plus signs are replaced before unescaping, so an escaped plus survives: "a+b%2Bc" becomes "a
    // b+c".
    for (char& c : spaced)
        c = c == '+' ? ' ' : c;
    char* plain = g_uri_unescape_string(spaced.c_str(), nullptr);
    if (!plain)
        return {};
    std::string result(plain);
    g_free(plain);
    return result;
}

// Unescapes only to learn whether that works: GLib answers null for a broken escape such as "%zz"
// or "%2", and also for an escaped NUL. The segment call takes an end pointer, which a view
// without a terminator needs.
bool isWellEscaped(std::string_view text) {
    char* plain = g_uri_unescape_segment(text.data(), text.data() + text.size(), nullptr);
    const bool ok = plain != nullptr;
    g_free(plain);
    return ok;
}

// `text` goes into the page as it stands, twice, so a caller with text from elsewhere must pass it
// through escapedHTML first. Content-Length is taken from the finished body and counts bytes, not
// characters.
std::string response(int status, std::string_view reason, std::string_view text) {
    const std::string body = "<!doctype html><meta charset=\"utf-8\"><title>" + std::string(text) +
                             "</title><p>" + std::string(text) + "</p>\n";
    return format("HTTP/1.1 %d %.*s\r\nContent-Type: text/html; charset=utf-8\r\n"
                  "Content-Length: %zu\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n",
                  status, static_cast<int>(reason.size()), reason.data(), body.size()) +
           body;
}

// Works in one pass over the input, so the "&" of an entity it has just written is not escaped
// again: "a<b" becomes "a&lt;b".
std::string escapedHTML(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

struct LoopbackRedirectListener::State : std::enable_shared_from_this<State> {
    std::string path;
    Answer answer;
    GObjectPtr<GSocketService> service;
    GObjectPtr<GCancellable> cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    // Set by the first GET of the path and never cleared, so `answer` runs at most once.
    bool answered = false;

    // Runs at the first answer and again when the listener is destroyed. Cancelling makes pending
    // reads finish with an error, so didRead closes those connections. Stopping the service does
    // not free the port; closing the listener does.
    void stop() {
        g_cancellable_cancel(cancellable.get());
        if (service) {
            g_socket_service_stop(service.get());
            g_socket_listener_close(G_SOCKET_LISTENER(service.get()));
        }
    }

    // The reply to one request head: the first GET of the path is the answer.
    std::string respondTo(std::string_view head) {
        const auto request = parseRequestHead(head);
        if (!request)
            return response(400, "Bad Request", "Bad request");
        const std::string_view target = request->target;
        const auto question = target.find('?');
        // For "/done?code=7" the path compared is "/done" and the query is "code=7". Without a "?"
        // the whole target is the path. The path and method are checked before `answered` is set,
        // so a stray request does not use up the one answer.
        if (target.substr(0, question) != path)
            return response(404, "Not Found", "Not found");
        if (request->method != "GET")
            return response(405, "Method Not Allowed", "Method not allowed");
        if (answered)
            return response(410, "Gone", "This sign-in has ended.");
        answered = true;
        const Query query = question == std::string_view::npos
                                ? Query{}
                                : parseQuery(std::string(target.substr(question + 1)));
        // The listener's job ends with this request: no second answer, whatever comes.
        stop();
        return response(200, "OK", escapedHTML(answer(query)));
    }
};

namespace {

// Owns everything one client needs while asynchronous calls are pending: GLib reads into `buffer`
// and writes from `reply` after the calling function has returned, so neither may move or be freed
// before the callback.
struct Connection {
    std::shared_ptr<LoopbackRedirectListener::State> state;
    GObjectPtr<GSocketConnection> stream;
    std::string head;
    char buffer[4096];
    std::string reply;
};

// Frees the connection, so nothing may touch it after this call.
void closeConnection(Connection* connection) {
    g_io_stream_close(G_IO_STREAM(connection->stream.get()), nullptr, nullptr);
    delete connection;
}

void written(GObject* source, GAsyncResult* result, gpointer data) {
    g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, nullptr);
    closeConnection(static_cast<Connection*>(data));
}

void readSome(Connection* connection);

void didRead(GObject* source, GAsyncResult* result, gpointer data) {
    auto* connection = static_cast<Connection*>(data);
    const gssize count = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
    if (count <= 0) {
        closeConnection(connection);
        return;
    }
    connection->head.append(connection->buffer, static_cast<std::size_t>(count));
    // Searches the whole head again, since the four-byte end mark may be split between two reads.
    // Reading goes on while the head is at most 16384 bytes, so with a 4096-byte buffer it can
    // grow to 20480 before the 431 answer.
    const auto end = connection->head.find("\r\n\r\n");
    if (end == std::string::npos && connection->head.size() <= kMaxHead) {
        readSome(connection);
        return;
    }
    connection->reply = end == std::string::npos || end > kMaxHead
                            ? response(431, "Request Header Fields Too Large", "Request too large")
                            : connection->state->respondTo(connection->head.substr(0, end));
    // The reply goes out even when the listener stopped meanwhile: the browser that brought the
    // answer should see the page.
    g_output_stream_write_all_async(
        g_io_stream_get_output_stream(G_IO_STREAM(connection->stream.get())),
        connection->reply.data(), connection->reply.size(), G_PRIORITY_DEFAULT, nullptr, written,
        connection);
}

void readSome(Connection* connection) {
    g_input_stream_read_async(g_io_stream_get_input_stream(G_IO_STREAM(connection->stream.get())),
                              connection->buffer, sizeof connection->buffer, G_PRIORITY_DEFAULT,
                              connection->state->cancellable.get(), didRead, connection);
}

gboolean incoming(GSocketService*, GSocketConnection* stream, GObject*, gpointer data) {
    auto* state = static_cast<LoopbackRedirectListener::State*>(data);
    // The signal only lends the stream, so the connection takes its own reference to keep it open
    // after this handler returns.
    readSome(new Connection{state->shared_from_this(), GObjectPtr<GSocketConnection>::retain(stream),
                            {}, {}, {}});
    return TRUE;
}

} // namespace

std::unique_ptr<LoopbackRedirectListener> LoopbackRedirectListener::start(std::string path,
                                                                          Answer answer) {
    auto state = std::make_shared<State>();
    state->path = std::move(path);
    state->answer = std::move(answer);
    state->service = GObjectPtr<GSocketService>::adopt(g_socket_service_new());

    std::string failure;
    const auto port = listenOnLoopback(state->service.get(), failure);
    if (!port) {
        log(format("Could not listen for the sign-in redirect: %s", failure.c_str()));
        return nullptr;
    }
    // The service holds a raw pointer to the state; the state outlives it since it owns it.
    g_signal_connect(state->service.get(), "incoming", G_CALLBACK(incoming), state.get());
    g_socket_service_start(state->service.get());

    std::unique_ptr<LoopbackRedirectListener> listener(new LoopbackRedirectListener);
    // Must come before the state is moved into the listener, because it still reads the path
    // through `state`.
    listener->redirectURI_ = format("http://127.0.0.1:%u", *port) + state->path;
    listener->state_ = std::move(state);
    return listener;
}

LoopbackRedirectListener::~LoopbackRedirectListener() {
    if (state_)
        state_->stop();
}

// Splits at "&" and "=" before decoding, so escaped separators stay part of a value.
// "a=1&&b=x%26y&a=2&c=%zz" gives a="1" and b="x&y": the empty pair and the broken one are skipped,
// and emplace keeps the first "a". A pair without "=" gets an empty value, and "a=b=c" gives
// "b=c".
LoopbackRedirectListener::Query LoopbackRedirectListener::parseQuery(const std::string& query) {
    Query parameters;
    std::string_view rest = query;
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
        if (pair.empty() || !isWellEscaped(pair))
            continue;
        const auto equals = pair.find('=');
        const std::string name = decoded(pair.substr(0, equals));
        const std::string value =
            equals == std::string_view::npos ? std::string{} : decoded(pair.substr(equals + 1));
        parameters.emplace(name, value);
    }
    return parameters;
}

} // namespace Platform
