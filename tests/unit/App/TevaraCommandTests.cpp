#include "LogCapture.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/URL.hpp"
#include "TEVPluginNotifications.hpp"
#include "TemporaryAppPackage.hpp"
#include "TevaraCommand.hpp"

#include <gtest/gtest.h>

namespace {

TEST(TevaraCommandTest, ParsesTheRunCommand) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> package; // nullopt: refused
        Platform::Size size;
        std::optional<std::string> openURL;
    };
    const std::vector<Case> cases = {
        {{}, "showcase", {1024, 768}, std::nullopt},
        {{"run"}, "showcase", {1024, 768}, std::nullopt},
        {{"run", "apps/demo", "--size", "800x600"}, "apps/demo", {800, 600}, std::nullopt},
        {{"run", "--open-url", "demo://x?y=1", "apps/demo"},
         "apps/demo",
         {1024, 768},
         "demo://x?y=1"},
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
        if (!testCase.package) {
            EXPECT_FALSE(command.has_value()) << joined;
            EXPECT_FALSE(error.empty()) << joined;
            continue;
        }
        ASSERT_TRUE(command.has_value()) << joined << error;
        EXPECT_EQ(command->package, *testCase.package) << joined;
        EXPECT_EQ(command->size, testCase.size) << joined;
        EXPECT_EQ(command->openURL, testCase.openURL) << joined;
    }
}

} // namespace

namespace {

TEST(TevaraRunTest, RunsThePackageHeadlessAndRelaysTheOpenUrl) {
    LogCapture log;
    std::vector<std::string> opened;
    auto observation = Platform::NotificationCenter::defaultCenter().addObserver(
        TEVPluginHandleOpenURLNotification, [&](const Platform::Notification& notification) {
            opened.push_back(std::any_cast<Platform::URL>(notification.object).absoluteString());
        });
    const std::filesystem::path showcase = TEVARA_SOURCE_DIR "/examples/showcase";
    EXPECT_EQ(runTevara({showcase, {640, 480}, "showcase://item/7"}), 0);
    EXPECT_TRUE(log.contains(
        "Loading " + Platform::URL::fileURLWithPath(showcase / "www/index.html").absoluteString()));
    EXPECT_EQ(opened, std::vector<std::string>{"showcase://item/7"});
}

TEST(TevaraRunTest, AStartupStopEndsTheRunWithItsMessage) {
    LogCapture log;
    TemporaryAppPackage broken;
    broken.write("www/index.html", "<html></html>");
    EXPECT_EQ(runTevara({broken.root()}), 1);
    EXPECT_TRUE(log.contains("ERROR: config.xml not found in the main bundle!"));

    broken.write("config.xml", "<widget><content src='index.html'></widget>");
    EXPECT_EQ(runTevara({broken.root()}), 1);
    EXPECT_TRUE(log.contains("config.xml parse error line 1 col 37"));

    EXPECT_EQ(runTevara({broken.root() / "missing"}), 1);
}

} // namespace
