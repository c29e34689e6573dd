/*
 * Builds small application packages in temporary folders and checks what AppPackage reads from
 * them: resource paths, the Info.plist dictionary, names with their fallbacks, and the
 * process-wide main package. Property lists are made in three ways: as XML text, as binary
 * converted from that XML by libplist, and as hand-assembled binary for contents libplist's writer
 * cannot produce. Tests that read the dictionary write Info.plist before constructing the package.
 * Where logging matters, a LogCapture is alive before the package exists, so a complaint from any
 * stage of reading is seen.
 */
#include "LogCapture.hpp"
#include "Platform/AppPackage.hpp"
#include "PrivateFolders.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <plist/plist.h>

using Platform::AppPackage;
using Platform::JsonValue;

namespace {

// The stream is a temporary, so the file is flushed and closed by the end of the statement, before
// a test reads it. The string_view's length decides what is written, so NUL bytes in the contents
// reach the disk.
void writeFile(const std::filesystem::path& file, std::string_view contents) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << contents;
}

// The body is inserted unescaped, so it must already be valid markup unless a test wants it
// broken. Its NUL bytes survive because its length is carried along.
std::string plistDocument(std::string_view body) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<plist version=\"1.0\">\n") +
           std::string(body) + "\n</plist>\n";
}

const std::string infoXml = plistDocument(R"(<dict>
  <key>CFBundleIdentifier</key><string>org.example.demo</string>
  <key>CFBundleDisplayName</key><string>D&#233;mo</string>
  <key>Count</key><integer>-5</integer>
  <key>Ratio</key><real>0.5</real>
  <key>Enabled</key><true/>
  <key>Built</key><date>2024-01-02T03:04:05Z</date>
  <key>Blob</key><data>AAEC/w==</data>
  <key>CFBundleURLTypes</key>
  <array><dict><key>CFBundleURLSchemes</key><array><string>demo</string></array></dict></array>
</dict>)");

// The same data as infoXml after conversion. The character reference 233 becomes the UTF-8 bytes
// C3 A9, the date stays text in its ISO form, and the Base64 text AAEC/w== becomes the bytes 00 01
// 02 ff. A new key in infoXml needs its counterpart here.
const JsonValue expectedInfo = {
    {"CFBundleIdentifier", "org.example.demo"},
    {"CFBundleDisplayName", "D\xC3\xA9mo"},
    {"Count", -5},
    {"Ratio", 0.5},
    {"Enabled", true},
    {"Built", "2024-01-02T03:04:05Z"},
    {"Blob", Platform::bytesValue({0x00, 0x01, 0x02, 0xff})},
    {"CFBundleURLTypes", {{{"CFBundleURLSchemes", {"demo"}}}}},
};

// The result is copied with its explicit length, since binary lists contain NUL bytes, and before
// libplist's buffer and tree are released.
std::string binaryPlist(const std::string& xml) {
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    std::string binary(bytes, length);
    plist_to_bin_free(bytes);
    plist_free(root);
    return binary;
}

// A binary list of the objects in `body` (after the header; its offset table last, one byte per
// entry), with the trailer for one-byte offsets and references and the top object first.
std::string binaryList(std::string_view body, std::uint8_t objectCount) {
    std::string list = "bplist00" + std::string(body);
    // The table is the last objectCount bytes of the body, so it starts that far before the
    // current end. With a 12-byte body and 3 objects the list is 20 bytes long here and the table
    // starts at 17. Both numbers must fit in one byte.
    const auto tableOffset = static_cast<char>(list.size() - objectCount);
    // The 32-byte trailer: six zero bytes, the two sizes of one byte each, the object count as a
    // big-endian 64-bit number, then sixteen zeros for the top object's index and the table
    // offset. Only the lowest byte of that offset is still to be filled in.
    list += std::string(6, '\0') + "\x01\x01" + std::string(7, '\0') + char(objectCount) +
            std::string(16, '\0');
    list.back() = tableOffset;
    return list;
}

