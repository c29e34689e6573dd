// Values a page posts, read straight from JavaScriptCore as the bridge reads a batch value.
//
// Properties: for a value of any kinds a page can post (numbers of every size, NaN, -0 and the
// infinities, strings of any UTF-16 code units, lone surrogates and NUL among them, booleans,
// null, undefined and functions, lists with holes, objects, nesting past the limit) the reading
// is what the bridge's JSON reader makes of JSON.stringify(value), number kinds included; a value
// holding a lone surrogate is refused (its texts would be cut short), and only such a value; a
// value nested deeper than 512 lists and objects is refused, never read halfway. Member names
// holding NUL are not made (refused as the reader says), nor two members of the same name, nor
// "__proto__".

#include "FuzzSupport.hpp"
#include "Platform/GObjectPtr.hpp"
#include "Platform/JavaScriptValues.hpp"
#include "TEVJSONSerializing.hpp"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>

using Platform::JsonValue;

namespace {

constexpr std::size_t kReaderDepth = 512;
constexpr std::size_t kSourceDepth = kReaderDepth + 8;

// Whether a surrogate without its partner was written (perhaps in a member left out after).
bool loneSurrogateWritten = false;

bool isHighSurrogate(unsigned unit) {
    return unit >= 0xd800 && unit <= 0xdbff;
}

bool isLowSurrogate(unsigned unit) {
    return unit >= 0xdc00 && unit <= 0xdfff;
}

// A string literal of the input's UTF-16 code units, every one escaped.
void writeString(FuzzSupport::FuzzInput& input, std::string& source, bool nameWithoutNul) {
    const std::size_t units = input.small(32);
    source += '"';
    unsigned previous = 0;
    for (std::size_t i = 0; i < units; ++i) {
        auto unit = static_cast<unsigned>(input.byte() << 8 | input.byte());
        if (nameWithoutNul && unit == 0)
            unit = 'x';
        if ((isHighSurrogate(previous) && !isLowSurrogate(unit)) ||
            (isLowSurrogate(unit) && !isHighSurrogate(previous)))
            loneSurrogateWritten = true;
        previous = isLowSurrogate(unit) && isHighSurrogate(previous) ? 0 : unit;
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", unit);
        source += escape;
    }
    if (isHighSurrogate(previous))
        loneSurrogateWritten = true;
    source += '"';
}

void writeNumber(double number, std::string& source) {
    if (std::isnan(number)) {
        source += "NaN";
    } else if (std::isinf(number)) {
        source += number < 0 ? "-Infinity" : "Infinity";
    } else {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", number); // reads back as the same double
        source += std::signbit(number) && number == 0 ? "-0" : text;
    }
}

// Writes one value's source; returns how deeply its lists and objects nest.
std::size_t writeValue(FuzzSupport::FuzzInput& input, std::string& source, std::size_t depth) {
    switch (input.byte()) {
    case 'n':
        source += "null";
        return 0;
    case 'u':
        source += "undefined";
        return 0;
    case 'F':
        source += "(function () {})";
        return 0;
    case 't':
        source += "true";
        return 0;
    case 'f':
        source += "false";
        return 0;
    case 'd':
        writeNumber(input.raw<double>(), source);
        return 0;
    case 'i':
        source += std::to_string(input.raw<std::int64_t>());
        return 0;
    case 's':
        writeString(input, source, false);
        return 0;
    case '[': {
        std::size_t deepest = 0;
        source += '[';
        while (depth < kSourceDepth && input.peek() && *input.peek() != ']') {
            if (*input.peek() == ',') { // a hole
                input.byte();
            } else {
                deepest = std::max(deepest, writeValue(input, source, depth + 1));
            }
            source += ',';
        }
        input.byte();
        source += ']';
        return deepest + 1;
    }
    case '{': {
        std::size_t deepest = 0;
        source += '{';
        // A later member of the same name would drop an earlier one, and "__proto__" sets the
        // prototype instead: names are written once, and that one never.
        std::set<std::string> names = {
            R"("\u005f\u005f\u0070\u0072\u006f\u0074\u006f\u005f\u005f")"};
        while (depth < kSourceDepth && input.peek() && *input.peek() != '}') {
            std::string name;
            writeString(input, name, true);
            std::string member;
            const std::size_t memberDepth = writeValue(input, member, depth + 1);
            if (!names.insert(name).second)
                continue;
            source += name + ':' + member + ',';
            deepest = std::max(deepest, memberDepth);
        }
        input.byte();
        source += '}';
        return deepest + 1;
    }
    default:
        source += std::to_string(input.byte());
        return 0;
    }
}

// Where two values first differ ("/3/key"), and what each holds there; empty when they are
// the same, number kinds included.
std::string firstDifference(const JsonValue& a, const JsonValue& b, const std::string& path = "") {
    if (a.type() == b.type() && a.is_array() && a.size() == b.size()) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (auto found = firstDifference(a[i], b[i], path + "/" + std::to_string(i));
                !found.empty())
                return found;
        return {};
    }
    if (a.type() == b.type() && a.is_object() && a.size() == b.size()) {
        for (auto left = a.begin(), right = b.begin(); left != a.end(); ++left, ++right) {
            if (left.key() != right.key())
                return path + ": member " + left.key() + " against " + right.key();
            if (auto found = firstDifference(*left, *right, path + "/" + left.key());
                !found.empty())
                return found;
        }
        return {};
    }
    const std::string shownA = a.is_structured() ? a.type_name() : a.dump();
    const std::string shownB = b.is_structured() ? b.type_name() : b.dump();
    return a == b && shownA == shownB ? std::string()
                                      : (path.empty() ? "/" : path) + ": " + shownA + " (" +
                                            a.type_name() + ") against " + shownB + " (" +
                                            b.type_name() + ")";
}

