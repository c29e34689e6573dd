/*
 * Checks how JSON is written, read and quoted in log lines. Values go through tev_appendJSON or
 * tev_JSONString to text, and text goes through tev_JSONObject or tev_JSONFragment back to values.
 * Failures are seen in two places: an empty optional for the caller and one line held by a
 * LogCapture, which has to be alive before the failing call. Most tests compare whole strings, so
 * order, spacing and escapes all count. Nesting depth, size and parallel use get tests of their
 * own.
 */
#include "LogCapture.hpp"
#include "TEVJSONSerializing.hpp"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

namespace {

using Platform::JsonValue;
using namespace std::string_literals;

std::string compact(const JsonValue& value) {
    std::string text;
    tev_appendJSON(text, value);
    return text;
}

// A value nested `depth` arrays deep, built without recursion.
JsonValue nestedArrays(size_t depth) {
    // The root is itself the first level, which is why the loop starts at 1: depth 3 pushes twice
    // and gives [[[]]].
    JsonValue root = JsonValue::array();
    JsonValue* innermost = &root;
    for (size_t i = 1; i < depth; ++i) {
        innermost->push_back(JsonValue::array());
        // The pointer stays valid because each later push goes into the array it points at, never
        // into that array's parent.
        innermost = &innermost->back();
    }
    return root;
}

// A scalar as inner adds no level: depth 2 with "1" gives [[1]].
std::string nestedArrayText(size_t depth, std::string_view inner = "") {
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

struct WriteCase {
    const char* name;
    JsonValue value;
    std::string text;
};

TEST(TEVJSONSerializingTest, WritesEachKindOfValueCompactly) {
    // JsonValue::array is spelled out where a plain brace list could be taken for an object.
    // Object order is checked with "z" before "a", which sorted keys would fail. The bytes 1, 2, 3
    // fill one base64 group, so AQID carries no padding.
    const WriteCase cases[] = {
        {"null", nullptr, "null"},
        {"booleans", JsonValue::array({true, false}), "[true,false]"},
        {"int64 limits",
         JsonValue::array(
             {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}),
         "[-9223372036854775808,9223372036854775807]"},
        {"uint64 max", std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
        {"doubles, shortest round trip", JsonValue::array({0.1, 1.5, -2e-300, 1e300}),
         "[0.1,1.5,-2e-300,1e+300]"},
        {"non-finite numbers",
         JsonValue::array({std::nan(""), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()}),
         "[null,null,null]"},
        {"object members keep their order", JsonValue{{"z", 1}, {"a", JsonValue::object()}},
         R"({"z":1,"a":{}})"},
        {"empty containers", JsonValue::array({JsonValue::array(), JsonValue::object()}),
         "[[],{}]"},
        {"bytes anywhere become ArrayBuffer markers",
         JsonValue{{"a", JsonValue::array({Platform::bytesValue({1, 2, 3})})},
                   {"b", Platform::bytesValue({})}},
         R"({"a":[{"TEVType":"ArrayBuffer","data":"AQID"}],)"
         R"("b":{"TEVType":"ArrayBuffer","data":""}})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compact(c.value), c.text) << c.name;
}

struct StringCase {
    const char* name;
    std::string text;
    std::string written;
};

TEST(TEVJSONSerializingTest, EscapesStringsAndReplacesBadUtf8) {
    // The UTF-8 form of U+FFFD, the replacement character.
    const std::string fffd = "\xEF\xBF\xBD";
    const std::string longRun(21, 'a'); // longer than the eight-byte steps of the scanner
    // Every bad byte is replaced on its own: E2 82 followed by z gives two replacements, not one
    // for the whole sequence. The s suffix makes a std::string before '\0' is added, so the NUL
    // becomes part of the text. Literals are split after \xA8 because a hex escape would swallow a
    // following b as another digit.
    const StringCase cases[] = {
        {"quotes and backslashes", R"(a"b\c)", R"("a\"b\\c")"},
        {"control characters", "\b\f\n\r\t\x01\x1f"s + '\0', R"("\b\f\n\r\t\u0001\u001f\u0000")"},
        {"slash and DEL stay", "/\x7f", "\"/\x7f\""},
        {"non-ASCII text is copied", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        {"line and paragraph separators",
         "a\xE2\x80\xA8"
         "b\xE2\x80\xA9",
         R"("a\u2028b\u2029")"},
        {"a stray continuation byte", "a\x80z", "\"a" + fffd + "z\""},
        {"each byte of a truncated sequence", "a\xE2\x82z", "\"a" + fffd + fffd + "z\""},
        {"a truncated sequence at the end", "a\xF0\x9F\x98", "\"a" + fffd + fffd + fffd + "\""},
        {"NUL inside bad text", "\xFF"s + '\0' + "\xC3\xA9", "\"" + fffd + "\\u0000\xC3\xA9\""},
        {"overlong form", "\xC0\xAF", "\"" + fffd + fffd + "\""},
        {"surrogate", "\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\""},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},
        {"separator inside bad text", "\xFF\xE2\x80\xA8", "\"" + fffd + "\\u2028\""},
        {"specials after long runs", longRun + "\"" + longRun + "\n" + longRun + "\xE2\x80\xA9",
         "\"" + longRun + "\\\"" + longRun + "\\n" + longRun + "\\u2029\""},
        {"bad byte after a long run", longRun + "\xFE" + longRun,
         "\"" + longRun + fffd + longRun + "\""},
    };
    for (const auto& c : cases) {
        const std::string written = compact(c.text);
        EXPECT_EQ(written, c.written) << c.name;
        // Whatever went in, the page gets JSON it can parse.
        EXPECT_TRUE(tev_JSONFragment(written).has_value()) << c.name;
    }
}

TEST(TEVJSONSerializingTest, WritesAValueNestedFarDeeperThanTheStackWouldAllow) {
    // A writer that called itself for each level would need 100000 frames here.
    const size_t depth = 100000;
    const JsonValue deep = nestedArrays(depth);
    EXPECT_EQ(compact(deep), nestedArrayText(depth));
}

TEST(TEVJSONSerializingTest, JSONStringIsCompactForArraysAndPrettyForObjects) {
    // The outermost kind decides the layout, so the object inside this array stays compact too.
    const JsonValue array = JsonValue::array({1, "a", JsonValue{{"k", nullptr}}});
    EXPECT_EQ(tev_JSONString(array), R"([1,"a",{"k":null}])");

    const JsonValue object = {{"a", 1}, {"b", {1, 2}}, {"c", JsonValue::object()}, {"d", "x"}};
    // The expected text comes from the library's own four-space dump, which also spreads the inner
    // array {1, 2} over several lines.
    EXPECT_EQ(tev_JSONString(object), object.dump(4));

    const JsonValue withBytes = {{"b", Platform::bytesValue({0xFF})}};
    // The marker is laid out like any nested object, one indent deeper than its key. The single
    // byte 0xFF needs two padding signs.
    EXPECT_EQ(tev_JSONString(withBytes),
              "{\n    \"b\": {\n        \"TEVType\": \"ArrayBuffer\",\n        \"data\": \"/w==\"\n"
              "    }\n}");
}

TEST(TEVJSONSerializingTest, JSONStringOfAScalarLogsAndGivesNothing) {
    LogCapture log;
    EXPECT_EQ(tev_JSONString(JsonValue("text")), std::nullopt);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("NSArray JSONString error: ")) << log.lines()[0];
}

TEST(TEVJSONSerializingTest, JSONObjectDecodesNumbersByTheirKind) {
    const auto value = tev_JSONObject(
        R"([-9223372036854775808, 18446744073709551615, 1.5, 7, true, null, "s", {"k": []}])");
    ASSERT_TRUE(value.has_value());
    const JsonValue& v = *value;
    // is_number_integer also holds for unsigned numbers, so the second check is what proves the
    // signed kind.
    EXPECT_TRUE(v[0].is_number_integer() && !v[0].is_number_unsigned());
    EXPECT_EQ(v[0].get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
    // This number is above the int64 maximum, so only the unsigned kind can hold it exactly.
    EXPECT_TRUE(v[1].is_number_unsigned());
    EXPECT_EQ(v[1].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(v[2].is_number_float());
    EXPECT_EQ(v[3], 7);
    EXPECT_EQ(v[4], true);
    EXPECT_TRUE(v[5].is_null());
    EXPECT_EQ(v[6], "s");
    EXPECT_EQ(v[7], (JsonValue{{"k", JsonValue::array()}}));
}

TEST(TEVJSONSerializingTest, IntegersBeyondSixtyFourBitsBecomeDoubles) {
    // A page's JSON.stringify(2 ** 64) writes all digits.
    const auto value =
        tev_JSONObject(R"({"big": 18446744073709552000, "neg": -9223372036854775809})");
    // The first number is 385 above the uint64 maximum of 18446744073709551615, and the second is
    // one below the int64 minimum. Neither fits an integer kind.
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE((*value)["big"].is_number_float());
    EXPECT_DOUBLE_EQ((*value)["big"].get<double>(), 18446744073709552000.0);
    EXPECT_DOUBLE_EQ((*value)["neg"].get<double>(), -9223372036854775809.0);

    // Such a document ends at its last byte too, not at a NUL: what follows one is not ignored.
    LogCapture log;
    // The explicit length keeps the bytes after the NUL, which a plain C string would drop: 22 for
    // the list, one NUL and one bracket make 24.
    EXPECT_EQ(tev_JSONObject(std::string("[18446744073709552000]\0]", 24)), std::nullopt);
    EXPECT_EQ(tev_JSONObject(std::string("[1]\0]", 5)), std::nullopt);
}

TEST(TEVJSONSerializingTest, RepeatedKeysTakeTheLastValueInTheFirstPlace) {
    // The second "a" overwrites the value but not the position, so a stays ahead of b.
    EXPECT_EQ(compact(*tev_JSONObject(R"({"a":1,"b":2,"a":3})")), R"({"a":3,"b":2})");

    // The same for an object large enough to be indexed while it is filled.
    std::string text = "{";
    // Each of k0 to k99 ends with a comma, so the repeated k5 can be added directly as the last
    // member.
    for (int i = 0; i < 100; ++i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += R"("k5":"last"})";
    const auto value = tev_JSONObject(text);
    ASSERT_TRUE(value.has_value());
    // Still 100 members: the repeat added none. The checks below look k5 up by name and by
    // position, as the index and the order could disagree.
    EXPECT_EQ(value->size(), 100u);
    EXPECT_EQ((*value)["k5"], "last");
    EXPECT_EQ(value->begin().key(), "k0");
    EXPECT_EQ(std::next(value->begin(), 5).key(), "k5");
}

TEST(TEVJSONSerializingTest, JSONObjectRefusesScalarsAndMalformedTextWithTheFixedLine) {
    struct Case {
        std::string text;
        std::string errorStart; // empty: any error description
    };
    // The first two are valid JSON but have a scalar at the top. The others fail as text: cut
    // short, empty, followed by more, holding a bad byte, or starting a number with zero.
    const Case cases[] = {
        {"5", "JSON text did not start with array or object"},
        {R"("text")", "JSON text did not start with array or object"},
        {"[1,", ""},
        {"", ""},
        {"[1] [2]", ""},
        {"{\"a\":\"\xFF\"}", ""},
        {"[01]", ""},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps the count of one line tied to that input.
        LogCapture log;
        EXPECT_EQ(tev_JSONObject(c.text), std::nullopt) << c.text;
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u) << c.text;
        // Start and end of the line are fixed by these two checks, while the parser's own
        // description in between is left open where errorStart is empty.
        EXPECT_TRUE(lines[0].starts_with("NSString JSONObject error: " + c.errorStart)) << lines[0];
        // Quoted as it came, except that bad bytes are replaced.
        EXPECT_TRUE(lines[0].ends_with(", Malformed Data: " + tev_excerptForLog(c.text)))
            << lines[0];
    }
}

TEST(TEVJSONSerializingTest, AHugeMalformedInputIsQuotedOnlyInPart) {
    // About 21 million characters with neither the string nor the list closed.
    const std::string text = "[\"" + std::string(20 << 20, 'x');
    LogCapture log;
    EXPECT_EQ(tev_JSONObject(text), std::nullopt);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with(", Malformed Data: " + text.substr(0, 1024) + "[...]"));
    // The excerpt and its mark take 1029 characters, which leaves at most 470 for the rest of the
    // line.
    EXPECT_LT(lines[0].size(), 1500u);
}

TEST(TEVJSONSerializingTest, DeepNestingIsRefusedWithALogLine) {
    // 512 lists and objects are read, as a value posted from the page is, whether or not the
    // innermost one holds a value, and whichever reader takes the text: a wide integer sends it
    // down the other one.
    for (const std::string_view inner : {"", "1", "18446744073709552000"}) {
        EXPECT_TRUE(tev_JSONObject(nestedArrayText(512, inner)).has_value()) << inner;
        EXPECT_FALSE(tev_JSONObject(nestedArrayText(513, inner)).has_value()) << inner;
    }
    // The outer list counts as a level: 1 + 511 is the permitted 512, and 1 + 512 is one too many.
    EXPECT_TRUE(tev_JSONObject("[18446744073709552000," + nestedArrayText(511) + "]"));
    EXPECT_FALSE(tev_JSONObject("[18446744073709552000," + nestedArrayText(512) + "]"));

    // Each text is longer than the 1024 characters an excerpt keeps, so its line must end in the
    // cut mark. The shortest has 22 + 1200 + 1 = 1223.
    const std::string tooDeep[] = {
        nestedArrayText(100000),
        "[18446744073709552000," + nestedArrayText(100000) + "]",
        "[18446744073709552000," + nestedArrayText(600) + "]",
    };
    for (const auto& text : tooDeep) {
        LogCapture log;
        EXPECT_EQ(tev_JSONObject(text), std::nullopt);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("NSString JSONObject error: ")) << lines[0];
        EXPECT_TRUE(lines[0].ends_with("[...]"));
    }
}

TEST(TEVJSONSerializingTest, JSONFragmentTakesAnyValueAndLogsWithoutTheInput) {
    EXPECT_EQ(tev_JSONFragment(R"("abc")"), JsonValue("abc"));
    // A parsed null is an optional that holds a null value, which differs from the empty optional
    // of a failure.
    EXPECT_EQ(tev_JSONFragment("null"), JsonValue());
    EXPECT_EQ(tev_JSONFragment(" 2.5 "), JsonValue(2.5));

    LogCapture log;
    EXPECT_EQ(tev_JSONFragment("nul"), std::nullopt);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("NSString JSONObject error: "));
    // The prefix is the one tev_JSONObject logs, but the input is not quoted after it.
    EXPECT_EQ(log.lines()[0].find("Malformed Data"), std::string::npos);
}

TEST(TEVJSONSerializingTest, WrittenTextReadsBackAsTheSameValue) {
    const JsonValue value = {{"s", "line\nbreak \"quoted\" \xC3\xA9"},
                             {"n", JsonValue::array({-1, 2.25, 3000000000ULL})},
                             {"o", {{"t", true}, {"f", false}, {"z", nullptr}}}};
    std::string text;
    tev_appendJSON(text, value);
    EXPECT_EQ(tev_JSONObject(text), value);
    // Dereferencing is fine only because the value is an object; for a scalar tev_JSONString
    // returns an empty optional.
    EXPECT_EQ(tev_JSONObject(*tev_JSONString(value)), value);
}

TEST(TEVJSONSerializingTest, DecodesOnSeveralThreadsAtOnce) {
    // Large batches are decoded on background threads while the main thread decodes too.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the thread runs. The threads
        // only count mismatches, and the expectation is made after they end.
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 200; ++i) {
                const std::string text = "[" + std::to_string(t) + ",\"" +
                                         std::string(static_cast<size_t>(i * 37), 'x') + "\"]";
                const auto value = tev_JSONObject(text);
                // The empty check comes first, so a failed decode is counted and never
                // dereferenced. String lengths run from 0 to 199 * 37 = 7363.
                if (!value || (*value)[0] != t ||
                    (*value)[1].get_ref<const std::string&>().size() != static_cast<size_t>(i * 37))
                    ++wrong;
            }
        });
    }
    // Joining must come before the count is read, and a std::thread destroyed while joinable would
    // end the process.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST(TEVJSONSerializingTest, LengthEstimateIsExactWhenNothingNeedsEscaping) {
    const JsonValue value = {{"a", JsonValue::array({1, -2.5, "text", nullptr, true})},
                             {"b", Platform::bytesValue(Platform::Bytes(1000, 7))}};
    // The estimate has to include base64 growth: 1000 bytes make 334 groups, or 1336 characters
    // with padding.
    EXPECT_EQ(tev_JSONLengthEstimate(value), compact(value).size());
}

