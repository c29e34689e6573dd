/*
 * Talks plain HTTP to the loopback media server and checks status lines, headers and bodies. The
 * fixture writes a few files and starts the server with a responder that looks them up and records
 * each path it is asked for. It then takes the port and the token out of the base URL. Tests send
 * raw requests, so they can also send malformed ones, and parsed() splits the answers. The
 * recorded paths show which requests the server turned away by itself.
 */
#include "LoopbackRoundTrip.hpp"
#include "Platform/LoopbackMediaServer.hpp"
#include "Platform/SchemeFile.hpp"
#include "PrivateFolders.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace {

using Platform::LoopbackMediaServer;
using Platform::SchemeResponse;

struct Reply {
    std::string statusLine;
    std::map<std::string, std::string> headers;
    std::string body;
};

Reply parsed(const std::string& text) {
    Reply reply;
    // Without a blank line the whole text counts as the head and the body stays empty; an empty
    // answer gives an empty status line.
    const auto headEnd = text.find("\r\n\r\n");
    const std::string head = text.substr(0, headEnd);
    reply.statusLine = head.substr(0, head.find("\r\n"));
    for (auto start = head.find("\r\n"); start != std::string::npos;) {
        start += 2;
        const auto end = head.find("\r\n", start);
        const std::string field = head.substr(start, end == std::string::npos ? end : end - start);
        const auto colon = field.find(": ");
        if (colon != std::string::npos)
            reply.headers[field.substr(0, colon)] = field.substr(colon + 2);
        // After the last field end is npos, which also ends the loop.
        start = end;
    }
    // The body is taken as it stands, so tests can compare it with Content-Length.
    if (headEnd != std::string::npos)
        reply.body = text.substr(headEnd + 4);
    return reply;
}

// A server over a folder with a short tone, a long clip (many of the pieces the server writes,
// more than a socket holds) and a page, answered as the app scheme would: whole, with their MIME
// types.
class LoopbackMediaServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each stream is a temporary, closed at the end of its statement, so the files are
        // complete before the server starts.
        std::ofstream(folder.path() / "tone one.wav") << tone;
        // Neighbouring letters lie 15 apart (7919 % 26), so the text runs a, p, e, t and repeats
        // after 26. A part that starts one byte off therefore differs from the right one.
        for (std::size_t i = 0; i < 6'000'000; ++i)
            clip += static_cast<char>('a' + (i * 7919) % 26);
        std::ofstream(folder.path() / "clip.webm") << clip;
        std::ofstream(folder.path() / "index.html") << "<p>page</p>";
        server = LoopbackMediaServer::start([this](const std::string& path) {
            asked.push_back(path);
            static const std::map<std::string, std::string> types = {
                {".wav", "audio/wav"}, {".webm", "video/webm"}, {".html", "text/html"}};
            // The leading slash has to go: joining a folder with an absolute path would drop the
            // folder.
            const auto file = Platform::openRegularFile(folder.path() / path.substr(1), {});
            const auto type = types.find(std::filesystem::path(path).extension().string());
            if (!file || type == types.end())
                return SchemeResponse{404, "text/plain", {}, Platform::Bytes()};
            return SchemeResponse{200, type->second, {}, *file};
        });
        ASSERT_TRUE(server);
        const std::string& base = server->baseURL();
        ASSERT_TRUE(base.starts_with("http://127.0.0.1:")) << base;
        const auto slash = base.find('/', 7);
        // The prefix checked above is 17 characters long, so the port runs from there to the
        // slash: with the slash at 22 it has five digits. The rest, without a slash at its end, is
        // the token.
        port = std::stoi(base.substr(17, slash - 17));
        token = base.substr(slash + 1);
    }

    Reply get(const std::string& target, const std::string& fields = "",
              const std::string& method = "GET") {
        // Each entry in fields must bring its own line end, as the line added after them is the
        // blank one that closes the head.
        return parsed(loopbackRoundTrip(port, method + " " + target + " HTTP/1.1\r\nHost: x\r\n" +
                                                  fields + "\r\n"));
    }

    TemporaryFolder folder;
    const std::string tone = "RIFF0123456789";
    std::string clip;
    std::vector<std::string> asked;
    // Declared after the folder and the list of paths, which the responder uses through this, so
    // the server is destroyed before them.
    std::unique_ptr<LoopbackMediaServer> server;
    int port = 0;
    std::string token;
};

