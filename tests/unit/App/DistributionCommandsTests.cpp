/*
 * Runs the install, uninstall and package commands in this process and checks their exit status,
 * their messages and the files they leave. Desktop files go to the applications folder under xdg's
 * data folder, which the tests of this program share, while the app package is made anew for each
 * test. A test that puts a desktop file there therefore has to remove it before it ends. run wraps
 * one command and captures both output streams.
 */
#include "DistributionCommands.hpp"
#include "TemporaryAppPackage.hpp"
#include "TevaraResources.hpp"

#include <fstream>
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// Set up during static initialisation, before main starts any test, so the commands and the path
// helpers below agree on the folders.
const auto* const xdg = registerPrivateXdgEnvironment();

// A file that cannot be opened reads as empty text, so a search in it finds nothing. The check
// after uninstalling relies on this: a mimeinfo.cache that is gone counts as one that does not
// name the app.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a program wrote to stdout and stderr, and its exit status, for one command.
struct Outcome {
    // Empty when the arguments are not a distribution command, as for "run"; otherwise the exit
    // status.
    std::optional<int> status;
    std::string output;
    std::string errors;
};

Outcome run(const std::vector<std::string>& arguments) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Outcome outcome;
    outcome.status = runDistributionCommand(arguments);
    // Flushed while stdout is still redirected, so that buffered text ends up in this outcome.
    std::fflush(stdout);
    outcome.output = testing::internal::GetCapturedStdout();
    outcome.errors = testing::internal::GetCapturedStderr();
    return outcome;
}

// The app declares the schemes "demo" and "Demo-Two". The capitals are deliberate: the messages
// and the MimeType line must show demo-two.
class DistributionCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        package.write("config.xml",
                      TemporaryAppPackage::configXml("<name>Demo</name><icon src=\"icon.png\"/>"));
        package.write("icon.png", "png");
        package.write("Info.plist",
                      "<plist><dict><key>CFBundleIdentifier</key><string>org.example.Demo</string>"
                      "<key>CFBundleURLTypes</key><array><dict><key>CFBundleURLSchemes</key>"
                      "<array><string>demo</string><string>Demo-Two</string></array></dict>"
                      "</array></dict></plist>");
        package.write("www/index.html", "<p>demo</p>");
    }

    std::filesystem::path applications() const { return xdg->folder("data") / "applications"; }
    // The file is named after the app's id, which is why uninstalling works with the id alone,
    // without the package.
    std::filesystem::path desktopFile() const {
        return applications() / "org.example.Demo.desktop";
    }

    TemporaryAppPackage package;
};

