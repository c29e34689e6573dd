/*
 * Stores settings in a fresh TEVPreferences and reads them back through the raw, string, boolean
 * and number look-ups. Names match whatever their letter case, and each typed look-up has its own
 * rule for values of another type. The boolean and number tests run a table of stored values, with
 * defaults picked so that a result shows whether the value or the default was used. A LogCapture,
 * made before the look-ups it watches, shows which of them log.
 */
#include "LogCapture.hpp"
#include "TEVPreferences.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using Platform::JsonValue;

TEST(TEVPreferencesTest, NamesAreCaseInsensitiveOnEveryPath) {
    TEVPreferences preferences;
    preferences.setTevaraSetting("true", "DisallowOverscroll");
    // The bytes C3 84 are UTF-8 for a capital A with diaeresis and C3 A4 for the small one, so
    // this pair fails if only ASCII letters are folded.
    preferences.setTevaraSetting("x", "\xC3\x84rger");
    for (const char* name : {"disallowoverscroll", "DisallowOverscroll", "DISALLOWOVERSCROLL"})
        EXPECT_EQ(preferences.tevaraSettingForKey(name), JsonValue("true")) << name;
    EXPECT_EQ(preferences.tevaraSettingForKey("\xC3\xA4RGER"), JsonValue("x"));

    // Writing under another spelling replaces the entry, so the count stays at 2 and the old value
    // is gone. Folding names only on reading would leave a third entry here.
    preferences.setTevaraSetting("false", "DISALLOWoverscroll");
    EXPECT_EQ(preferences.size(), 2u);
    EXPECT_EQ(preferences.tevaraSettingForKey("disallowoverscroll"), JsonValue("false"));

    preferences.removeTevaraSetting("disallowOVERSCROLL");
    EXPECT_EQ(preferences.tevaraSettingForKey("DisallowOverscroll"), std::nullopt);
    EXPECT_EQ(preferences.size(), 1u);
}

TEST(TEVPreferencesTest, StringLookUpAnswersOnlyStrings) {
    TEVPreferences preferences;
    preferences.setTevaraSetting("error.html", "ErrorUrl");
    preferences.setTevaraSetting(3, "Number");
    preferences.setTevaraSetting(true, "Switch");
    EXPECT_EQ(preferences.tevaraStringSettingForKey("errorurl"), "error.html");
    // A number, a boolean and a missing name all give nullopt; nothing is converted to text.
    for (const char* name : {"Number", "Switch", "Missing"})
        EXPECT_EQ(preferences.tevaraStringSettingForKey(name), std::nullopt) << name;
}

TEST(TEVPreferencesTest, BooleanLookUpReadsOnlyTrueFalseOneAndZero) {
    struct Case {
        JsonValue stored;
        bool defaultValue;
        bool expected;
    };
    // Where expected differs from the default, the stored value was read. Where both are equal,
    // the value is one that is not understood and the default comes through: "yes" gives false
    // with a default of false and true with a default of true. Text is not trimmed or parsed as a
    // number, so " true" and "1.0" fall back although the number 1.0 counts as true.
    const std::vector<Case> cases = {
        {"true", false, true},
        {"TRUE", false, true},
        {"True", false, true},
        {"1", false, true},
        {"false", true, false},
        {"FALSE", true, false},
        {"0", true, false},
        {"yes", false, false},
        {"yes", true, true},
        {"on", false, false},
        {"no", true, true},
        {"2", false, false},
        {"", true, true},
        {" true", false, false},
        {"1.0", false, false},
        {1, false, true},
        {0, true, false},
        {1.0, false, true},
        {0.0, true, false},
        {2, false, false},
        {-1, true, true},
        {0.5, true, true},
        {true, false, true},
        {false, true, false},
        {nullptr, true, true},
        {JsonValue::array({1}), false, false},
        {JsonValue::object(), true, true},
    };
    LogCapture log;
    for (const auto& testCase : cases) {
        TEVPreferences preferences;
        preferences.setTevaraSetting(testCase.stored, "Key");
        EXPECT_EQ(preferences.tevaraBoolSettingForKey("key", testCase.defaultValue),
                  testCase.expected)
            << testCase.stored.dump() << " default " << testCase.defaultValue;
    }
    // A value that is present but not understood falls back silently; the log line is kept for
    // missing names.
    EXPECT_TRUE(log.lines().empty());
}

