/*
 * Sends real HTTP and HTTPS requests through the shared engine to local test servers and checks
 * what comes back: status, body, progress figures and kind of failure. Most tests build a request
 * with get(), adjust it and pass it to run(), which turns the main loop until completion and
 * returns an Outcome. The plain HTTP tests share one server for the suite, while the TLS tests
 * start their own servers with certificates from a generated PKI. Requests that fail still
 * complete, so failures are read from the result in the same way as successes.
 */
#include "HttpTestServer.hpp"
#include "Platform/HttpBodies.hpp"
#include "Platform/HttpEngine.hpp"
#include "Platform/MainLoop.hpp"
#include "PrivateFolders.hpp"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/sha.h>

using namespace Platform;

namespace {

// Upper bound for one request. A run ends as soon as its request completes, so only one that hangs
// costs the full minute.
constexpr std::chrono::seconds patience{60};

// What one request produced. The body is filled in after completion, and only from the sink that
// run() supplies; with a sink of the caller's own it stays empty.
struct Outcome {
    HttpResult result;
    std::string body;
    std::vector<HttpProgress> progress;
    bool progressAfterCompletion = false;
    // With exceptions turned off, a body that is not JSON gives a discarded value instead of
    // throwing.
    nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

HttpRequest get(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    return request;
}

// Runs the request to completion on the main loop; `whileRunning` runs once it has started.
Outcome run(HttpRequest request, std::uint64_t limit = 1 << 20,
            const std::function<void(HttpEngine::TransferId)>& whileRunning = {}) {
    // Held jointly with the sink, because the request and its sink are moved into the engine while
    // the bytes are still needed here afterwards.
    auto bytes = std::make_shared<Bytes>();
    if (!request.sink)
        request.sink = std::make_unique<MemoryBodySink>(limit, bytes);
    // The callbacks own these jointly. If the wait below runs out, run() returns while the
    // transfer may still be going, and a late callback then writes to live memory instead of a
    // dead stack frame.
    auto outcome = std::make_shared<Outcome>();
    auto done = std::make_shared<bool>(false);
    request.onProgress = [outcome, done](const HttpProgress& progress) {
        // Once set, the flag stays set: a single progress call after completion is enough to be
        // noticed.
        outcome->progressAfterCompletion |= *done;
        outcome->progress.push_back(progress);
    };
    request.onComplete = [outcome, done](HttpResult result) {
        EXPECT_TRUE(MainLoop::isMainThread());
        outcome->result = std::move(result);
        *done = true;
    };
    // The request is moved away here, so its sink and callbacks must be in place before this call.
    const auto id = HttpEngine::shared().start(std::move(request));
    if (whileRunning)
        whileRunning(id);
    EXPECT_TRUE(MainLoop::runUntil([&] { return *done; }, patience));
    outcome->body.assign(bytes->begin(), bytes->end());
    return *outcome;
}

std::string sha256Hex(std::span<const std::uint8_t> bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(bytes.data(), bytes.size(), digest);
    char text[2 * SHA256_DIGEST_LENGTH + 1];
    // Each step writes two digits and a terminator at offset 2 * i, and the next step overwrites
    // that terminator. The last one lands at offset 64, the final byte of the 65-byte buffer.
    for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i)
        snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}

// Gives the values of one header in the order the server echoed them, repeats included, ignoring
// ASCII case in the name. The echo must hold a "headers" list of name and value pairs: it is
// const, so a missing key is not created on access.
std::vector<std::string> headerValues(const nlohmann::json& echo, const std::string& name) {
    std::vector<std::string> values;
    for (const auto& pair : echo["headers"])
        if (g_ascii_strcasecmp(pair[0].get<std::string>().c_str(), name.c_str()) == 0)
            values.push_back(pair[1]);
    return values;
}

class HttpEngineTest : public ::testing::Test {
protected:
    // One server for all tests of the suite, so its URLs stay valid from one test to the next.
    static void SetUpTestSuite() { server = new HttpTestServer; }
    static void TearDownTestSuite() { delete server; }
    static HttpTestServer* server;
};
HttpTestServer* HttpEngineTest::server = nullptr;

TEST_F(HttpEngineTest, AnswersStatusHeadersAndBodyOfTheFinalResponse) {
    struct Case {
        std::string path;
        bool follow;
        long status;
        std::string finalPath;
        std::string body;
    };
    const std::string target = server->url("/status/201");
    // A 404 still counts as ok(), since failure describes a transfer that broke, not the status.
    // With following turned off, the 302 itself is the final response, with its own URL and body.
    const std::vector<Case> cases{
        {"/status/404", true, 404, "/status/404", "status 404"},
        {"/redirect?to=" + target, true, 201, "/status/201", "status 201"},
        {"/redirect?code=307&to=" + target, true, 201, "/status/201", "status 201"},
        {"/redirect?to=" + target, false, 302, "/redirect?to=" + target, "moved"},
    };
    for (const auto& c : cases) {
        auto request = get(server->url(c.path));
        request.followRedirects = c.follow;
        const auto outcome = run(std::move(request));
        ASSERT_TRUE(outcome.result.ok()) << c.path << ": " << outcome.result.errorText;
        ASSERT_TRUE(outcome.result.response);
        EXPECT_EQ(outcome.result.response->status, c.status) << c.path;
        EXPECT_EQ(outcome.result.response->url, server->url(c.finalPath)) << c.path;
        EXPECT_EQ(outcome.result.response->header("content-type"), "text/plain") << c.path;
        EXPECT_EQ(outcome.body, c.body) << c.path;
    }
}

TEST_F(HttpEngineTest, RedirectsGoNowhereButHttpAndDropCredentialsAcrossHosts) {
    // The target of a redirect is held to the same rule as a first URL: other schemes end in
    // UnsupportedURL, and the body of the redirect itself is not handed over.
    for (const std::string to : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://x/"}) {
        const auto outcome = run(get(server->url("/redirect?to=" + to)));
        EXPECT_EQ(outcome.result.failure, HttpFailure::UnsupportedURL) << to;
        EXPECT_EQ(outcome.body, "") << to;
    }
    const auto sameHost = server->url("/echo");
    const auto otherHost = server->otherHostURL("/echo");
    // Both redirects lead to an echo of the received headers. X-Kept has to arrive in both cases,
    // which shows that only the credentials are dropped, not all custom headers.
    for (const auto& [to, keeps] : {std::pair{sameHost, true}, std::pair{otherHost, false}}) {
        auto request = get(server->url("/redirect?to=" + to));
        request.headers = {
            {"Authorization", "Bearer hidden"}, {"Cookie", "session=hidden"}, {"X-Kept", "yes"}};
        const auto outcome = run(std::move(request));
        ASSERT_TRUE(outcome.result.ok()) << outcome.result.errorText;
        const auto echo = outcome.json();
        EXPECT_EQ(headerValues(echo, "Authorization").size(), keeps ? 1u : 0u) << to;
        EXPECT_EQ(headerValues(echo, "Cookie").size(), keeps ? 1u : 0u) << to;
        EXPECT_EQ(headerValues(echo, "X-Kept"), std::vector<std::string>{"yes"}) << to;
    }
}

TEST_F(HttpEngineTest, RefusesHeadersThatWouldBreakTheRequest) {
    // The strings with a NUL are built with an explicit length; converted from a plain literal
    // they would end at the NUL and lose the very byte under test.
    const std::vector<std::pair<std::string, std::string>> bad{
        {"X-Test", "a\r\nInjected: yes"},   {"X-Test", "a\nb"}, {std::string("X\0T", 3), "v"},
        {"X-Test\r\nInjected", "v"},        {"", "v"},          {"X Test", "v"},
        {"X-Test", std::string("a\0b", 3)},
    };
    for (const auto& [name, value] : bad) {
        auto request = get(server->url("/echo"));
        request.headers = {{name, value}};
        const auto outcome = run(std::move(request));
        EXPECT_EQ(outcome.result.failure, HttpFailure::Other);
        // The error has to say that a header was at fault without repeating the rejected value.
        EXPECT_NE(outcome.result.errorText.find("header"), std::string::npos);
        EXPECT_EQ(outcome.result.errorText.find("Injected: yes"), std::string::npos);
        EXPECT_EQ(outcome.body, "");
    }
    // Empty values and repeated names go out as given.
    auto request = get(server->url("/echo"));
    request.headers = {{"X-Empty", ""}, {"X-Twice", "1"}, {"X-Twice", "2"}};
    const auto echo = run(std::move(request)).json();
    EXPECT_EQ(headerValues(echo, "X-Empty"), std::vector<std::string>{""});
    EXPECT_EQ(headerValues(echo, "X-Twice"), (std::vector<std::string>{"1", "2"}));
}

TEST_F(HttpEngineTest, CountsDecompressedBytesAgainstTheMemoryBound) {
    // 64 MiB of zeros compress to about 64 KiB: the bound must see the 64 MiB.
    const auto bomb = run(get(server->url("/gzip?size=67108864")), 1 << 20);
    EXPECT_EQ(bomb.result.failure, HttpFailure::TooLarge);
    EXPECT_EQ(bomb.result.errorText, MemoryBodySink::tooLargeText(1 << 20));
    // Part of the body may have been stored before the bound was hit, but no more than 1 MiB of
    // it.
    EXPECT_LE(bomb.body.size(), 1u << 20);

    const auto small = run(get(server->url("/gzip?size=1000")), 1 << 20);
    ASSERT_TRUE(small.result.ok()) << small.result.errorText;
    EXPECT_EQ(small.body, std::string(1000, '\0'));
    // The bound is inclusive: 4096 bytes pass under a limit of 4096, and 4097 fail.
    const auto exact = run(get(server->url("/bytes?size=4096&chunked=1")), 4096);
    EXPECT_TRUE(exact.result.ok()) << exact.result.errorText;
    const auto over = run(get(server->url("/bytes?size=4097&chunked=1")), 4096);
    EXPECT_EQ(over.result.failure, HttpFailure::TooLarge);
}

TEST_F(HttpEngineTest, StreamsFileAndMultipartBodiesAndReportsProgress) {
    TemporaryFolder folder;
    const auto path = folder.path() / "upload.bin";
    // The extra 17 bytes keep the length, 3145745, from being a multiple of any usual buffer size,
    // so the last read is a short one.
    Bytes content(3 * 1024 * 1024 + 17);
    // i * 7 alone would repeat every 256 bytes; i / 1000 shifts the pattern as it goes. Byte 1000
    // is 7001 mod 256 = 89, where the plain pattern gives 88. Blocks sent twice or out of order
    // therefore change the digest.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<std::uint8_t>(i * 7 + i / 1000);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything opens it for reading.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()),
               static_cast<std::streamsize>(content.size()));
    // Opens the file anew for each body, so every upload has a descriptor of its own that starts
    // at offset zero.
    const auto open = [&] { return FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); };

    for (const std::string method : {"POST", "PUT", "PATCH"}) {
        HttpRequest request = get(server->url("/upload"));
        request.method = method;
        request.body = std::make_unique<FileBodySource>(open(), content.size());
        const auto outcome = run(std::move(request));
        ASSERT_TRUE(outcome.result.ok()) << outcome.result.errorText;
        EXPECT_EQ(outcome.json()["length"], content.size()) << method;
        EXPECT_EQ(outcome.json()["sha256"], sha256Hex(content)) << method;
        ASSERT_FALSE(outcome.progress.empty());
        // The last figure must account for the whole body, even if earlier ones were skipped.
        EXPECT_EQ(outcome.progress.back().sent, static_cast<std::int64_t>(content.size()));
        EXPECT_EQ(outcome.progress.back().sendTotal, static_cast<std::int64_t>(content.size()));
        EXPECT_FALSE(outcome.progressAfterCompletion);
    }

    auto multipart = std::make_unique<MultipartBodySource>("test-boundary");
    const std::string value = "plain value";
    // The quotes and line breaks try to end the name early and start another header. They must
    // arrive percent-encoded (a quote as %22, CR LF as %0D%0A), which keeps the name within one
    // quoted string.
    multipart->addField("field \"one\"\r\nX-Injected: 1",
                        {reinterpret_cast<const std::uint8_t*>(value.data()), value.size()});
    multipart->addFile("file", "a\"b\r\n.bin", "application/octet-stream", open(), content.size());
    // Read before the source is moved into the request; the server must then receive exactly this
    // many bytes, boundaries and part heads included.
    const auto announced = multipart->size();
    HttpRequest request = get(server->url("/upload"));
    request.method = "POST";
    request.headers = {{"Content-Type", multipart->contentType()}};
    request.body = std::move(multipart);
    const auto outcome = run(std::move(request));
    ASSERT_TRUE(outcome.result.ok()) << outcome.result.errorText;
    const auto answer = outcome.json();
    EXPECT_EQ(answer["length"], announced);
    ASSERT_EQ(answer["parts"].size(), 2u);
    EXPECT_EQ(answer["parts"][0]["head"],
              "Content-Disposition: form-data; name=\"field %22one%22%0D%0AX-Injected: 1\"");
    EXPECT_EQ(answer["parts"][0]["text"], value);
    EXPECT_EQ(answer["parts"][1]["head"],
              "Content-Disposition: form-data; name=\"file\"; filename=\"a%22b%0D%0A.bin\"\r\n"
              "Content-Type: application/octet-stream");
    EXPECT_EQ(answer["parts"][1]["sha256"], sha256Hex(content));
}

