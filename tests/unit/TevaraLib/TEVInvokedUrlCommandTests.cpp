/*
 * Tests how a JSON array of callback id, service, action and arguments becomes a command, and how
 * its arguments are read afterwards. Well-formed arrays have their top-level ArrayBuffer markers
 * decoded from Base64 into bytes; malformed ones are refused with one log line that names the
 * problem. Table tests run through both overloads of commandFromJson, so that copying and moving
 * give the same result. The rest covers the more lenient constructor, typed access with a
 * fallback, and a round trip of binary data.
 */
#include "LogCapture.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVJSONSerializing.hpp"
#include "TEVPluginResult.hpp"

#include <gtest/gtest.h>

namespace {

using Platform::Bytes;
using Platform::JsonValue;

// A text that does not parse fails the test and gives a JSON null, so the caller still has a
// value.
JsonValue parsed(std::string_view text) {
    auto value = tev_JSONObject(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value ? std::move(*value) : JsonValue();
}

// Both ways in, from a borrowed array and from one handed over, must agree.
std::optional<TEVInvokedUrlCommand> fromBorrowed(const JsonValue& array) {
    return TEVInvokedUrlCommand::commandFromJson(array);
}
std::optional<TEVInvokedUrlCommand> fromHandedOver(const JsonValue& array) {
    // The explicit copy is a temporary, which selects the overload that takes the array over while
    // the caller's own array stays intact for later comparison.
    return TEVInvokedUrlCommand::commandFromJson(JsonValue(array));
}
using Maker = std::optional<TEVInvokedUrlCommand> (*)(const JsonValue&);
constexpr Maker kMakers[] = {fromBorrowed, fromHandedOver};

// What the command should hold after decoding. A callback id of nullopt stands for a JSON null and
// differs from an empty string.
struct CommandCase {
    const char* text;
    std::optional<std::string> callbackId;
    std::string service;
    std::string action;
    JsonValue arguments;
};

TEST(TEVInvokedUrlCommandTest, BuildsCommandsAndDecodesTopLevelArrayBuffers) {
    const JsonValue nestedMarker = {{"TEVType", "ArrayBuffer"}, {"data", "AAEC"}};
    // Only a marker that is itself an argument is decoded: "AAEC" becomes the bytes 0, 1, 2, but
    // the same marker inside a nested array stays an object. A marker without data, or with
    // another TEVType, is left alone as well. Empty data gives empty bytes, and extra keys or
    // another key order do not matter. A bare "AAEC" remains a string.
    const CommandCase cases[] = {
        {R"([null, "Device", "getDeviceInfo", []])", std::nullopt, "Device", "getDeviceInfo",
         JsonValue::array()},
        {R"(["cb1", "File", "write", [{"TEVType":"ArrayBuffer","data":"AAEC"}, 5]])", "cb1", "File",
         "write", JsonValue::array({Platform::bytesValue({0, 1, 2}), 5})},
        {R"(["", "S", "a", [[{"TEVType":"ArrayBuffer","data":"AAEC"}]]])", "", "S", "a",
         JsonValue::array({JsonValue::array({nestedMarker})})},
        {R"(["c", "S", "a", [{"TEVType":"ArrayBuffer"}]])", "c", "S", "a",
         JsonValue::array({{{"TEVType", "ArrayBuffer"}}})},
        {R"(["c", "S", "a", [{"TEVType":"MultiPart","data":"AAEC"}]])", "c", "S", "a",
         JsonValue::array({{{"TEVType", "MultiPart"}, {"data", "AAEC"}}})},
        {R"(["c", "S", "a", [{"data":"", "TEVType":"ArrayBuffer", "x": 1}, "AAEC"]])", "c", "S",
         "a", JsonValue::array({Platform::bytesValue({}), "AAEC"})},
    };
    for (const auto make : kMakers) {
        for (const auto& c : cases) {
            // A new capture in each round, so the emptiness check below concerns this command
            // alone.
            LogCapture log;
            const auto command = make(parsed(c.text));
            ASSERT_TRUE(command.has_value()) << c.text;
            EXPECT_EQ(command->callbackId(), c.callbackId) << c.text;
            EXPECT_EQ(command->className(), c.service) << c.text;
            EXPECT_EQ(command->methodName(), c.action) << c.text;
            EXPECT_EQ(command->arguments(), c.arguments) << c.text;
            EXPECT_TRUE(log.lines().empty()) << c.text;
        }
    }
}

TEST(TEVInvokedUrlCommandTest, TheBorrowedArrayIsLeftAsItWas) {
    const JsonValue array = parsed(R"(["c", "S", "a", [{"TEVType":"ArrayBuffer","data":"AQ=="}]])");
    // A full copy taken beforehand, since decoding in place would replace the marker in the
    // caller's array.
    const JsonValue before = array;
    ASSERT_TRUE(TEVInvokedUrlCommand::commandFromJson(array).has_value());
    EXPECT_EQ(array, before);
}

struct MalformedCase {
    std::string text;
    std::string problem;
};

TEST(TEVInvokedUrlCommandTest, RefusesMalformedCommandsWithOneLineNamingTheProblem) {
    // One character over the limit of 1024.
    const std::string longName(1025, 'n');
    // The count must be exactly four, neither fewer nor more. Base64 is checked strictly: "AAE"
    // lacks its padding, "AA\nEC" contains a line break and 12 is not a string. Argument numbers
    // in the messages start at 0, so the bad buffer after the 1 is argument 1.
    const MalformedCase cases[] = {
        {R"({"a":1})", "not an array of 4 elements"},
        {R"(["c", "S", "a"])", "not an array of 4 elements"},
        {R"(["c", "S", "a", [], 1])", "not an array of 4 elements"},
        {R"([5, "S", "a", []])", "callback id is neither a string nor null"},
        {R"(["c", 1, "a", []])", "service is not a non-empty string of at most 1024 characters"},
        {R"(["c", "", "a", []])", "service is not a non-empty string of at most 1024 characters"},
        {R"(["c", ")" + longName + R"(", "a", []])",
         "service is not a non-empty string of at most 1024 characters"},
        {R"(["c", "S", null, []])", "action is not a non-empty string of at most 1024 characters"},
        {R"(["c", "S", ")" + longName + R"(", []])",
         "action is not a non-empty string of at most 1024 characters"},
        {R"(["c", "S", "a", {"0": 1}])", "arguments are not an array"},
        {R"(["c", "S", "a", null])", "arguments are not an array"},
        {R"(["c", "S", "a", [1, {"TEVType":"ArrayBuffer","data":"AAE"}]])",
         "argument 1 is an ArrayBuffer whose data is not valid Base64"},
        {R"(["c", "S", "a", [{"TEVType":"ArrayBuffer","data":"AA\nEC"}]])",
         "argument 0 is an ArrayBuffer whose data is not valid Base64"},
        {R"(["c", "S", "a", [{"TEVType":"ArrayBuffer","data":12}]])",
         "argument 0 is an ArrayBuffer whose data is not valid Base64"},
    };
    for (const auto make : kMakers) {
        for (const auto& c : cases) {
            LogCapture log;
            const JsonValue array = parsed(c.text);
            EXPECT_FALSE(make(array).has_value()) << c.text;
            // The expected quote comes from the same excerpt function, so this checks the message
            // around it and not how long the excerpt is.
            const std::string quoted = tev_JSONExcerptForLog(array);
            EXPECT_EQ(log.lines(), std::vector<std::string>{"Malformed command refused (" +
                                                            c.problem + "): " + quoted});
        }
    }
}

TEST(TEVInvokedUrlCommandTest, AHugeServiceNameIsRefusedAndQuotedOnlyInPart) {
    // A service name of 1,048,576 characters. The log line must end in a cut-off mark and stay
    // under 1200 bytes, or one bad command could flood the log.
    const JsonValue array =
        JsonValue::array({"c", std::string(1 << 20, 's'), "a", JsonValue::array()});
    LogCapture log;
    EXPECT_FALSE(TEVInvokedUrlCommand::commandFromJson(array).has_value());
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with(std::string(100, 's') + "[...]"));
    EXPECT_LT(lines[0].size(), 1200u);
}

TEST(TEVInvokedUrlCommandTest, NameLengthCountsCharactersNotBytes) {
    // Each added character takes two bytes in UTF-8, so the name is 2048 bytes long but has
    // exactly 1024 characters and is accepted. One more "x" makes 1025, which is refused.
    std::string name;
    for (int i = 0; i < 1024; ++i)
        name += "\xC3\xA9";
    EXPECT_TRUE(TEVInvokedUrlCommand::commandFromJson(
                    JsonValue::array({nullptr, name, "a", JsonValue::array()}))
                    .has_value());
    EXPECT_FALSE(TEVInvokedUrlCommand::commandFromJson(
                     JsonValue::array({nullptr, name + "x", "a", JsonValue::array()}))
                     .has_value());
}

// Unlike commandFromJson, the constructor cannot refuse. A buffer that does not decode stays the
// object it was and is logged, while the good one beside it is still decoded: "/w==" is the single
// byte 0xFF.
TEST(TEVInvokedUrlCommandTest, TheConstructorDecodesArrayBuffersAndKeepsBadOnes) {
    LogCapture log;
    const TEVInvokedUrlCommand command(
        JsonValue::array({{{"TEVType", "ArrayBuffer"}, {"data", "/w=="}},
                          {{"TEVType", "ArrayBuffer"}, {"data", "%%%%"}}}),
        "cb", "File", "write");
    EXPECT_EQ(command.arguments()[0], Platform::bytesValue({0xFF}));
    EXPECT_EQ(command.arguments()[1], (JsonValue{{"TEVType", "ArrayBuffer"}, {"data", "%%%%"}}));
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"Argument 1 of File.write is an ArrayBuffer whose data is "
                                       "not valid Base64; left as it is"});
}

