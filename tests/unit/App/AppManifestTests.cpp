/*
 * Drives AppManifest::read over packages built in temporary folders: a full one whose values come
 * back tidied, a sparse one that needs a fallback, and a table of packages to refuse. The tests
 * write config.xml and Info.plist from small string helpers, then read the package root with an
 * error string at hand. Success is a value; refusal is an empty result with the reason in that
 * string.
 */
#include "AppManifest.hpp"
#include "TemporaryAppPackage.hpp"

#include <gtest/gtest.h>

namespace {

// An Info.plist whose dictionary holds `entries` (XML property-list text).
std::string infoPlist(std::string_view entries) {
    // The entries go in unescaped, so callers pass finished XML. An empty string still gives a
    // well-formed list, just without keys.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" +
           std::string(entries) + "</dict></plist>\n";
}

const std::string kIdentifier = "<key>CFBundleIdentifier</key><string>org.example.Demo</string>";

// Callers pass the scheme elements with their tags, which lets a case put an integer where a
// string belongs.
std::string urlTypes(std::string_view schemes) {
    return "<key>CFBundleURLTypes</key><array><dict><key>CFBundleURLSchemes</key><array>" +
           std::string(schemes) + "</array></dict></array>";
}

TEST(AppManifestTest, ReadsWhatTheDesktopNeeds) {
    TemporaryAppPackage package;
    package.write("config.xml",
                  TemporaryAppPackage::configXml(
                      "<name>\n  Demo\n   App </name>\n"
                      "<description>Shows\n things.</description>\n"
                      "<author email=\"dev@example.org\">Ada  Dev</author>\n"
                      "<icon src=\"res/small.png\" width=\"32\"/>\n"
                      "<icon src=\"res/large.svg\" width=\"256\"/>\n"
                      "<platform name=\"other\"><icon src=\"res/other.png\" width=\"1024\"/>"
                      "<name>Not this</name></platform>"));
    package.write("res/small.png", "png");
    package.write("res/large.svg", "<svg/>");
    package.write("Info.plist",
                  infoPlist(kIdentifier + "<key>CFBundleURLTypes</key><array>"
                                          "<dict><key>CFBundleURLName</key><string>a</string>"
                                          "<key>CFBundleURLSchemes</key><array>"
                                          "<string>Demo</string><string>demo+x.y-z</string>"
                                          "</array></dict>"
                                          "<dict><key>CFBundleURLSchemes</key><array>"
                                          "<string>demo</string><string>other</string>"
                                          "</array></dict><dict/></array>"));
    std::string error;
    const auto app = AppManifest::read(package.root(), error);
    ASSERT_TRUE(app) << error;
    EXPECT_EQ(app->package, package.root());
    // The widget element of the fixture has the id org.example.test, so this value shows that the
    // id comes from Info.plist.
    EXPECT_EQ(app->id, "org.example.Demo");
    // Line breaks and runs of spaces inside the name shrink to one space and the ends are trimmed.
    // The name inside the platform element is not taken.
    EXPECT_EQ(app->name, "Demo App");
    // The version is the one configXml() writes on the widget element.
    EXPECT_EQ(app->version, "1.0.0");
    EXPECT_EQ(app->description, "Shows things.");
    EXPECT_EQ(app->author, "Ada Dev <dev@example.org>");
    // Of the widths 32 and 256 the larger wins. The icon of width 1024 belongs to another platform
    // and does not compete, and its file is not in the package either.
    EXPECT_EQ(app->icon, package.root() / "res/large.svg");
    // "Demo" is lowered to "demo", so the "demo" of the second type is a duplicate and is dropped;
    // the rest keep the order of first appearance. The empty last dictionary adds nothing and is
    // no error.
    EXPECT_EQ(app->urlSchemes, (std::vector<std::string>{"demo", "demo+x.y-z", "other"}));
}

TEST(AppManifestTest, WithoutANameInConfigTheInformationListNamesTheApp) {
    TemporaryAppPackage package;
    package.write("config.xml", TemporaryAppPackage::configXml(""));
    package.write("Info.plist",
                  infoPlist(kIdentifier + "<key>CFBundleDisplayName</key><string>Shown</string>"));
    std::string error;
    const auto app = AppManifest::read(package.root(), error);
    ASSERT_TRUE(app) << error;
    EXPECT_EQ(app->name, "Shown");
    // A package without an icon element is still accepted.
    EXPECT_EQ(app->icon, std::nullopt);
    EXPECT_TRUE(app->urlSchemes.empty());
}

TEST(AppManifestTest, PackagesThatCannotBeInstalledAreRefusedWithTheReason) {
    struct Case {
        const char* what;
        std::string config; // empty: no config.xml
        std::string info;
        std::string error; // a part of the error
    };
    // Well-formed and without an icon, so a case using it fails only for what its Info.plist holds
    // or lacks.
    const std::string config = TemporaryAppPackage::configXml("");
    // The broken file shows how positions count, from 1: in its single line the wrong closing tag
    // starts at column 16, and the reported column 18 is the first letter of the tag's name, after
    // the two opening characters. A list without an identifier and a missing list give the same
    // message.
    const std::vector<Case> cases = {
        {"no config.xml", "", infoPlist(kIdentifier), "has no config.xml"},
        {"broken config.xml", "<widget><name>x</widget>", infoPlist(kIdentifier),
         "config.xml is not well-formed (line 1, column 18)"},
        {"no id", config, infoPlist(""), "Info.plist has no CFBundleIdentifier"},
        {"no Info.plist", config, "", "Info.plist has no CFBundleIdentifier"},
        {"id that is no application id", config,
         infoPlist("<key>CFBundleIdentifier</key><string>demo/../x</string>"),
         "\"demo/../x\" is not an application id"},
        {"scheme with a space", config,
         infoPlist(kIdentifier + urlTypes("<string>my app</string>")),
         "the URL scheme \"my app\" is not valid"},
        {"scheme starting with a digit", config,
         infoPlist(kIdentifier + urlTypes("<string>1app</string>")), "\"1app\" is not valid"},
        {"scheme with a line break", config,
         infoPlist(kIdentifier + urlTypes("<string>app\nx</string>")), "is not valid"},
        {"empty scheme", config, infoPlist(kIdentifier + urlTypes("<string></string>")),
         "the URL scheme \"\" is not valid"},
        {"scheme that is no text", config,
         infoPlist(kIdentifier + urlTypes("<integer>1</integer>")),
         "CFBundleURLTypes must be an array of dictionaries"},
        {"types that are no array", config,
         infoPlist(kIdentifier + "<key>CFBundleURLTypes</key><string>app</string>"),
         "CFBundleURLTypes must be an array"},
        {"icon outside the package", TemporaryAppPackage::configXml("<icon src=\"../icon.png\"/>"),
         infoPlist(kIdentifier), "the icon \"../icon.png\" is not a file of the package"},
        {"missing icon", TemporaryAppPackage::configXml("<icon src=\"gone.png\"/>"),
         infoPlist(kIdentifier), "the icon \"gone.png\" is not a file of the package"},
        {"icon the desktop cannot show", TemporaryAppPackage::configXml("<icon src=\"www\"/>"),
         infoPlist(kIdentifier), "the icon \"www\" is not a file of the package"},
        {"icon of another type", TemporaryAppPackage::configXml("<icon src=\"icon.ico\"/>"),
         infoPlist(kIdentifier), "must be a PNG, SVG or XPM file"},
    };
    for (const auto& testCase : cases) {
        // A new folder for each case, so no file of an earlier case can satisfy a later one.
        TemporaryAppPackage package;
        if (!testCase.config.empty())
            package.write("config.xml", testCase.config);
        if (!testCase.info.empty())
            package.write("Info.plist", testCase.info);
        package.write("www/index.html", "");
        package.write("icon.ico", "");
        // www is a folder and icon.ico a real file by now. The case naming www is therefore
        // refused for not being a file, and the .ico case for its type rather than for being
        // absent.
        std::string error;
        EXPECT_FALSE(AppManifest::read(package.root(), error)) << testCase.what;
        // Only a part has to match, so the wording around it may change without breaking the
        // table.
        EXPECT_NE(error.find(testCase.error), std::string::npos) << testCase.what << ": " << error;
    }
    // With no folder at all the message names the path, and here the whole text is compared.
    std::string error;
    EXPECT_FALSE(AppManifest::read("/nonexistent/app", error));
    EXPECT_EQ(error, "No app package at /nonexistent/app");
}

} // namespace
