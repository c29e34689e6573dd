/*
 * Compares the scripts sent to the page when the keyboard shows or hides, character for character,
 * and checks how loosely typed JSON values are read as yes or no.
 */
#include "KeyboardEventScripts.hpp"
#include "Platform/BoolValue.hpp"

#include <gtest/gtest.h>

namespace {

TEST(KeyboardEventScriptsTest, HeightsReadAsTheShortestDecimalText) {
    // 0.1 must not show its binary rounding error, and 1e6 must come out without an exponent.
    const std::pair<double, const char*> cases[] = {
        {216, "216"}, {291.5, "291.5"}, {0, "0"}, {336.25, "336.25"}, {0.1, "0.1"}, {1e6, "1000000"},
    };
    for (const auto& [height, text] : cases)
        EXPECT_EQ(KeyboardEventScripts::formattedHeight(height), text) << height;
}

TEST(KeyboardEventScriptsTest, ShowAndHideEachRunTwoScriptsInOrder) {
    const auto show = KeyboardEventScripts::willShow(291.5);
    // The flag is set before the event fires, so a listener that reads isVisible sees the new
    // state.
    EXPECT_EQ(show[0], "tevara.plugins.Keyboard.isVisible = true; "
                       "tevara.fireWindowEvent('native.keyboardshow', { 'keyboardHeight': 291.5 "
                       "}); ");
    EXPECT_EQ(show[1],
              "tevara.fireWindowEvent('native.showkeyboard', { 'keyboardHeight': 291.5 }); ");
    const auto hide = KeyboardEventScripts::willHide();
    EXPECT_EQ(hide[0], "tevara.plugins.Keyboard.isVisible = false; "
                       "tevara.fireWindowEvent('native.keyboardhide'); ");
    EXPECT_EQ(hide[1], "tevara.fireWindowEvent('native.hidekeyboard'); ");
}

TEST(BoolValueTest, ValuesReadAsYesOrNo) {
    // Any number but zero is yes, even 0.5. In a text, leading blanks and zeros do not decide: the
    // third text with a 7 reads yes because of that 7, while 00 has nothing after its zeros and
    // reads no. Null and arrays read no.
    const std::pair<Platform::JsonValue, bool> cases[] = {
        {true, true},       {false, false},   {1, true},        {0, false},
        {0.5, true},        {"true", true},   {"YES", true},    {" \t007", true},
        {"00", false},      {"false", false}, {"no", false},    {"", false},
        {"  y", true},      {"-1", false},    {nullptr, false}, {Platform::JsonValue::array(), false},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(Platform::boolValue(value), expected) << value.dump();
}

} // namespace