TEST(AppPackageTest, FindsResourcesInsideThePackageOnly) {
    TemporaryFolder folder;
    const auto root = folder.path() / "Demo";
    writeFile(root / "config.xml", "<widget/>");
    writeFile(root / "www/index.html", "<html/>");
    writeFile(root / "www/img/logo.png", "png");
    writeFile(folder.path() / "secret.txt", "outside");
    // The trailing slash must not survive: as filesystem paths, "Demo/" and "Demo" compare
    // unequal.
    const AppPackage package(root.string() + "/");
    EXPECT_EQ(package.root(), root);

    struct Case {
        std::string_view name, type, directory;
        std::optional<std::filesystem::path> expected;
    };
    // The type works with or without its leading dot, the name may contain folders, and a folder
    // counts as a resource. Refusals cover empty names, absolute paths and ".." in any of the
    // three arguments, even for "www/../www", which would lead back inside. The last name has an
    // explicit length of 15 so that its NUL and the four characters after it are passed on.
    const Case cases[] = {
        {"config.xml", "", "", root / "config.xml"},
        {"config", "xml", "", root / "config.xml"},
        {"index.html", "", "www", root / "www/index.html"},
        {"logo", ".png", "www/img", root / "www/img/logo.png"},
        {"img/logo.png", "", "www", root / "www/img/logo.png"},
        {"www", "", "", root / "www"},
        {"missing.html", "", "www", std::nullopt},
        {"logo", "jpg", "www/img", std::nullopt},
        {"", "", "www", std::nullopt},
        {"../secret.txt", "", "", std::nullopt},
        {"secret.txt", "", "..", std::nullopt},
        {"index.html", "", "www/../www", std::nullopt},
        {"secret", "txt/../../secret.txt", "", std::nullopt},
        {"/etc/hosts", "", "", std::nullopt},
        {"hosts", "", "/etc", std::nullopt},
        {std::string_view("config.xml\0.bak", 15), "", "", std::nullopt},
    };
    for (const auto& [name, type, directory, expected] : cases) {
        // PrintToString escapes the NUL in the last case, so the trace shows the whole name.
        SCOPED_TRACE(testing::PrintToString(std::string(directory) + " | " + std::string(name) +
                                            " | " + std::string(type)));
        EXPECT_EQ(package.pathForResource(name, type, directory), expected);
    }
}

TEST(AppPackageTest, ReadsXmlAndBinaryInfoPlists) {
    const std::pair<std::string_view, std::string> formats[] = {
        {"XML", infoXml},
        {"binary", binaryPlist(infoXml)},
    };
    // Without this check a failed conversion would show up only as a confusing mismatch in the
    // loop below.
    ASSERT_TRUE(formats[1].second.starts_with("bplist00"));
    for (const auto& [format, contents] : formats) {
        SCOPED_TRACE(format);
        TemporaryFolder folder;
        writeFile(folder.path() / "Info.plist", contents);
        LogCapture log;
        const AppPackage package(folder.path());
        EXPECT_EQ(package.infoDictionary(), expectedInfo) << package.infoDictionary().dump();
        EXPECT_EQ(package.objectForInfoDictionaryKey("Count"), JsonValue(-5));
        EXPECT_FALSE(package.objectForInfoDictionaryKey("CFBundleExecutable"));
        EXPECT_TRUE(log.lines().empty());
    }
}

// An XML text is cut at its first NUL, and each invalid UTF-8 byte becomes U+FFFD, the bytes EF BF
// BD, in keys as well as in values.
TEST(AppPackageTest, TextsEndAtANulAndLoseBadBytes) {
    using namespace std::string_literals;
    TemporaryFolder folder;
    // libplist takes an XML string with NUL bytes, counting them in its length.
    writeFile(folder.path() / "Info.plist",
              plistDocument("<dict><key>Nul</key><string>a\0\0b</string>"
                            "<key>Bad\xFF</key><string>c\xFE</string></dict>"s));
    const AppPackage package(folder.path());
    EXPECT_EQ(package.infoDictionary(),
              (JsonValue{{"Nul", "a"}, {"Bad\xEF\xBF\xBD", "c\xEF\xBF\xBD"}}))
        << package.infoDictionary().dump();

    // A binary list's string value too; only a key holding a NUL refuses the list.
    TemporaryFolder binary;
    // Object 0 at offset 8 is a dictionary of one pair (d1) that refers to objects 1 and 2. Object
    // 1 at 11 (0b) is the one-character text "k", object 2 at 13 (0d) the three-character text a,
    // NUL, b. The closing bytes 08 0b 0d are the offset table.
    writeFile(binary.path() / "Info.plist",
              binaryList("\xd1\x01\x02\x51\x6b\x53\x61\x00\x62\x08\x0b\x0d"s, 3));
    EXPECT_EQ(AppPackage(binary.path()).infoDictionary(), (JsonValue{{"k", "a"}}));
}