TEST(TEVPreferencesTest, MissingBooleanLogsTheNameAsPassedAndTheDefault) {
    TEVPreferences preferences;
    preferences.setTevaraSetting("true", "other");
    LogCapture log;
    // The name is logged in the spelling of the call, not in the folded form used for matching.
    EXPECT_FALSE(preferences.tevaraBoolSettingForKey("DisallowOverscroll", false));
    EXPECT_TRUE(preferences.tevaraBoolSettingForKey("AutoHideSplashScreen", true));
    EXPECT_EQ(
        log.lines(),
        (std::vector<std::string>{
            R"(The preference key "DisallowOverscroll" is not defined and will default to "FALSE")",
            R"(The preference key "AutoHideSplashScreen" is not defined and will default to "TRUE")"}));
}

TEST(TEVPreferencesTest, NumberLookUpReadsTheLeadingDecimalNumberInSinglePrecision) {
    const float inf = INFINITY;
    struct Case {
        JsonValue stored;
        double expected;
    };
    // Results pass through float before they are compared as double. 16777217 is 2^24 + 1, which a
    // float cannot hold, so it becomes 16777216, and 0.1 has to equal 0.1f rather than the double
    // 0.1. Values beyond the float range become infinity. Text without a leading number gives 0,
    // and an incomplete exponent is ignored, so "7e+" reads as 7.
    const std::vector<Case> cases = {
        {"250", 250},
        {"250ms", 250},
        {"abc", 0},
        {"x", 0},
        {"", 0},
        {"  \t\n12.5s", 12.5},
        {"-3", -3},
        {"+4", 4},
        {".5", 0.5},
        {"5.", 5},
        {"-.25x", -0.25},
        {".", 0},
        {"-", 0},
        {"1e3", 1000},
        {"2E-1", static_cast<double>(0.2f)},
        {"7e", 7},
        {"7e+", 7},
        {"1,5", 1},
        {"0x1A", 0},
        {"inf", 0},
        {"nan", 0},
        {"1e40", inf},
        {"-1e40", -inf},
        {"0.1", static_cast<double>(0.1f)},
        {"16777217", 16777216},
        {7, 7},
        {2.5, 2.5},
        {0.1, static_cast<double>(0.1f)},
        {1e300, inf},
        {16777217u, 16777216},
        {true, 1},
        {false, 0},
    };
    LogCapture log;
    for (const auto& testCase : cases) {
        TEVPreferences preferences;
        preferences.setTevaraSetting(testCase.stored, "Delay");
        // No case expects -99, so a look-up that wrongly fell back to the default would show.
        EXPECT_EQ(preferences.tevaraFloatSettingForKey("DELAY", -99), testCase.expected)
            << testCase.stored.dump();
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST(TEVPreferencesTest, NumberLookUpGivesTheDefaultWhenThereIsNoNumber) {
    TEVPreferences preferences;
    preferences.setTevaraSetting(nullptr, "null");
    preferences.setTevaraSetting(JsonValue::array({3}), "list");
    LogCapture log;
    // Null and a list count as no number and give the default, unlike the text "abc", which gives
    // 0. Unlike the boolean look-up, a missing name is not logged here.
    EXPECT_EQ(preferences.tevaraFloatSettingForKey("missing", 2.75), 2.75);
    EXPECT_EQ(preferences.tevaraFloatSettingForKey("null", 2.75), 2.75);
    EXPECT_EQ(preferences.tevaraFloatSettingForKey("List", 2.75), 2.75);
    EXPECT_TRUE(log.lines().empty());
}

} // namespace