// Seven paths reach the responder: five for the tone (one whole, three ranges, one HEAD), the page
// and the missing file. The POST and the four requests without the right token are answered before
// it is asked.
TEST_F(LoopbackMediaServerTest, AnswersTheAppsMediaWithByteRangesBehindTheToken) {
    EXPECT_GE(token.size(), 40u);
    const std::string media = "/" + token + "/";
    struct Case {
        std::string target;
        std::string fields;
        std::string method;
        std::string statusLine;
        std::string body;
        std::string contentRange;
    };
    // The tone has 14 bytes. Bytes 4-7 are "0123", the four after "RIFF"; -3 means the last three,
    // from 14 - 3 = 11 to 13; and 14- begins just past the end, so it cannot be satisfied and only
    // the total is given.
    const std::vector<Case> cases = {
        {media + "tone%20one.wav", "", "GET", "HTTP/1.1 200 OK", tone, ""},
        {media + "tone%20one.wav?t=1", "Range: bytes=4-7\r\n", "GET",
         "HTTP/1.1 206 Partial Content", "0123", "bytes 4-7/14"},
        {media + "tone%20one.wav", "range: bytes=-3\r\n", "GET", "HTTP/1.1 206 Partial Content",
         "789", "bytes 11-13/14"},
        {media + "tone%20one.wav", "Range: bytes=14-\r\n", "GET",
         "HTTP/1.1 416 Range Not Satisfiable", "", "bytes */14"},
        {media + "tone%20one.wav", "", "HEAD", "HTTP/1.1 200 OK", "", ""},
        {media + "tone%20one.wav", "", "POST", "HTTP/1.1 405 Method Not Allowed", "", ""},
        // Without this run's token nothing is answered, whatever the rest.
        {"/tone%20one.wav", "", "GET", "HTTP/1.1 404 Not Found", "", ""},
        {"/" + token + "tone%20one.wav", "", "GET", "HTTP/1.1 404 Not Found", "", ""},
        {"/" + std::string(token.size(), 'A') + "/tone%20one.wav", "", "GET",
         "HTTP/1.1 404 Not Found", "", ""},
        {"/" + token.substr(0, token.size() - 1) + "/tone%20one.wav", "", "GET",
         "HTTP/1.1 404 Not Found", "", ""},
        // Only audio and video go out, even where the app scheme has a file.
        {media + "index.html", "", "GET", "HTTP/1.1 404 Not Found", "", ""},
        {media + "missing.wav", "", "GET", "HTTP/1.1 404 Not Found", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target + " " + c.fields);
        // Not const, because operator[] on the map adds a missing header as an empty string; an
        // expected "" thus also stands for a header that was not sent.
        Reply reply = get(c.target, c.fields, c.method);
        EXPECT_EQ(reply.statusLine, c.statusLine);
        EXPECT_EQ(reply.body, c.body);
        EXPECT_EQ(reply.headers["Connection"], "close");
        // Here 416 counts as found: the file exists, and its answer carries the type and the range
        // header like a success.
        const bool found = c.statusLine.find(" 404 ") == std::string::npos &&
                           c.statusLine.find(" 405 ") == std::string::npos;
        EXPECT_EQ(reply.headers["Content-Range"], c.contentRange);
        if (found) {
            EXPECT_EQ(reply.headers["Content-Type"], "audio/wav");
            EXPECT_EQ(reply.headers["Accept-Ranges"], "bytes");
            // HEAD announces the length GET would send.
            EXPECT_EQ(reply.headers["Content-Length"],
                      std::to_string(c.method == "HEAD" ? tone.size() : c.body.size()));
        } else {
            EXPECT_EQ(reply.headers["Content-Length"], "0");
        }
    }
    // The responder saw decoded paths of requests with the token only.
    EXPECT_EQ(asked, (std::vector<std::string>{"/tone one.wav", "/tone one.wav", "/tone one.wav",
                                               "/tone one.wav", "/tone one.wav", "/index.html",
                                               "/missing.wav"}));
}

TEST_F(LoopbackMediaServerTest, StreamsLongFilesAndOutlivesPlayersThatHangUp) {
    const std::string target = "/" + token + "/clip.webm";
    Reply whole = get(target);
    EXPECT_EQ(whole.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(whole.headers["Content-Type"], "video/webm");
    EXPECT_EQ(whole.body, clip);

    // A seek: the part from the middle on, the player leaving after the first bytes.
    const std::string seek = "GET " + target + " HTTP/1.1\r\nRange: bytes=3000000-\r\n\r\n";
    const std::string cut = loopbackRoundTrip(port, seek, 1000);
    EXPECT_EQ(parsed(cut).statusLine, "HTTP/1.1 206 Partial Content");
    // The same request again, now read to the end: the connection dropped before must not have
    // stopped the server or spoiled this answer.
    Reply rest = parsed(loopbackRoundTrip(port, seek));
    // An open range ends at the last byte, 5999999, one less than the total, which makes 3000000
    // bytes.
    EXPECT_EQ(rest.headers["Content-Range"], "bytes 3000000-5999999/6000000");
    EXPECT_EQ(rest.body, clip.substr(3000000));

    // Heads that are no request, or too long to be a player's, get an error.
    EXPECT_EQ(parsed(loopbackRoundTrip(port, "nonsense\r\n\r\n")).statusLine,
              "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(parsed(loopbackRoundTrip(port, "GET " + target + " HTTP/1.1\r\nX-Pad: " +
                                                 std::string(20000, 'a') + "\r\n\r\n"))
                  .statusLine,
              "HTTP/1.1 431 Request Header Fields Too Large");

    // Once the server is gone nothing answers on its port.
    server.reset();
    EXPECT_EQ(loopbackRoundTrip(port, seek), "");
}

} // namespace