TEST_F(HttpEngineTest, DownloadsReportProgressAndHeadRequestsHaveNoBody) {
    // Taken before the request starts, so the measured time covers the whole transfer and the
    // limit on figures below errs on the generous side. A run of 120 ms allows 2 + 120 / 50 = 4
    // figures.
    const auto started = std::chrono::steady_clock::now();
    const auto outcome = run(get(server->url("/bytes?size=2000000")), 4 << 20);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(outcome.result.ok()) << outcome.result.errorText;
    // Figures come at most every 50 ms, and once more at the end, however fast bytes arrive.
    EXPECT_LE(outcome.progress.size(), 2 + static_cast<std::size_t>(took / std::chrono::milliseconds(50)));
    EXPECT_EQ(outcome.body.size(), 2000000u);
    EXPECT_EQ(outcome.result.response->expectedLength, 2000000);
    ASSERT_FALSE(outcome.progress.empty());
    EXPECT_EQ(outcome.progress.back().received, 2000000);
    EXPECT_EQ(outcome.progress.back().receiveTotal, 2000000);

    // The answer to a HEAD request announces a length that never follows. The engine must complete
    // with an empty body instead of waiting for 5000 bytes or reporting a short transfer.
    auto head = get(server->url("/bytes?size=5000"));
    head.method = "HEAD";
    const auto headOutcome = run(std::move(head));
    ASSERT_TRUE(headOutcome.result.ok()) << headOutcome.result.errorText;
    EXPECT_EQ(headOutcome.body, "");
    EXPECT_EQ(headOutcome.result.response->status, 200);
    EXPECT_EQ(headOutcome.result.response->header("Content-Length"), "5000");
}

