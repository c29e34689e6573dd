/*
 * Checks the parser of HTTP request heads: one well-formed head is taken apart field by field, and
 * a list of malformed ones must each give no result.
 */
#include "Platform/HttpRequestHead.hpp"

#include <gtest/gtest.h>

namespace {

using Platform::HttpRequestHead;
using Platform::parseRequestHead;

TEST(HttpRequestHeadTest, ReadsTheRequestLineAndFields) {
    // The head is passed without its closing line break; one that ends in CR LF is among the
    // refused heads below.
    const auto head = parseRequestHead("GET /t/a%20b.wav?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                       "range:\t bytes=0-9 \r\nEmpty:\r\nRange: bytes=5-");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->method, "GET");
    EXPECT_EQ(head->target, "/t/a%20b.wav?x=1");
    // Fields keep their order, spelling and repeats; only spaces and tabs around the values are
    // trimmed.
    EXPECT_EQ(head->fields, (Platform::HTTPHeaders{{"Host", "127.0.0.1"},
                                                   {"range", "bytes=0-9"},
                                                   {"Empty", ""},
                                                   {"Range", "bytes=5-"}}));
    // The last of a name counts, whatever its case.
    EXPECT_EQ(head->field("RANGE"), "bytes=5-");
    EXPECT_EQ(head->field("Accept"), std::nullopt);
    EXPECT_TRUE(parseRequestHead("HEAD / HTTP/1.0"));
}

// Heads that another reader could split otherwise (a proxy, the client's own idea of where a
// field ends) are refused, not guessed at.
TEST(HttpRequestHeadTest, RefusesHeadsThatCouldBeReadOtherwise) {
    using namespace std::string_view_literals;
    // Heads containing a NUL need the sv suffix. Without it the view would stop at the NUL, and
    // "X: a\0b" would shrink to the valid field "X: a", which the parser accepts.
    const std::string_view refused[] = {
        "",
        "GET",
        "GET /",
        "GET  / HTTP/1.1",
        " / HTTP/1.1",
        "GET / ",
        "GET /a b HTTP/1.1",
        "GET /a\tb HTTP/1.1",
        "GET /a\nb HTTP/1.1",
        "GET /a\rb HTTP/1.1",
        "GET /a\0b HTTP/1.1"sv,
        "GET / HTTP/1.1\r\n",
        "GET / HTTP/1.1\r\nNo colon",
        "GET / HTTP/1.1\r\n: no name",
        "GET / HTTP/1.1\r\nRange : bytes=0-1",
        "GET / HTTP/1.1\r\n folded: line",
        "GET / HTTP/1.1\r\nRange: bytes=0-1\nX-Smuggled: 1",
        "GET / HTTP/1.1\r\nRange: bytes=0-1\rX: 1",
        "GET / HTTP/1.1\r\nX: a\0b"sv,
        "GET / HTTP/1.1\r\nX: \x7f",
    };
    for (const auto head : refused)
        EXPECT_FALSE(parseRequestHead(head)) << head;
}

} // namespace