// JavaScriptCore keeps something of every program a context has run, so a context that runs a
// new one per input grows by a kilobyte each (two gigabytes in a million inputs, past
// libFuzzer's memory limit). A fresh context, made now and then, starts from nothing again.
// The last one is left to the process's end, as the engine's own machinery is.
JSCContext* freshContext() {
    constexpr unsigned kInputsPerContext = 10000;
    static JSCContext* context = nullptr;
    static unsigned inputs = 0;
    if (inputs++ % kInputsPerContext == 0) {
        if (context)
            g_object_unref(context);
        context = jsc_context_new();
    }
    return context;
}

} // namespace

// JavaScriptCore sets up its machine once per process and keeps what it allocates for it
// reachable from its own heap, which LeakSanitizer does not scan: reported as a leak from the
// first input on. Suppressed for this program only.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libjavascriptcoregtk-6.0.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSupport::prepare();
    JSCContext* const context = freshContext();
    FuzzSupport::FuzzInput input(data, size);
    loneSurrogateWritten = false;
    std::string source = "(";
    const std::size_t depth = writeValue(input, source, 0);
    source += ")";

    const auto value = Platform::GObjectPtr<JSCValue>::adopt(
        jsc_context_evaluate(context, source.c_str(), static_cast<gssize>(source.size())));
    FuzzSupport::check(value && !jsc_context_get_exception(context),
                       "the made source does not evaluate", source);
    std::string error;
    const auto read = Platform::jsonFromJavaScript(value.get(), &error);
    // A name cut short at a lone surrogate names no member, so what lies below it may go unseen
    // before the value is refused for the name.
    const bool refusedForText =
        loneSurrogateWritten && error == "the value holds text that cannot be read whole (a lone "
                                         "surrogate, or NUL in a member name)";
    if (depth > kReaderDepth) {
        FuzzSupport::check(!read &&
                               (error == "the value is nested deeper than 512 lists and objects" ||
                                refusedForText),
                           "a value nested too deeply is read", source);
        return 0;
    }
    if (!read) {
        FuzzSupport::check(refusedForText, "a value within the limits is refused: " + error,
                           source);
        return 0;
    }
    FuzzSupport::check(FuzzSupport::allTextIsUTF8(*read),
                       "the reading holds text that is not UTF-8", source);

    const std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_json(value.get(), 0), g_free);
    jsc_context_clear_exception(context);
    if (!text) // undefined or a function alone: JSON.stringify writes nothing
        return 0;
    auto expected = tev_JSONFragment(text.get());
    const auto readsAsTheText = [&] {
        return expected && *read == *expected && read->dump() == expected->dump();
    };
    if (readsAsTheText())
        return 0;
    // Text with integers beyond 64 bits goes through nlohmann's reader, which tells an integer
    // from a double by errno after strtoull. Under the sanitizers this target is fuzzed with,
    // the SIGUSR1 that JavaScriptCore sends this thread now and then can leave errno at EINTR
    // (never seen without them), and a small integer then reads as a double: the text is read
    // once more.
    expected = tev_JSONFragment(text.get());
    if (readsAsTheText())
        return 0;
    // Each side once more, to tell a reading that changes from a text that does.
    const auto readAgain = Platform::jsonFromJavaScript(value.get(), nullptr);
    const std::unique_ptr<char, decltype(&g_free)> textAgain(jsc_value_to_json(value.get(), 0),
                                                             g_free);
    FuzzSupport::fail(
        "the reading differs from the JSON text's",
        std::string("at ") +
            (expected ? firstDifference(*read, *expected) : "the JSON text does not read") +
            "; read again: " + (readAgain == read ? "the same" : "otherwise") +
            "; written again: " +
            (textAgain && std::string_view(textAgain.get()) == text.get() ? "the same"
                                                                           : "otherwise") +
            "\n" + source);
}
