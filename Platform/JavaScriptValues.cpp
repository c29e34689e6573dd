#include "JavaScriptValues.hpp"

#include "Platform/GObjectPtr.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace Platform {

namespace {

constexpr std::size_t kMaxDepth = 512;
// List elements and object members of one value, all told. Counted from a list's length before
// its elements are read: a sparse list crosses from the page as its length alone, and reading
// its holes one by one could otherwise keep the host busy for minutes and fill its memory.
constexpr std::size_t kMaxMembers = std::size_t{1} << 24;

using Value = GObjectPtr<JSCValue>;

// By its bytes, since a JavaScript string may hold NUL characters.
std::string stringOf(JSCValue* value) {
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    if (!bytes)
        return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data ? data : "", size);
    g_bytes_unref(bytes);
    return text;
}

// The integer JSON.stringify writes for a large integral number: the shortest digits that read
// back as the number, padded with zeros (2**63 as 9223372036854776000). `number` is positive
// and below 2^64.
std::uint64_t writtenInteger(double number) {
    char buffer[40];
    const char* const end =
        std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific).ptr;
    std::uint64_t value = 0;
    int fractionDigits = 0;
    bool inFraction = false;
    const char* p = buffer;
    for (; p != end && *p != 'e'; ++p) {
        if (*p == '.') {
            inFraction = true;
            continue;
        }
        value = value * 10 + static_cast<std::uint64_t>(*p - '0');
        fractionDigits += inFraction;
    }
    int exponent = 0;
    std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exponent);
    for (int i = fractionDigits; i < exponent; ++i)
        value *= 10;
    return value;
}

// JSON.stringify's numbers, read back the way the bridge's JSON reader reads them.
JsonValue numberOf(double number) {
    if (!std::isfinite(number))
        return nullptr;
    const double magnitude = std::fabs(number);
    if (number != std::trunc(number) || magnitude >= 1e21) // written with a fraction or exponent
        return number;
    if (magnitude < 0x1p53)
        return static_cast<std::int64_t>(number);
    // Beyond 64 bits the reader takes the digits as a double, as it does below -2^63.
    if (number >= 0x1p64 || number <= -0x1p63)
        return number;
    const std::uint64_t written = writtenInteger(magnitude);
    if (number < 0)
        return -static_cast<std::int64_t>(written);
    if (written <= static_cast<std::uint64_t>(INT64_MAX))
        return static_cast<std::int64_t>(written);
    return written;
}

// The list under an ordered object, to add members without ordered_map's search for the key.
JsonValue::object_t::Container& members(JsonValue& object) {
    return static_cast<JsonValue::object_t::Container&>(object.get_ref<JsonValue::object_t&>());
}

// Whether every text and member name of a value has the UTF-8 form the engine's GLib API hands
// over: it cuts texts and names short at a lone surrogate, and names at NUL too, so they could
// name another member. Run in the value's own context, without recursion, on a value the reader
// found within its limits (so no cycle and at most 16777216 members).
constexpr std::string_view kReadsWholeSource = R"((function (root) {
    const stack = [root];
    while (stack.length > 0) {
        const value = stack.pop();
        if (typeof value === 'string') {
            if (!value.isWellFormed()) return false;
        } else if (value !== null && typeof value === 'object') {
            const names = Array.isArray(value) ? null : Object.keys(value);
            const length = names ? names.length : value.length;
            for (let i = 0; i < length; i++) {
                if (names && (!names[i].isWellFormed() || names[i].includes('\0'))) return false;
                stack.push(names ? value[names[i]] : value[i]);
            }
        }
    }
    return true;
}))";

// Kept in the context's global object rather than as data on the context: the function holds
// its context, which would then never be freed, nor its virtual machine with it. The web view
// drops the context it hands posted values in once the page is quiet, and makes a new one.
constexpr const char* kReadsWholeName = "__tevaraReadsWhole";

Value readsWholeFunction(JSCContext* context) {
    Value check = Value::adopt(jsc_context_get_value(context, kReadsWholeName));
    if (check && jsc_value_is_object(check.get()) && jsc_value_is_function(check.get()))
        return check;
    check = Value::adopt(jsc_context_evaluate(context, kReadsWholeSource.data(),
                                              static_cast<gssize>(kReadsWholeSource.size())));
    jsc_context_set_value(context, kReadsWholeName, check.get());
    return check;
}