TEST(TEVJSONSerializingTest, ExcerptsKeepTheFirst1024Characters) {
    const std::string e = "\xC3\xA9";
    std::string exactly;
    for (int i = 0; i < 1024; ++i)
        exactly += e;
    // The limit counts characters, not bytes: these 1024 take 2048 bytes and are kept whole. One
    // more character brings the cut mark.
    EXPECT_EQ(tev_excerptForLog(exactly), exactly);
    EXPECT_EQ(tev_excerptForLog(exactly + "x"), exactly + "[...]");
    EXPECT_EQ(tev_excerptForLog("a\xFF"
                                "b"),
              "a\xEF\xBF\xBD"
              "b");
    // Each bad byte counts as one character.
    std::string replaced;
    for (int i = 0; i < 1024; ++i)
        replaced += "\xEF\xBF\xBD";
    EXPECT_EQ(tev_excerptForLog(std::string(5000, '\xFF')), replaced + "[...]");

    const JsonValue huge = JsonValue::array({std::string(1 << 20, 'y')});
    // The opening bracket and quote use two of the 1024 characters, which leaves 1022 for the y
    // run.
    EXPECT_EQ(tev_JSONExcerptForLog(huge), "[\"" + std::string(1022, 'y') + "[...]");
    EXPECT_EQ(tev_JSONExcerptForLog(JsonValue::array({1, "a"})), R"([1,"a"])");
}

} // namespace