TEST_F(HttpEngineTest, AbortsTimesOutAndNamesNetworkFailures) {
    // Cancelling goes through the main loop 200 ms later, when the request is under way. A
    // cancelled request still calls onComplete, or run() would wait until its patience ran out.
    const auto aborted =
        run(get(server->url("/slow?delay=20")), 1 << 20, [](HttpEngine::TransferId id) {
            MainLoop::postDelayed(std::chrono::milliseconds(200),
                                  [id] { HttpEngine::shared().cancel(id); });
        });
    EXPECT_EQ(aborted.result.failure, HttpFailure::Aborted);

    auto slow = get(server->url("/slow?delay=20"));
    // The server stays silent for longer than this, so the idle limit ends the request.
    slow.idleTimeout = std::chrono::seconds(1);
    EXPECT_EQ(run(std::move(slow)).result.failure, HttpFailure::TimedOut);

    // The .invalid domain is reserved and never resolves, so the result does not depend on the
    // network the test runs in.
    EXPECT_EQ(run(get("http://no-such-host.invalid/")).result.failure, HttpFailure::HostNotFound);
    // A port nothing listens on: the server's own port once it has been released is not sure
    // to stay free, so port 9 (discard), which nothing here serves.
    EXPECT_EQ(run(get("http://127.0.0.1:9/")).result.failure, HttpFailure::CouldNotConnect);
    EXPECT_EQ(run(get("file:///etc/hostname")).result.failure, HttpFailure::UnsupportedURL);
    EXPECT_EQ(run(get("not a url")).result.failure, HttpFailure::UnsupportedURL);
}

