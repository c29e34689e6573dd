#include "Platform/GObjectPtr.hpp"
#include "Platform/JavaScriptValues.hpp"

#include <gtest/gtest.h>
#include <memory>

// JavaScriptCore keeps what it allocates to run functions reachable from its own heap, which
// LeakSanitizer does not scan: reported as leaks once a function has run. Suppressed for this
// program only.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libjavascriptcoregtk-6.0.so\n";
}

namespace {

using Platform::JsonValue;

class JavaScriptValuesTest : public ::testing::Test {
protected:
    Platform::GObjectPtr<JSCValue> evaluate(const std::string& code) {
        return Platform::GObjectPtr<JSCValue>::adopt(
            jsc_context_evaluate(context_.get(), code.c_str(), -1));
    }
    // What the bridge read from the value's JSON text before.
    JsonValue throughText(JSCValue* value) {
        const std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_json(value, 0), g_free);
        return text ? JsonValue::parse(text.get()) : JsonValue();
    }

    Platform::GObjectPtr<JSCContext> context_ =
        Platform::GObjectPtr<JSCContext>::adopt(jsc_context_new());
};

TEST_F(JavaScriptValuesTest, AValueReadsAsItsJSONTextWouldRead) {
    const char* const values[] = {
        "[1, -0, 1.5, 2**53, 2**53 + 2, -(2**63), -(2**63) + 1024, 2**63, 2**64 - 2048, 2**64, "
        "1e21, "
        "123456789012345680000, NaN, -Infinity, 'tëxt\\u2028😀', "
        "true, false, null, undefined, function () {}, [], {}]",
        "({b: 1, a: [{}], u: undefined, f: function () {}, n: {deep: [[null]]}, '': 'empty key'})",
        "'a string alone'",
        "['NUL \\u0000 inside', {nul: '\\u0000'}]",
        "42",
        "[1, , 3, new Array(4)]", // holes
        // Many members keep their order.
        "Object.fromEntries(Array.from({length: 2000}, (_, i) => ['k' + (1999 - i), i]))",
        "[['cb1', 'Echo', 'echo', ['x'.repeat(100000)]], [null, 'Echo', 'note', [{}]]]",
    };
    for (const char* code : values) {
        const auto value = evaluate(code);
        ASSERT_TRUE(value) << code;
        const auto read = Platform::jsonFromJavaScript(value.get());
        ASSERT_TRUE(read) << code;
        EXPECT_EQ(*read, throughText(value.get())) << code;
        EXPECT_EQ(read->dump(), throughText(value.get()).dump()) << code << ": number kinds too";
    }
}

TEST_F(JavaScriptValuesTest, ValuesTooDeepOrTooLargeAreRefused) {
    const auto nested = [&](int depth) {
        return evaluate("(function () { let v = 1; for (let i = 0; i < " + std::to_string(depth) +
                        "; i++) v = i % 2 ? [v] : {v}; return v; })()");
    };
    EXPECT_TRUE(Platform::jsonFromJavaScript(nested(512).get()));
    std::string error;
    EXPECT_FALSE(Platform::jsonFromJavaScript(nested(513).get(), &error));
    EXPECT_EQ(error, "the value is nested deeper than 512 lists and objects");

    // A sparse list is refused by its length, before any of its holes is read; the members of
    // the whole value count together.
    for (const char* code : {"[Object.assign([], {length: 2**32 - 1})]",
                             "[{a: 1}, Object.assign([], {length: 2**24 - 2})]"}) {
        error.clear();
        EXPECT_FALSE(Platform::jsonFromJavaScript(evaluate(code).get(), &error)) << code;
        EXPECT_EQ(error, "the value holds more than 16777216 list elements and object members");
    }
}

TEST_F(JavaScriptValuesTest, TextThatCannotBeReadWholeIsRefusedNotChanged) {
    // The engine cuts texts and member names short at a lone surrogate (names at NUL too), where
    // a name may become another member's.
    const char* const refused[] = {
        "['a\\ud800b']",
        "[{text: '\\udc00'}]",
        "({'\\ud800': 1})",
        "({'\\ud800': undefined, '': null})",
        "({'a\\udc00b': 1, a: 2})",
        "({'a\\u0000b': 1})",
    };
    for (const char* code : refused) {
        std::string error;
        EXPECT_FALSE(Platform::jsonFromJavaScript(evaluate(code).get(), &error)) << code;
        EXPECT_EQ(error, "the value holds text that cannot be read whole (a lone surrogate, or NUL "
                         "in a member name)")
            << code;
    }
    // Empty texts and names, and surrogates in pairs, read as they are.
    const auto read =
        Platform::jsonFromJavaScript(evaluate("['', {'': ''}, '\\ud83d\\ude00']").get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->dump(), R"(["",{"":""},"😀"])");
}

// The web view hands posted values over in a context it drops once the page is quiet; whatever
// the reader keeps in a context must not keep the context, and its virtual machine, alive.
TEST(JavaScriptValuesContextTest, ReadingAValueLeavesItsContextFreeable) {
    JSCContext* context = jsc_context_new();
    g_object_add_weak_pointer(G_OBJECT(context), reinterpret_cast<gpointer*>(&context));
    for (int i = 0; i < 2; ++i) {
        const auto value = Platform::GObjectPtr<JSCValue>::adopt(
            jsc_context_evaluate(context, "[{text: 'a'}]", -1));
        ASSERT_TRUE(Platform::jsonFromJavaScript(value.get()));
    }
    g_object_unref(context);
    EXPECT_EQ(context, nullptr);
}

} // namespace
