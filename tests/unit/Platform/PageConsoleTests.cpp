/*
 * Feeds pageConsoleLine messages made of a level, a colon and text, and compares the log line it
 * gives. The first colon ends the level, so "warn:a: b" keeps "a: b", while an unlisted or
 * upper-case level gives nullopt.
 */
#include "Platform/PageConsole.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PageConsoleTest, MessagesBecomeLinesWithTheirLevel) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"log:hello", "Page console LOG: hello"},
        {"warn:a: b", "Page console WARN: a: b"},
        {"error:", "Page console ERROR: "},
        {"info:x", "Page console INFO: x"},
        {"debug:y", "Page console DEBUG: y"},
        {"trace:z", std::nullopt},
        {"WARN:z", std::nullopt},
        {"no level", std::nullopt},
    };
    for (const auto& [message, line] : cases)
        EXPECT_EQ(Platform::pageConsoleLine(message), line) << message;
}

} // namespace
