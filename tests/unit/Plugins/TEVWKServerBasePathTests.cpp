/*
 * Checks which folder the app's web content is served from at launch: the packaged www or a
 * snapshot chosen earlier. Each simulated launch builds a new package object and new defaults over
 * the same temporary folders, so a choice or version passes from one launch to the next only
 * through what was stored. A last table covers how the preference that disables updates is read.
 */
#include "PrivateFolders.hpp"
#include "TEVWKServerBasePath.hpp"
#include "TemporaryAppPackage.hpp"

#include <gtest/gtest.h>

namespace {

// The app's own folders live here, not in the user's.
[[maybe_unused]] const PrivateXdgEnvironment* const xdg = registerPrivateXdgEnvironment();

namespace fs = std::filesystem;
using namespace TEVWKServerBasePath;

std::string infoPlist(std::string_view code, std::string_view name) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleVersion</key><string>" +
           std::string(code) + "</string><key>CFBundleShortVersionString</key><string>" +
           std::string(name) + "</string></dict></plist>";
}

class ServerBasePathTest : public ::testing::Test {
protected:
    // The package as a given build of the app, and the defaults as they are on disk now: a
    // launch.
    std::unique_ptr<Platform::AppPackage> build(std::string_view code, std::string_view name) {
        package.write("Info.plist", infoPlist(code, name));
        return std::make_unique<Platform::AppPackage>(package.root());
    }
    std::unique_ptr<Platform::UserDefaults> launchDefaults() {
        return std::make_unique<Platform::UserDefaults>("org.example.quarra", config.path());
    }
    // The temporary package lives until the end of the return expression, long enough for the
    // call, and the path is returned by value.
    fs::path startPath(std::string_view code, std::string_view name, bool deployDisabled = false) {
        const auto defaults = launchDefaults();
        return getStartPath(*defaults, *build(code, name), www, deployDisabled);
    }
    std::optional<Platform::JsonValue> stored(std::string_view key) {
        return launchDefaults()->objectForKey(key);
    }

    TemporaryAppPackage package;
    TemporaryFolder config;
    // Initialised from the package's root, so it has to stay declared after the package.
    fs::path www = package.root() / "www";
};

TEST_F(ServerBasePathTest, AKeptSnapshotIsServedUntilAnotherBuildIsInstalled) {
    EXPECT_EQ(startPath("1", "1.0"), www) << "first launch";
    EXPECT_EQ(stored(lastBinaryVersionCodeKey), "1");
    EXPECT_EQ(stored(lastBinaryVersionNameKey), "1.0");

    // No v2 folder is created, so the result below rests on the kept name alone, joined again to
    // the snapshots folder.
    persistServerBasePath(*launchDefaults(), snapshotsFolder() / "v2");
    EXPECT_EQ(stored(serverBasePathKey), "v2") << "only the folder's name is kept";
    EXPECT_EQ(startPath("1", "1.0"), snapshotsFolder() / "v2");
    EXPECT_EQ(startPath("1", "1.0"), snapshotsFolder() / "v2") << "kept across launches";

    // Updates disabled: www, and the kept choice and versions are left alone.
    EXPECT_EQ(startPath("2", "2.0", true), www);
    EXPECT_EQ(stored(serverBasePathKey), "v2");
    EXPECT_EQ(stored(lastBinaryVersionCodeKey), "1");

    // A new version name alone counts as a new build, so does a new code alone.
    EXPECT_EQ(startPath("1", "1.1"), www);
    EXPECT_EQ(stored(serverBasePathKey), "");
    EXPECT_EQ(stored(lastBinaryVersionNameKey), "1.1");
    // Neither the foreign parent folder nor the closing slash matters: "v3" is kept and looked up
    // among the snapshots.
    persistServerBasePath(*launchDefaults(), "/somewhere/else/v3/");
    EXPECT_EQ(startPath("1", "1.1"), snapshotsFolder() / "v3");
    EXPECT_EQ(startPath("7", "1.1"), www);
    EXPECT_EQ(startPath("7", "1.1"), www) << "the choice was forgotten, not only skipped";
}

TEST_F(ServerBasePathTest, KeptNamesNeverLeadOutOfTheSnapshots) {
    // Records build 1 as the last one seen. Otherwise the first name below would meet a new build
    // and give www for that reason alone.
    startPath("1", "1.0");
    for (const auto* kept : {"", ".", "..", "/"}) {
        launchDefaults()->setObject(serverBasePathKey, kept);
        EXPECT_EQ(startPath("1", "1.0"), www) << '"' << kept << '"';
    }
    // Written straight to the defaults, past persistServerBasePath, so it is the reading side that
    // must cut the text down to "v9".
    launchDefaults()->setObject(serverBasePathKey, "../../Documents/v9");
    EXPECT_EQ(startPath("1", "1.0"), snapshotsFolder() / "v9");
    launchDefaults()->setObject(serverBasePathKey, 42);
    EXPECT_EQ(startPath("1", "1.0"), www) << "not a text";
}

TEST(DeployDisabledTest, ReadsThePreferenceText) {
    const struct {
        std::optional<Platform::JsonValue> value;
        bool disabled;
    } cases[] = {
        {std::nullopt, false}, {"true", true},  {"YES", true}, {" 01", true},
        {"false", false},      {"no", false},   {"0", false},  {"", false},
        {true, true},          {false, false},
    };
    for (const auto& [value, disabled] : cases) {
        TEVPreferences preferences;
        // An absent value leaves the preference unset, which counts as updates being enabled.
        if (value)
            preferences.setTevaraSetting(*value, "DisableDeploy");
        EXPECT_EQ(isDeployDisabled(preferences), disabled) << (value ? value->dump() : "absent");
    }
}

} // namespace
