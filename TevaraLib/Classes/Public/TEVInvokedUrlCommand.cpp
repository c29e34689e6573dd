/*
 * Turns the page's command array into a command a plugin can be called with, and serves its
 * arguments by index. Both commandFromJson forms check the shape first, then decode the
 * ArrayBuffer markers, then build through the private constructor, which takes the arguments as
 * already decoded. The public constructor decodes for itself and is more lenient: a marker that
 * fails there is logged and kept, where commandFromJson refuses the whole command. The shape check
 * has to come first, since the later steps index and convert elements without testing them again.
 */
#include "TEVInvokedUrlCommand.hpp"

#include "Platform/Base64.hpp"
#include "Platform/Log.hpp"
#include "TEVJSONSerializing.hpp"

#include <vector>

using Platform::JsonValue;

namespace {

// Names are looked up in the plugin map and written into log lines; a longer one is not a
// name the page script would send.
constexpr std::size_t kMaxNameCharacters = 1024;

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx: "é" is
// stored as C3 A9 and counts as 1. The name limit is therefore in characters, so a name of 1024
// two-byte characters still passes.
std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

bool isName(const JsonValue& value) {
    if (!value.is_string())
        return false;
    const auto& name = value.get_ref<const std::string&>();
    return !name.empty() && characterCount(name) <= kMaxNameCharacters;
}

// Why the command array cannot be a command, or nullopt when its shape is right.
std::optional<std::string> shapeProblem(const JsonValue& commandArray) {
    // The size is settled before any element is read; the checks below index 0 to 3 and rely on
    // it. The first problem found is the one reported.
    if (!commandArray.is_array() || commandArray.size() != 4)
        return "not an array of 4 elements";
    if (!commandArray[0].is_string() && !commandArray[0].is_null())
        return "callback id is neither a string nor null";
    if (!isName(commandArray[1]))
        return "service is not a non-empty string of at most 1024 characters";
    if (!isName(commandArray[2]))
        return "action is not a non-empty string of at most 1024 characters";
    if (!commandArray[3].is_array())
        return "arguments are not an array";
    return std::nullopt;
}

void logRefused(const std::string& problem, const JsonValue& commandArray) {
    Platform::log(Platform::format("Malformed command refused (%s): %s", problem.c_str(),
                                   tev_JSONExcerptForLog(commandArray).c_str()));
}

std::string base64Problem(std::size_t index) {
    return Platform::format("argument %zu is an ArrayBuffer whose data is not valid Base64", index);
}

// Invalid is kept apart from None because callers treat them differently: None is an ordinary
// argument to pass on, Invalid a marker to refuse or log.
enum class ArrayBuffer { None, Decoded, Invalid };

// Reads a top-level argument as an ArrayBuffer marker; a marker without "data" is not one.
ArrayBuffer decodeArrayBuffer(const JsonValue& argument, Platform::Bytes& bytes) {
    if (!argument.is_object())
        return ArrayBuffer::None;
    const auto type = argument.find("TEVType");
    const auto data = argument.find("data");
    if (type == argument.end() || *type != "ArrayBuffer" || data == argument.end())
        return ArrayBuffer::None;
    // Data that is not a string counts as undecodable, so {"TEVType":"ArrayBuffer","data":5} is
    // Invalid, while the same object without "data" is None.
    auto decoded = data->is_string() ? Platform::Base64::decode(data->get_ref<const std::string&>())
                                     : std::nullopt;
    if (!decoded)
        return ArrayBuffer::Invalid;
    bytes = std::move(*decoded);
    return ArrayBuffer::Decoded;
}

// Replaces the ArrayBuffer arguments by their bytes where they stand; returns the indexes
// of those that did not decode, which stay as they are.
std::vector<std::size_t> decodeInPlace(JsonValue& arguments) {
    std::vector<std::size_t> invalid;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        Platform::Bytes bytes;
        switch (decodeArrayBuffer(arguments[index], bytes)) {
        case ArrayBuffer::Decoded:
            arguments[index] = Platform::bytesValue(std::move(bytes));
            break;
        case ArrayBuffer::Invalid:
            invalid.push_back(index);
            break;
        case ArrayBuffer::None:
            break;
        }
    }
    return invalid;
}

// The same into a new list, decoding each marker's text from where it is instead of copying
// the text first; the page's decoded array is left untouched.
JsonValue decodedCopy(const JsonValue& arguments, std::vector<std::size_t>& invalid) {
    // Starts as an explicit array so that an empty argument list stays [] and does not become
    // null.
    JsonValue copy = JsonValue::array();
    auto& list = copy.get_ref<JsonValue::array_t&>();
    list.reserve(arguments.size());
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        Platform::Bytes bytes;
        const ArrayBuffer kind = decodeArrayBuffer(arguments[index], bytes);
        if (kind == ArrayBuffer::Decoded)
            list.push_back(Platform::bytesValue(std::move(bytes)));
        else
            list.push_back(arguments[index]);
        // The undecoded marker has already been added above, so positions in the copy match those
        // in the page's array and the index recorded here is right for both.
        if (kind == ArrayBuffer::Invalid)
            invalid.push_back(index);
    }
    return copy;
}

