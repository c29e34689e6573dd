/*
 * Runs the device plugin inside a test host and checks the dictionary it answers, how its
 * identifier is made, stored and reused, and how a version is read out of os-release text. The
 * fixture registers the plugin class and writes the config; startHost then builds a fresh host and
 * points its plugin at a UserDefaults owned by the test. Opening a second UserDefaults on the same
 * folder plays the part of an app restart.
 */
#include "DeviceModelVersion.hpp"
#include "HostFixture.hpp"
#include "PrivateFolders.hpp"
#include "TEVClassRegistry.hpp"
#include "TEVCommandQueue.hpp"
#include "TEVDevice.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginResult.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/utsname.h>

namespace {

using Platform::JsonValue;
using Platform::UserDefaults;

[[maybe_unused]] const PrivateXdgEnvironment* const xdg = registerPrivateXdgEnvironment();

constexpr char appId[] = "org.example.device";

class TEVDeviceTest : public HostFixture {
protected:
    TEVDeviceTest() {
        TEVClassRegistry::shared().addPlugin<TEVDevice>("TEVDevice");
        writeConfig(
            R"(<feature name="Device"><param name="ios-package" value="TEVDevice"/></feature>)");
    }

    // A host whose device plugin keeps its identifier in `defaults`, as after a start.
    TEVDevice& startHost(UserDefaults& defaults) {
        host_.reset();
        makeHost();
        auto device = std::dynamic_pointer_cast<TEVDevice>(host().getCommandInstance("Device"));
        EXPECT_NE(device, nullptr);
        // The plugin gets the address of the caller's object, so a test must not ask for the
        // identifier once that object is gone.
        device->setUserDefaults(&defaults);
        return *device;
    }

    TemporaryFolder config;
};

// Tries /etc/os-release, then /usr/lib/os-release, then the kernel release. A file that cannot be
// opened reads as empty text, which holds no version and so falls through to the next source.
std::string expectedVersion() {
    std::ifstream stream("/etc/os-release");
    std::stringstream contents;
    contents << stream.rdbuf();
    if (auto version = DeviceModelVersion::osReleaseVersionId(contents.str()))
        return *version;
    std::ifstream usrStream("/usr/lib/os-release");
    std::stringstream usrContents;
    usrContents << usrStream.rdbuf();
    if (auto version = DeviceModelVersion::osReleaseVersionId(usrContents.str()))
        return *version;
    utsname name{};
    uname(&name);
    return name.release;
}

TEST_F(TEVDeviceTest, AnswersTheSevenProperties) {
    UserDefaults defaults(appId, config.path());
    startHost(defaults);
    engine().evaluatedScripts.clear();
    host().commandQueue()->execute(
        TEVInvokedUrlCommand(JsonValue::array(), "Device1", "Device", "getDeviceInfo"));
    drainMainLoop();

    const auto uuid = defaults.objectForKey("TEVUUID");
    ASSERT_TRUE(uuid && uuid->is_string());
    EXPECT_TRUE(
        std::regex_match(uuid->get<std::string>(),
                         std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-"
                                    "[0-9A-F]{12}")))
        << *uuid;
    utsname name{};
    ASSERT_EQ(uname(&name), 0);
    // The uuid is taken from the store, so the comparison also proves that the command saved the
    // identifier it answered.
    const JsonValue expected = {
        {"manufacturer", "Apple"},      {"model", name.machine}, {"platform", "iOS"},
        {"version", expectedVersion()}, {"uuid", *uuid},         {"tevara", "7.1.1"},
        {"isVirtual", false},
    };
    EXPECT_FALSE(expected["version"].get<std::string>().empty());
    EXPECT_EQ(
        engine().evaluatedScripts,
        std::vector<std::string>{TEVPluginResult::messageAsDictionary(TEVCommandStatus_OK, expected)
                                     .callbackScript("Device1")});
}

TEST_F(TEVDeviceTest, TheIdentifierIsMadeOnceAndKeptAcrossRestarts) {
    std::string first;
    {
        UserDefaults defaults(appId, config.path());
        auto& device = startHost(defaults);
        EXPECT_FALSE(defaults.objectForKey("TEVUUID"));
        first = device.uniqueAppInstanceIdentifier();
        EXPECT_EQ(device.uniqueAppInstanceIdentifier(), first);
        EXPECT_EQ(device.deviceProperties()["uuid"], first);
        // The host goes before defaults leaves its scope, so no plugin is left holding a pointer
        // to a dead store.
        host_.reset();
    }
    UserDefaults reopened(appId, config.path());
    auto& device = startHost(reopened);
    EXPECT_EQ(device.uniqueAppInstanceIdentifier(), first);

    TemporaryFolder otherInstall;
    UserDefaults other(appId, otherInstall.path());
    // The other folder starts empty, so the same plugin instance has to make a new identifier and
    // not repeat one it remembers.
    device.setUserDefaults(&other);
    EXPECT_NE(device.uniqueAppInstanceIdentifier(), first);
}

TEST_F(TEVDeviceTest, AStoredIdentifierIsKeptAsItIsAndAnUnusableOneIsReplaced) {
    UserDefaults defaults(appId, config.path());
    auto& device = startHost(defaults);
    defaults.setObject("TEVUUID", "made-by-an-older-version");
    EXPECT_EQ(device.uniqueAppInstanceIdentifier(), "made-by-an-older-version");

    // A number, an empty string and an object cannot serve as identifiers. The replacement has 36
    // characters, 32 hex digits and 4 hyphens, and is written back over the bad value.
    for (const JsonValue& unusable : {JsonValue(42), JsonValue(""), JsonValue::object()}) {
        defaults.setObject("TEVUUID", unusable);
        const std::string made = device.uniqueAppInstanceIdentifier();
        EXPECT_EQ(made.size(), 36u) << unusable;
        EXPECT_EQ(defaults.objectForKey("TEVUUID"), JsonValue(made));
    }
}

// Quotes of either kind are dropped, and a missing last newline or a carriage return does no harm.
// The key must start its line, so neither XVERSION_ID nor an indented VERSION_ID counts, and an
// empty value is no version.
TEST(DeviceModelVersionTest, VersionIdFromOsRelease) {
    const struct {
        std::string text;
        std::optional<std::string> version;
    } cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n", "12"},
        {"VERSION_ID=22.04", "22.04"},
        {"ID=arch\nVERSION_ID='3.19'\r\n", "3.19"},
        {"ID=debian\nPRETTY_NAME=\"Debian trixie/sid\"\n", std::nullopt},
        {"VERSION_ID=\"\"\n", std::nullopt},
        {"XVERSION_ID=1\n VERSION_ID=2\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, version] : cases)
        EXPECT_EQ(DeviceModelVersion::osReleaseVersionId(text), version) << text;
}

} // namespace
