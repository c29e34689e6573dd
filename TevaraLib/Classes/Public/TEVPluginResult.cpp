/*
 * Builds a plugin's answer to a page call and writes it as text for the page. The factories wrap
 * their value as a JSON message and go through the one constructor that stores status and message.
 * Writing comes in two forms, a script and a reply entry, which share appendArgumentsJSON and so
 * render the message identically. The keep-callback flag is read at writing time, so it must be
 * set before either is called.
 */
#include "TEVPluginResult.hpp"

#include "TEVJSONSerializing.hpp"

#include <atomic>
#include <charconv>

using Platform::JsonValue;

namespace {

// One flag for the whole process; atomic, so it can be set and read from different threads.
std::atomic<bool> gIsVerbose{false};

} // namespace

// The bound check covers values cast from plain integers: 9 gives "Error", 10 gives an empty text.
std::string_view TEVCommandStatusMessage(unsigned status) {
    return status < org_ostrel_tevara_CommandStatusMsgs.size()
               ? org_ostrel_tevara_CommandStatusMsgs[status]
               : std::string_view();
}

TEVPluginResult::TEVPluginResult() : TEVPluginResult(TEVCommandStatus_NO_RESULT, std::nullopt) {}

TEVPluginResult::TEVPluginResult(TEVCommandStatus status, std::optional<JsonValue> message)
    : status_(status), message_(std::move(message)) {}

TEVPluginResult TEVPluginResult::resultWithStatus(TEVCommandStatus status) {
    return TEVPluginResult(status, std::nullopt);
}

TEVPluginResult TEVPluginResult::messageAsString(TEVCommandStatus status, std::string message) {
    return TEVPluginResult(status, JsonValue(std::move(message)));
}

TEVPluginResult TEVPluginResult::messageAsArray(TEVCommandStatus status, JsonValue message) {
    return TEVPluginResult(status, std::move(message));
}

TEVPluginResult TEVPluginResult::messageAsDictionary(TEVCommandStatus status, JsonValue message) {
    return TEVPluginResult(status, std::move(message));
}

TEVPluginResult TEVPluginResult::messageAsInt(TEVCommandStatus status, std::int32_t message) {
    return TEVPluginResult(status, JsonValue(message));
}

TEVPluginResult TEVPluginResult::messageAsNSInteger(TEVCommandStatus status, std::int64_t message) {
    return TEVPluginResult(status, JsonValue(message));
}

TEVPluginResult TEVPluginResult::messageAsNSUInteger(TEVCommandStatus status,
                                                     std::uint64_t message) {
    // Stored unsigned, so a value above the signed 64-bit maximum does not turn negative.
    return TEVPluginResult(status, JsonValue(message));
}

TEVPluginResult TEVPluginResult::messageAsDouble(TEVCommandStatus status, double message) {
    return TEVPluginResult(status, JsonValue(message));
}

TEVPluginResult TEVPluginResult::messageAsBool(TEVCommandStatus status, bool message) {
    return TEVPluginResult(status, JsonValue(message));
}

TEVPluginResult TEVPluginResult::messageAsArrayBuffer(TEVCommandStatus status,
                                                      Platform::Bytes message) {
    return TEVPluginResult(status, messageFromArrayBuffer(std::move(message)));
}

TEVPluginResult TEVPluginResult::messageAsMultipart(TEVCommandStatus status, JsonValue list) {
    return TEVPluginResult(status, messageFromMultipart(std::move(list)));
}

TEVPluginResult TEVPluginResult::messageToErrorObject(TEVCommandStatus status, std::int32_t code) {
    // A braced list of string-keyed pairs becomes an object, so code 3 gives {"code":3}.
    return TEVPluginResult(status, JsonValue{{"code", code}});
}

JsonValue TEVPluginResult::messageFromArrayBuffer(Platform::Bytes bytes) {
    return Platform::bytesValue(std::move(bytes));
}

JsonValue TEVPluginResult::massageMessage(JsonValue message) {
    return message;
}

JsonValue TEVPluginResult::messageFromMultipart(JsonValue list) {
    JsonValue message = JsonValue::object();
    message["TEVType"] = "MultiPart";
    message["messages"] = std::move(list);
    return message;
}

// Appends without clearing what is there. An absent message and one holding JSON null both come
// out as null.
void TEVPluginResult::appendArgumentsJSON(std::string& out) const {
    if (message_)
        tev_appendJSON(out, *message_);
    else
        out.append("null");
}

std::string TEVPluginResult::argumentsAsJSON() const {
    std::string text;
    // 4 is the length of "null". A wrong estimate costs only a reallocation or spare room.
    text.reserve(message_ ? tev_JSONLengthEstimate(*message_) : 4);
    appendArgumentsJSON(text);
    return text;
}

std::string TEVPluginResult::callbackScript(std::string_view callbackId) const {
    static constexpr std::string_view head = "tevara.require('tevara/exec').nativeCallback('";
    // A 32-bit unsigned has at most ten digits, so 16 characters suffice. to_chars writes no
    // terminating zero, hence the view with an explicit length.
    char status[16];
    const auto statusEnd = std::to_chars(status, status + sizeof status, unsigned{status_}).ptr;
    const std::string_view statusText(status, static_cast<std::size_t>(statusEnd - status));
    const std::string_view tail = keepCallback_ ? ",1, 1)" : ",0, 1)";

    std::string script;
    script.reserve(head.size() + callbackId.size() + 2 + statusText.size() + 1 +
                   (message_ ? tev_JSONLengthEstimate(*message_) : 4) + tail.size());
    // With id a1, status 1, message "hi" and no kept callback, the call ends as
    // nativeCallback('a1',1,"hi",0, 1).
    script.append(head).append(callbackId).append("',").append(statusText).push_back(',');
    appendArgumentsJSON(script);
    script.append(tail);
    return script;
}

void TEVPluginResult::appendReplyEntry(std::string& out, std::string_view callbackId) const {
    const std::string status = std::to_string(unsigned{status_});
    // The constants count the punctuation: [" and ", take 2 each, the comma 1 and the closing ,0]
    // 3. The same example gives ["a1",1,"hi",0]; separators between entries are left to the
    // caller.
    out.reserve(out.size() + 2 + callbackId.size() + 2 + status.size() + 1 +
                (message_ ? tev_JSONLengthEstimate(*message_) : 4) + 3);
    out.append("[\"").append(callbackId).append("\",").append(status).push_back(',');
    appendArgumentsJSON(out);
    out.append(keepCallback_ ? ",1]" : ",0]");
}

void TEVPluginResult::setVerbose(bool verbose) {
    gIsVerbose = verbose;
}

bool TEVPluginResult::isVerbose() {
    return gIsVerbose;
}