TEST(AppPackageTest, BadInfoPlistGivesAnEmptyDictionaryAndALogLine) {
    using namespace std::string_view_literals;
    // 20000 nested arrays are well-formed XML, so this case is refused for its depth and not for
    // its syntax.
    std::string deep;
    for (int i = 0; i < 20000; ++i)
        deep += "<array>";
    for (int i = 0; i < 20000; ++i)
        deep += "</array>";
    // Each entry pairs the file's contents with the text expected after its path in the log. In
    // the hand-made lists a length or an offset must change with the bytes it describes: in the
    // first, the key takes four bytes from offset 11, so the value "x" is at 15 (0f).
    const std::pair<std::string, std::string_view> cases[] = {
        {"", " is not a property list"},
        {"not <a> plist", " is not a property list"},
        {plistDocument("<array><string>x</string></array>"), " does not hold a dictionary"},
        {plistDocument("<dict><key>k</key>" + deep + "</dict>"), " is nested too deeply"},
        // Binary lists with a NUL in a key, which libplist's writer cannot make: at the top, in
        // a dictionary inside an array, and as a UTF-16 key.
        {binaryList("\xd1\x01\x02\x53\x61\x00\x62\x51\x78\x08\x0b\x0f"sv, 3),
         " has a key holding a NUL character"},
        {binaryList("\xd1\x01\x02\x51\x6b\xa1\x03\xd1\x04\x05\x53\x61\x00\x62\x51\x78"
                    "\x08\x0b\x0d\x0f\x12\x16"sv,
                    6),
         " has a key holding a NUL character"},
        {binaryList("\xd1\x01\x02\x63\x00\xe9\x00\x00\x00\x7a\x51\x78\x08\x0b\x12"sv, 3),
         " has a key holding a NUL character"},
    };
    for (const auto& [contents, problem] : cases) {
        // Cut to 60 characters, as the deeply nested list would otherwise fill the output.
        SCOPED_TRACE(testing::PrintToString(contents.substr(0, 60)));
        TemporaryFolder folder;
        const auto file = folder.path() / "Info.plist";
        writeFile(file, contents);
        LogCapture log;
        const AppPackage package(folder.path());
        EXPECT_EQ(package.infoDictionary(), JsonValue::object());
        // Comparing the whole list also proves that the problem is reported once and nothing else
        // is logged.
        EXPECT_EQ(log.lines(), std::vector<std::string>{file.string() + std::string(problem)});
    }

    // A package without Info.plist is normal and not logged.
    TemporaryFolder folder;
    LogCapture log;
    EXPECT_EQ(AppPackage(folder.path()).infoDictionary(), JsonValue::object());
    EXPECT_TRUE(log.lines().empty());
}

// The executable name falls back to the package folder's name. The display name tries
// CFBundleDisplayName, then CFBundleName, then the executable name, and an empty text counts as
// absent, so the second case gives "DemoName". The identifier falls back to a fixed one.
TEST(AppPackageTest, NamesFallBackInOrder) {
    struct Case {
        std::string_view info;
        std::string executable, display, identifier;
    };
    const Case cases[] = {
        {"<key>CFBundleExecutable</key><string>DemoExe</string>"
         "<key>CFBundleDisplayName</key><string>Demo Display</string>"
         "<key>CFBundleName</key><string>DemoName</string>"
         "<key>CFBundleIdentifier</key><string>org.example.demo</string>",
         "DemoExe", "Demo Display", "org.example.demo"},
        {"<key>CFBundleDisplayName</key><string></string>"
         "<key>CFBundleName</key><string>DemoName</string>",
         "Showcase", "DemoName", "org.ostrel.tevara.app"},
        {"<key>CFBundleExecutable</key><string>DemoExe</string>", "DemoExe", "DemoExe",
         "org.ostrel.tevara.app"},
        // Values that are not texts do not count.
        {"<key>CFBundleExecutable</key><integer>5</integer>"
         "<key>CFBundleDisplayName</key><true/>"
         "<key>CFBundleIdentifier</key><array/>",
         "Showcase", "Showcase", "org.ostrel.tevara.app"},
    };
    for (const auto& [info, executable, display, identifier] : cases) {
        SCOPED_TRACE(info);
        TemporaryFolder folder;
        // A subfolder with a known name, because that name is itself one of the expected
        // fallbacks.
        const auto root = folder.path() / "Showcase";
        writeFile(root / "Info.plist", plistDocument("<dict>" + std::string(info) + "</dict>"));
        const AppPackage package(root);
        EXPECT_EQ(package.executableName(), executable);
        EXPECT_EQ(package.displayName(), display);
        EXPECT_EQ(package.bundleIdentifier(), identifier);
    }
}

TEST(AppPackageTest, MainPackageIsTheCurrentFolderUntilOneIsSet) {
    ASSERT_TRUE(AppPackage::main());
    EXPECT_EQ(AppPackage::main()->root(), std::filesystem::current_path());

    TemporaryFolder folder;
    const auto package = std::make_shared<const AppPackage>(folder.path());
    AppPackage::setMain(package);
    EXPECT_EQ(AppPackage::main(), package);
    // Clearing brings the default back, and it also keeps later tests in this process from seeing
    // a main package whose folder has been deleted.
    AppPackage::setMain(nullptr);
    EXPECT_EQ(AppPackage::main()->root(), std::filesystem::current_path());
}

} // namespace
