// The page's command arrays and batches as the engine reads a posted text: the bridge decoder,
// then each command array (with its ArrayBuffer markers) as a command.
//
// Properties: the decoder agrees with an independent strict parser on every document within
// its depth limit; what it decodes is well-formed text that writes out and reads back to the
// same value; a command array is accepted exactly when its shape is right, the copying and the
// moving reading agree, and each accepted ArrayBuffer argument holds the bytes of its Base64.

#include "FuzzSupport.hpp"
#include "Platform/Base64.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVJSONSerializing.hpp"

#include <algorithm>

using Platform::JsonValue;

namespace {

constexpr std::size_t kDecoderDepth = 512;

std::size_t depthOf(const JsonValue& value) {
    std::size_t deepest = 0;
    if (value.is_array() || value.is_object())
        for (const auto& element : value)
            deepest = std::max(deepest, depthOf(element));
    return value.is_array() || value.is_object() ? deepest + 1 : 0;
}

bool isName(const JsonValue& value) {
    if (!value.is_string())
        return false;
    // Characters, a NUL among them (on which g_utf8_strlen would stop).
    const auto& text = value.get_ref<const std::string&>();
    const auto characters = std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    return !text.empty() && characters <= 1024;
}

bool hasCommandShape(const JsonValue& array) {
    return array.is_array() && array.size() == 4 && (array[0].is_string() || array[0].is_null()) &&
           isName(array[1]) && isName(array[2]) && array[3].is_array();
}

// What each argument should become: a marker whose "data" is Base64 becomes its bytes; none
// when a marker's data is not Base64 (the whole command is refused).
std::optional<JsonValue> expectedArguments(const JsonValue& arguments) {
    JsonValue expected = JsonValue::array();
    for (const auto& argument : arguments) {
        const bool marker = argument.is_object() && argument.contains("TEVType") &&
                            argument["TEVType"] == "ArrayBuffer" && argument.contains("data");
        if (!marker) {
            expected.push_back(argument);
            continue;
        }
        const auto& data = argument["data"];
        auto bytes = data.is_string() ? Platform::Base64::decode(data.get<std::string>())
                                      : std::nullopt;
        if (!bytes)
            return std::nullopt;
        expected.push_back(Platform::bytesValue(std::move(*bytes)));
    }
    return expected;
}

void checkCommand(const JsonValue& commandArray) {
    const auto copied = TEVInvokedUrlCommand::commandFromJson(commandArray);
    const auto moved = TEVInvokedUrlCommand::commandFromJson(JsonValue(commandArray));
    FuzzSupport::check(copied.has_value() == moved.has_value(),
                       "the copying and the moving reading disagree", commandArray.dump());
    const auto expected =
        hasCommandShape(commandArray) ? expectedArguments(commandArray[3]) : std::nullopt;
    FuzzSupport::check(copied.has_value() == expected.has_value(),
                       "a command array was judged against its shape", commandArray.dump());
    if (!copied)
        return;
    for (const auto* command : {&*copied, &*moved}) {
        FuzzSupport::check(command->arguments() == *expected &&
                               command->className() == commandArray[1] &&
                               command->methodName() == commandArray[2],
                           "a command does not hold what its array said", commandArray.dump());
        FuzzSupport::check(command->callbackId().has_value() == commandArray[0].is_string(),
                           "the callback id was lost", commandArray.dump());
    }
    // Bytes go back to the page as the same marker, which reads back to the same bytes.
    std::string written;
    tev_appendJSON(written, copied->arguments());
    const auto reread = tev_JSONObject(written);
    FuzzSupport::check(reread.has_value(), "written arguments do not read back", written);
    const auto again = expectedArguments(*reread);
    FuzzSupport::check(again && *again == copied->arguments(),
                       "arguments do not survive writing and reading", written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSupport::prepare();
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto decoded = tev_JSONObject(text);
    const JsonValue reference = JsonValue::parse(text, nullptr, false);
    // The reference stops reading at a NUL byte, which JSON admits nowhere unescaped.
    const bool referenceAccepts = text.find('\0') == std::string_view::npos &&
                                  !reference.is_discarded() &&
                                  (reference.is_array() || reference.is_object()) &&
                                  depthOf(reference) <= kDecoderDepth;
    FuzzSupport::check(decoded.has_value() == referenceAccepts,
                       decoded ? "decoded what a strict parser refuses"
                               : "refused what a strict parser reads",
                       text);
    if (!decoded)
        return 0;
    FuzzSupport::check(*decoded == reference, "decoded another value than a strict parser", text);
    FuzzSupport::check(FuzzSupport::allTextIsUTF8(*decoded), "decoded text that is not UTF-8",
                       text);

    std::string written;
    tev_appendJSON(written, *decoded);
    const auto reread = tev_JSONObject(written);
    FuzzSupport::check(reread && *reread == *decoded, "a value does not survive writing", written);

    if (!decoded->is_array())
        return 0;
    // A text post is a batch when it is empty or its first element is a list; anything else
    // is one command.
    if (decoded->empty() || decoded->front().is_array()) {
        for (const auto& commandArray : *decoded)
            checkCommand(commandArray);
    } else {
        checkCommand(*decoded);
    }
    return 0;
}
