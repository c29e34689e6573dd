// The callback script and the reply entry that carry a plugin's answer to the page, for any
// value a plugin may answer: bytes anywhere, NaN and infinities, text that is not UTF-8.
//
// Properties: the script is text any JavaScript engine takes as it stands (UTF-8, no raw control
// character or U+2028/U+2029, every literal closed, brackets paired); it is exactly the call
// the page script expects, whose callback id literal reads back as the id and whose arguments
// are one JSON value equal to what the page's JSON.parse would make of the answer; the reply
// entry carries the same arguments.

#include "FuzzSupport.hpp"
#include "TEVJSONSerializing.hpp"
#include "TEVPluginResult.hpp"

#include <algorithm>

using Platform::JsonValue;

namespace {

constexpr std::string_view kHead = "tevara.require('tevara/exec').nativeCallback(";
constexpr std::string_view kIdAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-";

// The command delegate admits only ids of this alphabet, at most 100 characters long.
std::string idFrom(FuzzSupport::FuzzInput& input) {
    std::string id = input.text().substr(0, 100);
    for (char& c : id)
        c = kIdAlphabet[static_cast<unsigned char>(c) % kIdAlphabet.size()];
    return id;
}

JsonValue parsedArguments(std::string_view text, const std::string& script) {
    const JsonValue parsed = JsonValue::parse(text, nullptr, false);
    FuzzSupport::check(!parsed.is_discarded(), "the arguments are not one JSON value", script);
    return parsed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSupport::prepare();
    FuzzSupport::FuzzInput input(data, size);
    const auto status = static_cast<TEVCommandStatus>(input.small(9));
    const std::uint8_t flags = input.byte();
    const std::string id = idFrom(input);
    const std::optional<JsonValue> message =
        flags & 1 ? std::nullopt : std::optional(FuzzSupport::arbitraryValue(input));
    TEVPluginResult result(status, message);
    result.setKeepCallbackAsBool(flags & 2);
    const JsonValue expected = message ? FuzzSupport::asWritten(*message) : JsonValue();

    const std::string script = result.callbackScript(id);
    if (const auto problem = FuzzSupport::scriptProblem(script))
        FuzzSupport::fail("the callback script is not safe script text: " + *problem, script);
    FuzzSupport::check(script.starts_with(kHead), "the script calls something else", script);
    const auto literal = FuzzSupport::stringLiteralAt(std::string_view(script).substr(kHead.size()));
    FuzzSupport::check(literal && literal->first == id, "the callback id does not read back",
                       script);
    const std::string statusText = "," + std::to_string(unsigned{status}) + ",";
    const std::string tail = result.keepCallback() ? ",1, 1)" : ",0, 1)";
    const std::size_t argumentsStart = kHead.size() + literal->second + statusText.size();
    FuzzSupport::check(script.compare(kHead.size() + literal->second, statusText.size(),
                                      statusText) == 0 &&
                           script.ends_with(tail) && script.size() >= argumentsStart + tail.size(),
                       "the script's status or flags are not where the page reads them", script);
    const std::string_view arguments =
        std::string_view(script).substr(argumentsStart, script.size() - argumentsStart - tail.size());
    FuzzSupport::check(parsedArguments(arguments, script) == expected,
                       "the arguments do not read back as the answer", script);
    FuzzSupport::check(result.argumentsAsJSON() == arguments,
                       "the arguments' text differs from the script's", script);

    std::string reply = "[";
    result.appendReplyEntry(reply, id);
    reply.push_back(']');
    if (const auto problem = FuzzSupport::scriptProblem(reply))
        FuzzSupport::fail("the reply is not safe text: " + *problem, reply);
    const JsonValue entries = parsedArguments(reply, reply);
    FuzzSupport::check(entries.size() == 1 && entries[0].size() == 4 && entries[0][0] == id &&
                           entries[0][1] == unsigned{status} && entries[0][2] == expected &&
                           entries[0][3] == (result.keepCallback() ? 1 : 0),
                       "the reply entry does not carry the answer", reply);

    if (message && (message->is_array() || message->is_object())) {
        const auto text = tev_JSONString(*message);
        FuzzSupport::check(text && parsedArguments(*text, *text) == expected,
                           "the JSON text of a container does not read back", text.value_or(""));
    }
    return 0;
}
