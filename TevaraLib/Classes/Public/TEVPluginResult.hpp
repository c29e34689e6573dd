#pragma once

#include "Platform/Json.hpp"

#include <any>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The status of a result, sent to the page as a decimal integer.
enum TEVCommandStatus : unsigned {
    TEVCommandStatus_NO_RESULT = 0,
    TEVCommandStatus_OK,
    TEVCommandStatus_CLASS_NOT_FOUND_EXCEPTION,
    TEVCommandStatus_ILLEGAL_ACCESS_EXCEPTION,
    TEVCommandStatus_INSTANTIATION_EXCEPTION,
    TEVCommandStatus_MALFORMED_URL_EXCEPTION,
    TEVCommandStatus_IO_EXCEPTION,
    TEVCommandStatus_INVALID_ACTION,
    TEVCommandStatus_JSON_EXCEPTION,
    TEVCommandStatus_ERROR
};

// The text of each status, indexed by its value.
inline constexpr std::array<std::string_view, 10> org_ostrel_tevara_CommandStatusMsgs = {
    "No result",     "OK",       "Class not found", "Illegal access", "Instantiation error",
    "Malformed url", "IO error", "Invalid action",  "JSON error",     "Error"};

// The text of a status; empty for a value outside the table.
std::string_view TEVCommandStatusMessage(unsigned status);

// A plugin's answer to one page call: a value type. It may be built on any thread; it is not
// shared between threads while it is being filled.
//
// Bytes stay bytes in the message (Platform::JsonValue's binary alternative). The JSON
// writer turns every binary value, wherever it sits, into the ArrayBuffer marker
// {"TEVType":"ArrayBuffer","data":"<Base64>"}, so an ArrayBuffer message, the bytes in a
// MultiPart list and bytes nested anywhere else all reach the page in the form it decodes,
// instead of making the message unwritable.
class TEVPluginResult {
public:
    TEVPluginResult(); // status NO_RESULT, no message
    TEVPluginResult(TEVCommandStatus status, std::optional<Platform::JsonValue> message);

    static TEVPluginResult resultWithStatus(TEVCommandStatus status);
    // The string, array and dictionary factories store what they get without checking it.
    static TEVPluginResult messageAsString(TEVCommandStatus status, std::string message);
    static TEVPluginResult messageAsArray(TEVCommandStatus status, Platform::JsonValue message);
    static TEVPluginResult messageAsDictionary(TEVCommandStatus status,
                                               Platform::JsonValue message);
    static TEVPluginResult messageAsInt(TEVCommandStatus status, std::int32_t message);
    static TEVPluginResult messageAsNSInteger(TEVCommandStatus status, std::int64_t message);
    static TEVPluginResult messageAsNSUInteger(TEVCommandStatus status, std::uint64_t message);
    static TEVPluginResult messageAsDouble(TEVCommandStatus status, double message);
    static TEVPluginResult messageAsBool(TEVCommandStatus status, bool message);
    static TEVPluginResult messageAsArrayBuffer(TEVCommandStatus status, Platform::Bytes message);
    // {"TEVType":"MultiPart","messages":list}; the list's bytes are written as ArrayBuffers.
    static TEVPluginResult messageAsMultipart(TEVCommandStatus status, Platform::JsonValue list);
    // {"code":code}
    static TEVPluginResult messageToErrorObject(TEVCommandStatus status, std::int32_t code);

    static Platform::JsonValue messageFromArrayBuffer(Platform::Bytes bytes);
    // Unchanged: bytes already have their page form through the writer.
    static Platform::JsonValue massageMessage(Platform::JsonValue message);
    static Platform::JsonValue messageFromMultipart(Platform::JsonValue list);

    TEVCommandStatus status() const { return status_; }
    const std::optional<Platform::JsonValue>& message() const { return message_; }
    bool keepCallback() const { return keepCallback_; }
    void setKeepCallbackAsBool(bool keepCallback) { keepCallback_ = keepCallback; }

    // A plugin's own companion value; never sent to the page.
    std::any associatedObject;

    // The message as JSON text (null when absent); valid for every message kind.
    std::string argumentsAsJSON() const;

    // The script that delivers this result to the page's callback:
    // tevara.require('tevara/exec').nativeCallback('<id>',<status>,<arguments>,<0|1>, 1)
    // The id is inserted as it stands; the command delegate admits only safe ids. Built in
    // one pass into one reserved string.
    std::string callbackScript(std::string_view callbackId) const;

    // Appends the same delivery as data for a message's reply:
    // ["<id>",<status>,<arguments>,<0|1>].
    void appendReplyEntry(std::string& out, std::string_view callbackId) const;

    // Kept for plugins; the bridge itself does not consult it.
    static void setVerbose(bool verbose);
    static bool isVerbose();

private:
    void appendArgumentsJSON(std::string& out) const;

    TEVCommandStatus status_;
    std::optional<Platform::JsonValue> message_;
    bool keepCallback_ = false;
};