// Relies on shapeProblem having admitted only a string or null.
std::optional<std::string> callbackIdOf(const JsonValue& element) {
    if (element.is_null())
        return std::nullopt;
    return element.get<std::string>();
}

bool isOfKind(const JsonValue& value, TEVArgumentKind kind) {
    switch (kind) {
    case TEVArgumentKind::String:
        return value.is_string();
    case TEVArgumentKind::Number:
        return value.is_number() || value.is_boolean();
    case TEVArgumentKind::Boolean:
        return value.is_boolean();
    case TEVArgumentKind::Array:
        return value.is_array();
    case TEVArgumentKind::Object:
        return value.is_object();
    case TEVArgumentKind::Bytes:
        return value.is_binary();
    }
    // Reached only by a value that is not an enumerator; the switch has no default, so a compiler
    // can warn when a new kind is left out.
    return false;
}

} // namespace

std::optional<TEVInvokedUrlCommand>
TEVInvokedUrlCommand::commandFromJson(const JsonValue& commandArray) {
    if (const auto problem = shapeProblem(commandArray)) {
        logRefused(*problem, commandArray);
        return std::nullopt;
    }
    std::vector<std::size_t> invalid;
    JsonValue arguments = decodedCopy(commandArray[3], invalid);
    if (!invalid.empty()) {
        // Indexes are collected in ascending order, so with bad markers at 1 and 3 the line names
        // argument 1.
        logRefused(base64Problem(invalid.front()), commandArray);
        return std::nullopt;
    }
    return TEVInvokedUrlCommand(Decoded{}, std::move(arguments), callbackIdOf(commandArray[0]),
                                commandArray[1].get<std::string>(),
                                commandArray[2].get<std::string>());
}

// Works inside the caller's array. A shape refusal leaves it as it was; after a decoding refusal
// the markers that did decode stay replaced by bytes; after success the arguments and both names
// have been moved out, so the caller must not rely on its contents.
std::optional<TEVInvokedUrlCommand>
TEVInvokedUrlCommand::commandFromJson(JsonValue&& commandArray) {
    if (const auto problem = shapeProblem(commandArray)) {
        logRefused(*problem, commandArray);
        return std::nullopt;
    }
    // Decoded bytes are written back as markers, so the log line quotes the array as sent.
    if (const auto invalid = decodeInPlace(commandArray[3]); !invalid.empty()) {
        logRefused(base64Problem(invalid.front()), commandArray);
        return std::nullopt;
    }
    return TEVInvokedUrlCommand(Decoded{}, std::move(commandArray[3]),
                                callbackIdOf(commandArray[0]),
                                std::move(commandArray[1].get_ref<std::string&>()),
                                std::move(commandArray[2].get_ref<std::string&>()));
}

TEVInvokedUrlCommand::TEVInvokedUrlCommand(JsonValue arguments,
                                           std::optional<std::string> callbackId,
                                           std::string className, std::string methodName)
    : TEVInvokedUrlCommand(Decoded{}, std::move(arguments), std::move(callbackId),
                           std::move(className), std::move(methodName)) {
    if (!arguments_.is_array())
        return;
    // The parameters were already moved from by the delegated constructor, so the log line has to
    // use the members.
    for (const std::size_t index : decodeInPlace(arguments_))
        Platform::log(Platform::format(
            "Argument %zu of %s.%s is an ArrayBuffer whose data is not valid Base64; left as it is",
            index, className_.c_str(), methodName_.c_str()));
}

TEVInvokedUrlCommand::TEVInvokedUrlCommand(Decoded, JsonValue arguments,
                                           std::optional<std::string> callbackId,
                                           std::string className, std::string methodName)
    : callbackId_(std::move(callbackId)), className_(std::move(className)),
      methodName_(std::move(methodName)), arguments_(std::move(arguments)) {}

JsonValue TEVInvokedUrlCommand::argumentAtIndex(std::size_t index, JsonValue fallback) const {
    if (!arguments_.is_array() || index >= arguments_.size() || arguments_[index].is_null())
        return fallback;
    return arguments_[index];
}

JsonValue TEVInvokedUrlCommand::argumentAtIndex(std::size_t index, JsonValue fallback,
                                                TEVArgumentKind required) const {
    // No null test is needed, as null matches no kind. Nothing is converted: with Number required,
    // [true] yields true itself and ["7"] yields the fallback.
    if (!arguments_.is_array() || index >= arguments_.size() ||
        !isOfKind(arguments_[index], required))
        return fallback;
    return arguments_[index];
}
