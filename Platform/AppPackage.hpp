#pragma once

#include "Platform/Json.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

// An app package: a folder holding config.xml, Info.plist, www/ and the app's other resources.
// Immutable once made, so safe to share between threads.
//
// Info.plist (XML or binary) is read once, when the package is made, and converted to JSON:
// dictionaries become objects (keys in file order), integers become signed 64-bit numbers,
// data becomes a binary value, and dates become ISO 8601 text in UTC such as
// "2024-01-02T03:04:05Z" (with microseconds when there are any).
class AppPackage {
public:
    static constexpr std::string_view defaultBundleIdentifier = "org.ostrel.tevara.app";

    explicit AppPackage(std::filesystem::path root);

    // Absolute and without a trailing separator.
    const std::filesystem::path& root() const { return root_; }

    // The absolute path of the existing file or folder `name` (with ".type" appended when a
    // type is given; a leading '.' of the type is ignored) in `directory`, relative to the
    // root; nullopt when there is none. Names and directories that could leave the package
    // (absolute, or with a ".." segment) are refused.
    std::optional<std::filesystem::path> pathForResource(std::string_view name,
                                                         std::string_view type = {},
                                                         std::string_view directory = {}) const;

    // Always an object: empty when Info.plist is missing, and also (with a log line) when it
    // is unreadable, not a property list, or its root is not a dictionary.
    const JsonValue& infoDictionary() const { return info_; }
    std::optional<JsonValue> objectForInfoDictionaryKey(std::string_view key) const;

    // CFBundleExecutable, else the package folder's name.
    std::string executableName() const;
    // CFBundleDisplayName, else CFBundleName, else executableName().
    std::string displayName() const;
    // CFBundleIdentifier, else defaultBundleIdentifier.
    std::string bundleIdentifier() const;

    // A property-list file (XML or binary) whose root is a dictionary, converted as above; an
    // empty object when the file is missing, and also (with a log line) when it is unreadable.
    static JsonValue readPropertyListDictionary(const std::filesystem::path& file);

    // The running app's package. Safe from any thread; main() is never null: until a package
    // is set it answers a package of the current folder.
    static void setMain(std::shared_ptr<const AppPackage> package);
    static std::shared_ptr<const AppPackage> main();

private:
    // A non-empty text value of the information list.
    std::optional<std::string> infoText(std::string_view key) const;

    std::filesystem::path root_;
    JsonValue info_;
};

} // namespace Platform
