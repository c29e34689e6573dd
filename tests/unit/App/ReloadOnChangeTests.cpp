/*
 * Checks the message for changed files: the first name gets the www/ prefix and the rest are
 * counted, so three names give "2 other files".
 */
#include "Commands/ReloadOnChange.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ReloadOnChangeTest, TheReloadLineNamesTheFirstChangeAndCountsTheOthers) {
    EXPECT_EQ(reloadLine({"index.html"}), "Reloaded after a change to www/index.html");
    EXPECT_EQ(reloadLine({"css/app.css", "index.html"}),
              "Reloaded after changes to www/css/app.css and 1 other file");
    EXPECT_EQ(reloadLine({"a.js", "b.js", "c.js"}),
              "Reloaded after changes to www/a.js and 2 other files");
}

} // namespace
