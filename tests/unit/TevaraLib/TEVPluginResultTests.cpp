/*
 * Checks the path of a plugin result from its factory method to the script that hands it to the
 * page. A factory stores a status and an optional message, argumentsAsJSON turns the message into
 * text, and callbackScript wraps that text with the callback id, the status and the keep-callback
 * flag. Bytes stay binary in the stored message and become base64 markers only when the text is
 * written. The verbose flag is shared by the whole process, so the test that sets it also clears
 * it.
 */
#include "Platform/Base64.hpp"
#include "TEVPluginResult.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using Platform::JsonValue;

TEST(TEVPluginResultTest, StatusTextsFollowTheStatusValues) {
    // The row number is the status number the page receives, so a new status put in the middle
    // would shift those after it.
    const std::pair<TEVCommandStatus, std::string_view> texts[] = {
        {TEVCommandStatus_NO_RESULT, "No result"},
        {TEVCommandStatus_OK, "OK"},
        {TEVCommandStatus_CLASS_NOT_FOUND_EXCEPTION, "Class not found"},
        {TEVCommandStatus_ILLEGAL_ACCESS_EXCEPTION, "Illegal access"},
        {TEVCommandStatus_INSTANTIATION_EXCEPTION, "Instantiation error"},
        {TEVCommandStatus_MALFORMED_URL_EXCEPTION, "Malformed url"},
        {TEVCommandStatus_IO_EXCEPTION, "IO error"},
        {TEVCommandStatus_INVALID_ACTION, "Invalid action"},
        {TEVCommandStatus_JSON_EXCEPTION, "JSON error"},
        {TEVCommandStatus_ERROR, "Error"},
    };
    for (unsigned value = 0; value < std::size(texts); ++value) {
        EXPECT_EQ(texts[value].first, value);
        EXPECT_EQ(TEVCommandStatusMessage(value), texts[value].second);
    }
    // 10 is the first number past the table, and it gives an empty text instead of failing.
    EXPECT_EQ(TEVCommandStatusMessage(10), "");
}

TEST(TEVPluginResultTest, ANewResultHasNoResultStatusNoMessageAndNoKeepCallback) {
    const TEVPluginResult result;
    EXPECT_EQ(result.status(), TEVCommandStatus_NO_RESULT);
    EXPECT_FALSE(result.message().has_value());
    EXPECT_FALSE(result.keepCallback());
    // An absent message is still written as null, so the script always has a message argument.
    EXPECT_EQ(result.argumentsAsJSON(), "null");
}

struct MessageCase {
    const char* name;
    TEVPluginResult result;
    std::string json;
};