struct AccessCase {
    const char* name;
    std::size_t index;
    std::optional<TEVArgumentKind> kind;
    JsonValue expected;
};

TEST(TEVInvokedUrlCommandTest, TypedArgumentAccessFallsBackForMissingNullAndWrongKind) {
    // Eight arguments, with indexes 0 to 7, so index 8 in the table is the first one past the end.
    // The marker at index 6 is already bytes when it is read.
    const TEVInvokedUrlCommand command(parsed(R"(["text", 5, null, true, [1], {"k": 1},)"
                                              R"( {"TEVType":"ArrayBuffer","data":"AQ=="}, 2.5])"),
                                       "cb", "S", "a");
    const JsonValue fallback = "fallback";
    using K = TEVArgumentKind;
    // A JSON null counts as absent, with or without a kind. The kinds are not symmetric: a boolean
    // passes as a number, unchanged, but a number does not pass as a boolean. Decoded bytes are no
    // longer an object.
    const AccessCase cases[] = {
        {"in range, no kind", 0, std::nullopt, "text"},
        {"beyond the end", 8, std::nullopt, fallback},
        {"far beyond the end", 1000, K::String, fallback},
        {"null", 2, std::nullopt, fallback},
        {"null with a kind", 2, K::String, fallback},
        {"string as string", 0, K::String, "text"},
        {"number asked as string", 1, K::String, fallback},
        {"integer as number", 1, K::Number, 5},
        {"double as number", 7, K::Number, 2.5},
        {"boolean as number", 3, K::Number, true},
        {"boolean as boolean", 3, K::Boolean, true},
        {"number asked as boolean", 1, K::Boolean, fallback},
        {"array as array", 4, K::Array, JsonValue::array({1})},
        {"object asked as array", 5, K::Array, fallback},
        {"object as object", 5, K::Object, {{"k", 1}}},
        {"bytes as bytes", 6, K::Bytes, Platform::bytesValue({1})},
        {"bytes asked as object", 6, K::Object, fallback},
        {"string asked as bytes", 0, K::Bytes, fallback},
    };
    for (const auto& c : cases) {
        const JsonValue got = c.kind ? command.argumentAtIndex(c.index, fallback, *c.kind)
                                     : command.argumentAtIndex(c.index, fallback);
        EXPECT_EQ(got, c.expected) << c.name;
    }
    // With no fallback given, an index past the end yields a JSON null.
    EXPECT_TRUE(command.argumentAtIndex(9).is_null());
}

TEST(TEVInvokedUrlCommandTest, BytesRoundTripFromAResultBackIntoACommand) {
    // 770 bytes is 256 groups of three plus two left over, so the Base64 text needs padding at its
    // end. Mixing in the high part of the index makes the blocks differ: byte 0 is 0, but byte 256
    // is 1. A block lost or swapped on the way would show.
    Bytes bytes(3 * 256 + 2);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
    const auto result = TEVPluginResult::messageAsArrayBuffer(TEVCommandStatus_OK, bytes);
    // What the page sends back when it passes the same ArrayBuffer to another call.
    const std::string text = R"(["cb", "File", "write", [)" + result.argumentsAsJSON() + "]]";

    auto array = tev_JSONObject(text);
    ASSERT_TRUE(array.has_value());
    // Moved in, so this goes through the overload that takes the array over, and the array is not
    // used afterwards.
    const auto command = TEVInvokedUrlCommand::commandFromJson(std::move(*array));
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->argumentAtIndex(0, nullptr, TEVArgumentKind::Bytes),
              Platform::bytesValue(bytes));
}

} // namespace