// Goes through the whole cycle twice, removing once by package folder and once by id, and ends
// with nothing installed, which the other tests need.
TEST_F(DistributionCommandsTest, InstallWritesTheDesktopFileAndUninstallRemovesIt) {
    const auto installed = run({"install", package.root().string()});
    EXPECT_EQ(installed.status, 0) << installed.errors;
    EXPECT_EQ(installed.output,
              "Installed " + desktopFile().string() + "\nOpens demo: URLs\nOpens demo-two: URLs\n");
    const std::string text = readFile(desktopFile());
    // The line breaks at both ends make this match a whole line. The paths are expected without
    // quotes, so the test needs a temporary folder and an executable path that Exec can hold
    // unquoted.
    EXPECT_NE(text.find("\nExec=" + TevaraResources::executable().string() + " run " +
                        package.root().string() + " --open-url %u\n"),
              std::string::npos)
        << text;
    // An installed app's icon is an absolute path into its own folder, unlike the icon name that a
    // Debian package's entry uses.
    EXPECT_NE(text.find("\nIcon=" + (package.root() / "icon.png").string() + "\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nMimeType=x-scheme-handler/demo;x-scheme-handler/demo-two;\n"),
              std::string::npos)
        << text;
    // The desktop database (read by xdg-open) names the app for its schemes.
    EXPECT_NE(readFile(applications() / "mimeinfo.cache")
                  .find("x-scheme-handler/demo=org.example.Demo.desktop;"),
              std::string::npos);

    // Installing again replaces the file; uninstalling by package or by id removes it.
    EXPECT_EQ(run({"install", package.root().string()}).status, 0);
    const auto removed = run({"uninstall", package.root().string()});
    EXPECT_EQ(removed.status, 0) << removed.errors;
    EXPECT_EQ(removed.output, "Removed " + desktopFile().string() + "\n");
    EXPECT_FALSE(std::filesystem::exists(desktopFile()));
    EXPECT_EQ(readFile(applications() / "mimeinfo.cache").find("org.example.Demo"),
              std::string::npos);
    EXPECT_EQ(run({"install", package.root().string()}).status, 0);
    EXPECT_EQ(run({"uninstall", "org.example.Demo"}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(desktopFile()));

    const auto nothing = run({"uninstall", "org.example.Demo"});
    // Removing an app that is not installed is a failure with status 1, not a silent success, and
    // the message names the file and folder searched.
    EXPECT_EQ(nothing.status, 1);
    EXPECT_EQ(nothing.errors, "org.example.Demo is not installed: no org.example.Demo.desktop in " +
                                  applications().string() + "\n");
}

// The foreign file has exactly the name that install would write, but no X-Tevara-Package line.
// Both commands must fail and leave its content unchanged.
TEST_F(DistributionCommandsTest, ADesktopFileTevaraDidNotWriteIsLeftAlone) {
    // The folder may not exist yet when this test runs first or alone.
    std::filesystem::create_directories(applications());
    const std::string foreign = "[Desktop Entry]\nType=Application\nName=Other\nExec=other\n";
    std::ofstream(desktopFile()) << foreign;
    const auto installed = run({"install", package.root().string()});
    EXPECT_EQ(installed.status, 1);
    EXPECT_EQ(installed.errors, desktopFile().string() +
                                    " exists and was not written by tevara: it is left as it is\n");
    const auto removed = run({"uninstall", "org.example.Demo"});
    EXPECT_EQ(removed.status, 1);
    EXPECT_EQ(readFile(desktopFile()), foreign);
    // The folder is shared, and with this file left in it a later install of the same app would be
    // refused.
    std::filesystem::remove(desktopFile());
}

TEST_F(DistributionCommandsTest, BadInputIsExplainedAndWritesNothing) {
    struct Case {
        std::vector<std::string> arguments;
        // 2 stands for a command line that cannot be understood, 1 for a well-formed command that
        // failed.
        int status;
        std::string errors; // a part of what is written to stderr
    };
    TemporaryAppPackage noConfig;
    noConfig.write("www/index.html", "");
    TemporaryAppPackage badScheme;
    badScheme.write("config.xml", TemporaryAppPackage::configXml(""));
    badScheme.write("Info.plist",
                    "<plist><dict><key>CFBundleIdentifier</key><string>org.example.Bad</string>"
                    "<key>CFBundleURLTypes</key><array><dict><key>CFBundleURLSchemes</key>"
                    "<array><string>bad scheme</string></array></dict></array></dict></plist>");
    // The usage cases cover a missing package, one too many, an option install does not know,
    // package without --deb and --output without its value. "not an id" is neither an app folder
    // nor, with its spaces, an app id, so it passes the usage check and fails with 1.
    const std::vector<Case> cases = {
        {{"install"}, 2, "usage: tevara install <app-package>"},
        {{"install", "a", "b"}, 2, "usage:"},
        {{"install", "--deb"}, 2, "usage:"},
        {{"uninstall"}, 2, "usage:"},
        {{"package", package.root().string()}, 2, "usage:"},
        {{"package", "--deb"}, 2, "usage:"},
        {{"package", package.root().string(), "--deb", "--output"}, 2, "usage:"},
        {{"install", noConfig.root().string()}, 1, "has no config.xml"},
        {{"install", badScheme.root().string()}, 1, "the URL scheme \"bad scheme\" is not valid"},
        {{"package", badScheme.root().string(), "--deb"}, 1, "\"bad scheme\" is not valid"},
        {{"uninstall", "not an id"}, 1, "No app package or app id not an id"},
    };
    for (const auto& testCase : cases) {
        const auto outcome = run(testCase.arguments);
        EXPECT_EQ(outcome.status, testCase.status) << testCase.arguments[0];
        EXPECT_NE(outcome.errors.find(testCase.errors), std::string::npos)
            << testCase.arguments[0] << ": " << outcome.errors;
        // Errors belong on stderr alone, so a caller reading stdout gets nothing from a failed
        // command.
        EXPECT_EQ(outcome.output, "");
    }
    // The bad scheme has to be found before anything is written; a check made afterwards would
    // leave this file behind.
    EXPECT_FALSE(std::filesystem::exists(applications() / "org.example.Bad.desktop"));
    // "run" is no distribution command. The empty status tells the caller that it was not handled
    // here, as opposed to a failure.
    EXPECT_EQ(run({"run", package.root().string()}).status, std::nullopt);
}

} // namespace