TEST(TEVPluginResultTest, ArgumentsAsJSONForEachMessageKind) {
    const auto ok = TEVCommandStatus_OK;
    // The integer cases use the limits of their types, where a narrower type on the way would
    // change the digits. An absent array gives null, not an empty list, and NaN gives null because
    // JSON has no such number. In the error object, 3 is the code in the message, while the status
    // is kept apart from it.
    const MessageCase cases[] = {
        {"no message", TEVPluginResult::resultWithStatus(ok), "null"},
        {"string", TEVPluginResult::messageAsString(ok, "abc"), R"("abc")"},
        {"empty string", TEVPluginResult::messageAsString(ok, ""), R"("")"},
        {"array", TEVPluginResult::messageAsArray(ok, {1, "a", nullptr}), R"([1,"a",null])"},
        {"absent array", TEVPluginResult::messageAsArray(ok, nullptr), "null"},
        {"dictionary", TEVPluginResult::messageAsDictionary(ok, {{"a", 1}, {"b", "c"}}),
         R"({"a":1,"b":"c"})"},
        {"int", TEVPluginResult::messageAsInt(ok, std::numeric_limits<std::int32_t>::min()),
         "-2147483648"},
        {"NSInteger",
         TEVPluginResult::messageAsNSInteger(ok, std::numeric_limits<std::int64_t>::max()),
         "9223372036854775807"},
        {"NSUInteger",
         TEVPluginResult::messageAsNSUInteger(ok, std::numeric_limits<std::uint64_t>::max()),
         "18446744073709551615"},
        {"double", TEVPluginResult::messageAsDouble(ok, 0.1), "0.1"},
        {"non-finite double", TEVPluginResult::messageAsDouble(ok, std::nan("")), "null"},
        {"true", TEVPluginResult::messageAsBool(ok, true), "true"},
        {"false", TEVPluginResult::messageAsBool(ok, false), "false"},
        {"array buffer", TEVPluginResult::messageAsArrayBuffer(ok, {0, 1, 2}),
         R"({"TEVType":"ArrayBuffer","data":"AAEC"})"},
        {"empty array buffer", TEVPluginResult::messageAsArrayBuffer(ok, {}),
         R"({"TEVType":"ArrayBuffer","data":""})"},
        {"multipart", TEVPluginResult::messageAsMultipart(ok, {Platform::bytesValue({0x01}), "x"}),
         R"({"TEVType":"MultiPart","messages":[{"TEVType":"ArrayBuffer","data":"AQ=="},"x"]})"},
        {"error object", TEVPluginResult::messageToErrorObject(TEVCommandStatus_ERROR, 3),
         R"({"code":3})"},
        {"bytes nested in a dictionary",
         TEVPluginResult::messageAsDictionary(ok, {{"file", Platform::bytesValue({0xFF})}}),
         R"({"file":{"TEVType":"ArrayBuffer","data":"/w=="}})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result.argumentsAsJSON(), c.json) << c.name;
}

TEST(TEVPluginResultTest, BytesStayBytesInTheStoredMessage) {
    const auto buffer = TEVPluginResult::messageAsArrayBuffer(TEVCommandStatus_OK, {9, 8});
    EXPECT_EQ(buffer.message(), Platform::bytesValue({9, 8}));

    const auto multipart =
        TEVPluginResult::messageAsMultipart(TEVCommandStatus_OK, {Platform::bytesValue({1}), 2});
    ASSERT_TRUE(multipart.message().has_value());
    EXPECT_EQ((*multipart.message())["TEVType"], "MultiPart");
    // Parts inside the multipart wrapper also stay binary until the text is written.
    EXPECT_TRUE((*multipart.message())["messages"][0].is_binary());
}

struct ScriptCase {
    const char* name;
    TEVPluginResult result;
    bool keepCallback;
    std::string callbackId;
    std::string script;
};

TEST(TEVPluginResultTest, CallbackScriptText) {
    // The arguments are the callback id, the status number, the message, the keep flag as 0 or 1,
    // and a fixed 1. An IO exception is therefore 6 and an error 9. The apostrophe in "it's" needs
    // no escape, since the message is in double quotes.
    const ScriptCase cases[] = {
        {"dictionary", TEVPluginResult::messageAsDictionary(TEVCommandStatus_OK, {{"a", 1}}), false,
         "Device123",
         R"(tevara.require('tevara/exec').nativeCallback('Device123',1,{"a":1},0, 1))"},
        {"keep callback", TEVPluginResult::messageAsInt(TEVCommandStatus_OK, 5), true, "cb.1_x-",
         R"(tevara.require('tevara/exec').nativeCallback('cb.1_x-',1,5,1, 1))"},
        {"no message, error status", TEVPluginResult::resultWithStatus(TEVCommandStatus_ERROR),
         false, "Cam9", R"(tevara.require('tevara/exec').nativeCallback('Cam9',9,null,0, 1))"},
        {"string message", TEVPluginResult::messageAsString(TEVCommandStatus_IO_EXCEPTION, "it's"),
         false, "", R"(tevara.require('tevara/exec').nativeCallback('',6,"it's",0, 1))"},
    };
    // Each case is copied because setting the flag changes the result, and the table is const.
    for (auto c : cases) {
        c.result.setKeepCallbackAsBool(c.keepCallback);
        EXPECT_EQ(c.result.callbackScript(c.callbackId), c.script) << c.name;
    }
}

TEST(TEVPluginResultTest, ALargeArrayBufferGoesIntoTheScriptWhole) {
    Platform::Bytes bytes(1 << 20);
    // 31 is odd, so each run of 256 bytes holds every byte value once: 7, 38, 69 and so on.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    // This has to come before the move below, which gives the bytes away. 1048576 bytes become
    // 1398104 characters, the last two of them padding.
    const std::string base64 = Platform::Base64::encode(bytes);
    auto result = TEVPluginResult::messageAsArrayBuffer(TEVCommandStatus_OK, std::move(bytes));
    result.setKeepCallbackAsBool(true);
    EXPECT_EQ(result.callbackScript("File7"),
              "tevara.require('tevara/exec').nativeCallback('File7',1,"
              "{\"TEVType\":\"ArrayBuffer\",\"data\":\"" +
                  base64 + "\"},1, 1)");
}

TEST(TEVPluginResultTest, TheAssociatedObjectNeverReachesThePage) {
    auto result = TEVPluginResult::messageAsString(TEVCommandStatus_OK, "shown");
    // The explicit std::string matters: a bare literal would be stored as a pointer, and the
    // any_cast below would throw.
    result.associatedObject = std::string("private-token");
    const std::string script = result.callbackScript("cb");
    EXPECT_EQ(script.find("private-token"), std::string::npos);
    // Without this check an empty script would pass the one above.
    EXPECT_NE(script.find("shown"), std::string::npos);
    EXPECT_EQ(std::any_cast<std::string>(result.associatedObject), "private-token");
}

TEST(TEVPluginResultTest, VerboseFlagIsProcessWide) {
    EXPECT_FALSE(TEVPluginResult::isVerbose());
    TEVPluginResult::setVerbose(true);
    EXPECT_TRUE(TEVPluginResult::isVerbose());
    // Set back so that later tests in the same process start from false, as the first expectation
    // here does.
    TEVPluginResult::setVerbose(false);
    EXPECT_FALSE(TEVPluginResult::isVerbose());
}

} // namespace