bool readsWhole(JSCValue* value) {
    JSCContext* context = jsc_value_get_context(value);
    const Value answer = Value::adopt(jsc_value_function_call(
        readsWholeFunction(context).get(), JSC_TYPE_VALUE, value, G_TYPE_NONE));
    jsc_context_clear_exception(context);
    return answer && jsc_value_is_boolean(answer.get()) && jsc_value_to_boolean(answer.get());
}

// Asked of objects only: for any other value the engine first makes an object of it, and of
// null it makes a TypeError, stack trace and all.
bool isLeftOut(JSCValue* value) {
    return jsc_value_is_undefined(value) ||
           (jsc_value_is_object(value) && jsc_value_is_function(value));
}

// A list or object whose members are still to be read, and where they go.
struct Frame {
    Value container;
    JsonValue* target;
    std::vector<std::string> keys; // an object's own enumerable member names
    std::size_t length;
    std::size_t next = 0;
};

} // namespace

std::optional<JsonValue> jsonFromJavaScript(JSCValue* root, std::string* error) {
    JsonValue result;
    std::vector<Frame> stack;
    std::size_t membersLeft = kMaxMembers;
    // Writes a scalar into `slot`, or opens a container whose members the loop below reads.
    auto open = [&](Value value, JsonValue& slot) -> bool {
        JSCValue* v = value.get();
        if (jsc_value_is_string(v)) {
            slot = stringOf(v);
        } else if (jsc_value_is_number(v)) {
            slot = numberOf(jsc_value_to_double(v));
        } else if (jsc_value_is_boolean(v)) {
            slot = static_cast<bool>(jsc_value_to_boolean(v));
        } else if (jsc_value_is_array(v) || jsc_value_is_object(v)) {
            if (stack.size() == kMaxDepth) {
                if (error)
                    *error = "the value is nested deeper than 512 lists and objects";
                return false;
            }
            Frame frame{std::move(value), &slot, {}, 0};
            if (jsc_value_is_array(frame.container.get())) {
                slot = JsonValue::array();
                const Value length =
                    Value::adopt(jsc_value_object_get_property(frame.container.get(), "length"));
                frame.length = static_cast<std::size_t>(jsc_value_to_double(length.get()));
            } else {
                slot = JsonValue::object();
                if (char** names = jsc_value_object_enumerate_properties(frame.container.get())) {
                    for (char** name = names; *name; ++name)
                        frame.keys.emplace_back(*name);
                    g_strfreev(names);
                }
                frame.length = frame.keys.size();
            }
            if (frame.length > membersLeft) {
                if (error)
                    *error = "the value holds more than 16777216 list elements and object members";
                return false;
            }
            membersLeft -= frame.length;
            if (slot.is_object())
                members(slot).reserve(frame.length);
            stack.push_back(std::move(frame));
        } else {
            slot = nullptr;
        }
        return true;
    };

    if (!open(Value::retain(root), result))
        return std::nullopt;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.length) {
            stack.pop_back();
            continue;
        }
        const std::size_t index = frame.next++;
        JsonValue* target = frame.target;
        if (target->is_array()) {
            Value member = Value::adopt(jsc_value_object_get_property_at_index(
                frame.container.get(), static_cast<unsigned>(index)));
            auto& elements = target->get_ref<JsonValue::array_t&>();
            elements.emplace_back();
            if (isLeftOut(member.get()))
                continue;                                  // JSON.stringify writes null in a list
            if (!open(std::move(member), elements.back())) // may grow the stack: frame is stale
                return std::nullopt;
        } else {
            const std::string key = frame.keys[index];
            Value member =
                Value::adopt(jsc_value_object_get_property(frame.container.get(), key.c_str()));
            if (isLeftOut(member.get()))
                continue;
            // Member names are unique: no search through the members added so far.
            auto& added = members(*target).emplace_back(key, nullptr);
            if (!open(std::move(member), added.second))
                return std::nullopt;
        }
    }
    // Checked once the value is known to be within the limits, whose reading costs more.
    if (!readsWhole(root)) {
        if (error)
            *error = "the value holds text that cannot be read whole (a lone surrogate, or NUL in "
                     "a member name)";
        return std::nullopt;
    }
    return result;
}

JSCValue* newJavaScriptString(JSCContext* context, std::string text) {
    auto* held = new std::string(std::move(text));
    GBytes* bytes = g_bytes_new_with_free_func(
        held->data(), held->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
        held);
    JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
    g_bytes_unref(bytes);
    return value;
}

} // namespace Platform
