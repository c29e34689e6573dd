#pragma once

#include "Platform/Json.hpp"

#include <cstddef>
#include <optional>
#include <string>

// The kinds argumentAtIndex can require. Number also admits true and false (they read as 1
// and 0), as a plugin asking for a number has always accepted a page's boolean.
enum class TEVArgumentKind { String, Number, Boolean, Array, Object, Bytes };

// One page call: [callbackId, service, action, [arguments]]. A value type, made and used on
// the main thread.
//
// Top-level arguments of the form {"TEVType":"ArrayBuffer","data":"<Base64>"} are replaced
// by their bytes (the JSON binary value); nested ones are left as they are.
class TEVInvokedUrlCommand {
public:
    // From a decoded command array; nullopt, with one log line naming the problem and
    // quoting the array, when it is malformed: not an array of exactly 4, a callback id that
    // is neither a string nor null, a service or action that is not a non-empty string of at
    // most 1024 characters, arguments that are not an array, or an ArrayBuffer argument
    // whose "data" is not valid Base64. The rvalue form moves the arguments out instead of
    // copying them.
    static std::optional<TEVInvokedUrlCommand>
    commandFromJson(const Platform::JsonValue& commandArray);
    static std::optional<TEVInvokedUrlCommand> commandFromJson(Platform::JsonValue&& commandArray);

    // Decodes the ArrayBuffer arguments; one whose data is not valid Base64 is logged and
    // left as the object it is.
    TEVInvokedUrlCommand(Platform::JsonValue arguments, std::optional<std::string> callbackId,
                         std::string className, std::string methodName);

    const std::optional<std::string>& callbackId() const { return callbackId_; }
    // The service name exactly as the page sent it.
    const std::string& className() const { return className_; }
    const std::string& methodName() const { return methodName_; }
    const Platform::JsonValue& arguments() const { return arguments_; }

    // The argument at `index`, or `fallback` when the index is out of range, the argument is
    // null or, with a required kind, of another kind.
    Platform::JsonValue argumentAtIndex(std::size_t index,
                                        Platform::JsonValue fallback = nullptr) const;
    Platform::JsonValue argumentAtIndex(std::size_t index, Platform::JsonValue fallback,
                                        TEVArgumentKind required) const;

private:
    struct Decoded {};
    TEVInvokedUrlCommand(Decoded, Platform::JsonValue arguments,
                         std::optional<std::string> callbackId, std::string className,
                         std::string methodName);

    std::optional<std::string> callbackId_;
    std::string className_;
    std::string methodName_;
    Platform::JsonValue arguments_;
};
