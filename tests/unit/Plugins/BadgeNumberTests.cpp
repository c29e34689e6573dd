/*
 * Checks two table-driven conversions: a page's JSON value into a 64-bit badge count, and that
 * count into what a launcher shows. Values without a usable number give 0, and numbers out of
 * range stop at the nearest limit.
 */
#include "BadgeNumber.hpp"
#include "Platform/LauncherEntry.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace {

using Platform::JsonValue;
using Platform::LauncherEntry;

constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();

TEST(BadgeNumberTest, APageValueReadsAsATextsIntegerValue) {
    // Text is read from the front after blanks and a sign, up to the first non-digit: "3.9" gives
    // 3 and "x5" gives 0. The text ending in 808 is one past the maximum and stays there.
    const std::pair<JsonValue, std::int64_t> cases[] = {
        {5, 5},
        {"5", 5},
        {" \t 12", 12},
        {"+7", 7},
        {"-3", -3},
        {"42 unread", 42},
        {"3.9", 3},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"x5", 0},
        {4.99, 4},
        {-4.99, -4},
        {true, 1},
        {false, 0},
        {nullptr, 0},
        {JsonValue::array({5}), 0},
        {JsonValue::object({{"n", 5}}), 0},
        {"9223372036854775807", int64Max},
        {"9223372036854775808", int64Max},
        {"-9223372036854775808", int64Min},
        {"-99999999999999999999", int64Min},
        {1e30, int64Max},
        {-1e30, int64Min},
        {std::numeric_limits<std::uint64_t>::max(), int64Max},
    };
    for (const auto& [value, number] : cases)
        EXPECT_EQ(badgeNumberFrom(value), number) << value.dump();
}

TEST(BadgeNumberTest, LaunchersShowTheCountOnlyWhenItIsPositive) {
    // A count of -2 keeps its number but is hidden.
    const std::pair<std::int64_t, LauncherEntry::Properties> cases[] = {
        {0, {0, false}},
        {1, {1, true}},
        {120, {120, true}},
        {-2, {-2, false}},
    };
    for (const auto& [count, properties] : cases)
        EXPECT_EQ(LauncherEntry::propertiesFor(count), properties) << count;
    EXPECT_EQ(LauncherEntry::appURIFor("org.example.app"), "application://org.example.app.desktop");
}

} // namespace