TEST_F(HttpEngineTest, KeepsCookiesInTheFileTheRequestNames) {
    TemporaryFolder folder;
    const auto jar = (folder.path() / "cookies").string();
    auto set = get(server->url("/cookie/set?v=kept"));
    set.cookieFile = jar;
    ASSERT_TRUE(run(std::move(set)).result.ok());
    // On disk by the time the answer is heard: the app may quit right after it.
    std::string saved;
    // With NUL as the delimiter, getline reads the whole text file at once instead of its first
    // line.
    std::getline(std::ifstream(jar), saved, '\0');
    EXPECT_NE(saved.find("kept"), std::string::npos);
    auto again = get(server->url("/cookie/get"));
    again.cookieFile = jar;
    EXPECT_EQ(run(std::move(again)).body, "c=kept");
    // The engine is shared by all requests, so this shows that cookies stay with the file and do
    // not leak into a request that names none.
    EXPECT_EQ(run(get(server->url("/cookie/get"))).body, "") << "no jar, no cookies";
}

// TLS against servers whose CA the test made; the engine trusts it through SSL_CERT_FILE.
class HttpEngineTlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new TemporaryFolder;
        pki = new TestPki(folder->path());
        ASSERT_TRUE(pki->ok());
        // Set before the first request of the suite, and unset afterwards so that later suites do
        // not inherit the test CA.
        setenv("SSL_CERT_FILE", pki->file("ca.pem").c_str(), 1);
    }
    static void TearDownTestSuite() {
        unsetenv("SSL_CERT_FILE");
        // The PKI goes first, as its files lie in the folder.
        delete pki;
        delete folder;
    }
    // Without a client CA the last path is left empty, and the server then asks for no
    // certificate.
    static HttpTestServer::Tls serverFiles(const std::string& name,
                                               const std::string& clientCA = "") {
        return {pki->file(name + ".pem"), pki->file(name + ".key"),
                clientCA.empty() ? std::filesystem::path() : pki->file(clientCA)};
    }
    // A file that cannot be opened gives empty bytes, not an error.
    static Bytes readFile(const std::string& name) {
        std::ifstream in(pki->file(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static TemporaryFolder* folder;
    static TestPki* pki;
};
TemporaryFolder* HttpEngineTlsTest::folder = nullptr;
TestPki* HttpEngineTlsTest::pki = nullptr;

TEST_F(HttpEngineTlsTest, TrustModesJudgeTheServerChainAndName) {
    HttpTestServer good(serverFiles("server"));
    HttpTestServer wrongName(serverFiles("otherhost"));
    HttpTestServer expired(serverFiles("expired"));
    using Mode = HttpTrust::Mode;
    struct Case {
        std::string what;
        // A reference, so the servers must be declared before the table and outlive it.
        HttpTestServer& server;
        HttpTrust trust;
        bool passes;
    };
    // One matching pin is enough, as the leaf case shows with an unrelated CA listed first. A pin
    // does not replace the checks of name and expiry, and an empty pin list refuses every server
    // instead of falling back to system trust.
    const std::vector<Case> cases{
        {"system, good", good, {Mode::System, {}}, true},
        {"system, wrong name", wrongName, {Mode::System, {}}, false},
        {"system, expired", expired, {Mode::System, {}}, false},
        {"accept any, wrong name", wrongName, {Mode::AcceptAny, {}}, true},
        {"accept any, expired", expired, {Mode::AcceptAny, {}}, true},
        {"pinned CA", good, {Mode::Pinned, {readFile("ca.der")}}, true},
        {"pinned leaf",
         good,
         {Mode::Pinned, {readFile("otherca.der"), readFile("server.der")}},
         true},
        {"wrong pin", good, {Mode::Pinned, {readFile("otherca.der")}}, false},
        {"no pins", good, {Mode::Pinned, {}}, false},
        {"right pin, wrong name", wrongName, {Mode::Pinned, {readFile("ca.der")}}, false},
        {"right pin, expired", expired, {Mode::Pinned, {readFile("ca.der")}}, false},
    };
    for (const auto& c : cases) {
        auto request = get(c.server.url("/status/200"));
        request.trust = c.trust;
        const auto outcome = run(std::move(request));
        if (c.passes) {
            EXPECT_TRUE(outcome.result.ok()) << c.what << ": " << outcome.result.errorText;
            EXPECT_EQ(outcome.body, "status 200") << c.what;
        } else {
            // The connection is given up during the TLS handshake, so no part of the response may
            // reach the body.
            EXPECT_EQ(outcome.result.failure, HttpFailure::Tls) << c.what;
            EXPECT_EQ(outcome.body, "") << c.what;
        }
    }
}

TEST_F(HttpEngineTlsTest, PresentsTheClientCertificateWhenTheServerAsksForOne) {
    HttpTestServer server(serverFiles("server", "ca.pem"));
    struct Case {
        std::string what;
        std::optional<HttpClientCertificate> certificate;
        bool passes;
    };
    // The wrong pass phrase leaves the engine without a usable certificate, and the request must
    // fail. Only success or failure is compared here, not the kind of failure.
    const std::vector<Case> cases{
        {"none", std::nullopt, false},
        {"signed by the CA", HttpClientCertificate{readFile("client.p12"), "secret"}, true},
        {"signed by another CA", HttpClientCertificate{readFile("stranger.p12"), "secret"}, false},
        {"wrong pass phrase", HttpClientCertificate{readFile("client.p12"), "wrong"}, false},
    };
    for (const auto& c : cases) {
        auto request = get(server.url("/status/200"));
        request.clientCertificate = c.certificate;
        const auto outcome = run(std::move(request));
        EXPECT_EQ(outcome.result.ok(), c.passes) << c.what << ": " << outcome.result.errorText;
        EXPECT_EQ(outcome.body, c.passes ? "status 200" : "") << c.what;
    }
}

} // namespace
