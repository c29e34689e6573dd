/*
 * Feeds argument lists to the parser of the run command and compares every field of the result,
 * or, for a refused list, expects an error text and no command. A single table holds both kinds of
 * row.
 */
#include "TevaraCommand.hpp"

#include <gtest/gtest.h>

namespace {

TEST(TevaraCommandTest, ParsesTheRunCommand) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> package; // nullopt: refused
        Platform::Size size;
        std::optional<std::string> openURL;
        // The defaults from here on let rows leave out trailing fields. Rows are filled by
        // position, so a new field belongs at the end.
        std::optional<std::filesystem::path> screenshot = std::nullopt;
        bool testCamera = false;
        bool watch = false;
        bool inspect = false;
    };
    // With no arguments at all, the default package is run. A final --open-url without a value is
    // accepted, because a desktop entry's %u expands to nothing when the app is started without a
    // URL; --screenshot without a value is refused. A size needs two numbers, neither side may be
    // zero as in 0x600, and nothing may follow as in 800x600px.
    const std::vector<Case> cases = {
        {{}, "showcase", {1024, 768}, std::nullopt},
        {{"run"}, "showcase", {1024, 768}, std::nullopt},
        {{"run", "apps/demo", "--size", "800x600"}, "apps/demo", {800, 600}, std::nullopt},
        {{"run", "--open-url", "demo://x?y=1", "apps/demo"},
         "apps/demo",
         {1024, 768},
         "demo://x?y=1"},
        {{"run", "--screenshot", "shot.png"}, "showcase", {1024, 768}, std::nullopt, "shot.png"},
        {{"run", "--test-camera", "apps/demo"},
         "apps/demo",
         {1024, 768},
         std::nullopt,
         std::nullopt,
         true},
        {{"run", "apps/demo", "--watch", "--inspect"},
         "apps/demo",
         {1024, 768},
         std::nullopt,
         std::nullopt,
         false,
         true,
         true},
        {{"run", "--inspect"},
         "showcase",
         {1024, 768},
         std::nullopt,
         std::nullopt,
         false,
         false,
         true},
        {{"run", "apps/demo", "--open-url"}, "apps/demo", {1024, 768}, std::nullopt},
        {{"run", "--screenshot"}, std::nullopt, {}, std::nullopt},
        {{"run", "--size", "800"}, std::nullopt, {}, std::nullopt},
        {{"run", "--size", "0x600"}, std::nullopt, {}, std::nullopt},
        {{"run", "--size", "800x600px"}, std::nullopt, {}, std::nullopt},
        {{"run", "--verbose"}, std::nullopt, {}, std::nullopt},
        {{"serve"}, std::nullopt, {}, std::nullopt},
    };
    for (const auto& testCase : cases) {
        std::string error;
        const auto command = TevaraCommand::parse(testCase.arguments, "showcase", error);
        std::string joined;
        for (const auto& argument : testCase.arguments)
            joined += argument + " ";
        // The remaining fields of a refused row are placeholders and are not compared.
        if (!testCase.package) {
            EXPECT_FALSE(command.has_value()) << joined;
            EXPECT_FALSE(error.empty()) << joined;
            continue;
        }
        ASSERT_TRUE(command.has_value()) << joined << error;
        EXPECT_EQ(command->package, *testCase.package) << joined;
        EXPECT_EQ(command->size, testCase.size) << joined;
        EXPECT_EQ(command->openURL, testCase.openURL) << joined;
        EXPECT_EQ(command->screenshot, testCase.screenshot) << joined;
        EXPECT_EQ(command->testCamera, testCase.testCamera) << joined;
        EXPECT_EQ(command->watch, testCase.watch) << joined;
        EXPECT_EQ(command->inspect, testCase.inspect) << joined;
    }
}

} // namespace
