/*
 * Starts the listener on a real port and talks raw HTTP to it, then compares the status line, the
 * reply body and the query its handler was given. The port comes out of the redirect URI once the
 * path is cut off. The handlers write into locals captured by reference, which are declared before
 * the listener and so outlive it. The last test calls the query parser directly, without a
 * listener.
 */
#include "LoopbackRoundTrip.hpp"
#include "Platform/LoopbackRedirectListener.hpp"

#include <gtest/gtest.h>

namespace {

using Platform::LoopbackRedirectListener;

int portOf(const std::string& uri) {
    const auto colon = uri.rfind(':');
    return std::stoi(uri.substr(colon + 1));
}

// With no line end in the reply, find gives npos and the whole reply comes back.
std::string statusLine(const std::string& reply) {
    return reply.substr(0, reply.find("\r\n"));
}

TEST(LoopbackRedirectListenerTest, TheFirstRequestOfThePathIsTheOneAnswer) {
    std::vector<LoopbackRedirectListener::Query> answers;
    auto listener = LoopbackRedirectListener::start("/done", [&](const auto& query) {
        answers.push_back(query);
        return std::string("Signed in <you>");
    });
    ASSERT_TRUE(listener);
    ASSERT_TRUE(listener->redirectURI().starts_with("http://127.0.0.1:"));
    ASSERT_TRUE(listener->redirectURI().ends_with("/done"));
    // The 5 is the length of "/done".
    const int port = portOf(listener->redirectURI().substr(0, listener->redirectURI().size() - 5));

    // Requests that are not the redirect leave the listener waiting.
    EXPECT_EQ(statusLine(loopbackRoundTrip(port, "GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n")),
              "HTTP/1.1 404 Not Found");
    // Right path, wrong method: the code it carries must not reach the handler.
    EXPECT_EQ(statusLine(loopbackRoundTrip(port, "POST /done?code=1 HTTP/1.1\r\n\r\n")),
              "HTTP/1.1 405 Method Not Allowed");
    EXPECT_EQ(statusLine(loopbackRoundTrip(port, "nonsense\r\n\r\n")), "HTTP/1.1 400 Bad Request");
    EXPECT_TRUE(answers.empty());

    const auto reply =
        loopbackRoundTrip(port, "GET /done?code=4%2F0a+b&state=xyz&state=forged HTTP/1.1\r\n\r\n");
    EXPECT_EQ(statusLine(reply), "HTTP/1.1 200 OK");
    // The answer's text reaches the browser as text, not markup.
    EXPECT_NE(reply.find("Signed in &lt;you&gt;"), std::string::npos) << reply;
    ASSERT_EQ(answers.size(), 1u);
    // %2F decodes to a slash and + to a space, and the second state is dropped because the first
    // value of a name wins.
    EXPECT_EQ(answers[0], (LoopbackRedirectListener::Query{{"code", "4/0a b"}, {"state", "xyz"}}));

    // Nothing more is taken once the answer came.
    EXPECT_EQ(loopbackRoundTrip(port, "GET /done?code=2 HTTP/1.1\r\n\r\n"), "");
    EXPECT_EQ(answers.size(), 1u);
}

TEST(LoopbackRedirectListenerTest, DroppedListenerStopsWithoutAnswering) {
    bool answered = false;
    auto listener = LoopbackRedirectListener::start("/", [&](const auto&) {
        answered = true;
        return std::string();
    });
    ASSERT_TRUE(listener);
    const int port = portOf(listener->redirectURI().substr(0, listener->redirectURI().size() - 1));
    // The port was read beforehand, as the URI goes away with the listener.
    listener.reset();
    EXPECT_EQ(loopbackRoundTrip(port, "GET /?code=1 HTTP/1.1\r\n\r\n"), "");
    EXPECT_FALSE(answered);
}

TEST(LoopbackRedirectListenerTest, OversizedRequestHeadsAreRefused) {
    bool answered = false;
    auto listener = LoopbackRedirectListener::start("/", [&](const auto&) {
        answered = true;
        return std::string();
    });
    ASSERT_TRUE(listener);
    const int port = portOf(listener->redirectURI().substr(0, listener->redirectURI().size() - 1));
    // Apart from its padding this is a request the listener would answer, so the refusal comes
    // from the size.
    const auto reply = loopbackRoundTrip(
        port, "GET /?code=1 HTTP/1.1\r\nX-Pad: " + std::string(20000, 'a') + "\r\n\r\n");
    EXPECT_EQ(statusLine(reply), "HTTP/1.1 431 Request Header Fields Too Large");
    EXPECT_FALSE(answered);
}

TEST(LoopbackRedirectListenerTest, QueryParameters) {
    using Query = LoopbackRedirectListener::Query;
    // Pairs are split before they are decoded, so a%26b stays one value, "a&b". An empty pair
    // between two & is skipped, and a name without = gets an empty value.
    const std::pair<const char*, Query> cases[] = {
        {"", {}},
        {"a=1&b=x%20y", {{"a", "1"}, {"b", "x y"}}},
        {"a=1+2&&flag", {{"a", "1 2"}, {"flag", ""}}},
        {"a=first&a=second", {{"a", "first"}}},
        // Broken escapes and escaped NULs leave their pair out, not the others.
        {"bad=%zz&nul=%00&ok=%C3%A9", {{"ok", "é"}}},
        {"e%3Dq=a%26b", {{"e=q", "a&b"}}},
    };
    for (const auto& [query, expected] : cases)
        EXPECT_EQ(LoopbackRedirectListener::parseQuery(query), expected) << query;
}

} // namespace
