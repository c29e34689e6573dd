#include "Platform/UserDefaults.hpp"

#include "Platform/AppPackage.hpp"
#include "Platform/Log.hpp"
#include "Platform/SandboxFolders.hpp"

#include <glib.h>

namespace Platform {

namespace {

constexpr int privateFolderMode = 0700;
constexpr int privateFileMode = 0600;
// Bounds the walk that restores byte values; nothing real nests this deep.
constexpr int maximumNesting = 256;

// The file holds byte values in the form JSON dumping gives them, {"bytes": [...],
// "subtype": null}; turn those objects back into byte values.
bool isDumpedBytes(const JsonValue& value) {
    if (!value.is_object() || value.size() != 2 || !value.contains("bytes") ||
        !value.contains("subtype"))
        return false;
    const JsonValue& bytes = value["bytes"];
    const JsonValue& subtype = value["subtype"];
    if (!bytes.is_array() || !(subtype.is_null() || subtype.is_number_unsigned()))
        return false;
    for (const JsonValue& byte : bytes) {
        if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255)
            return false;
    }
    return true;
}

void restoreBytes(JsonValue& value, int depth) {
    if (depth > maximumNesting || !value.is_structured())
        return;
    if (isDumpedBytes(value)) {
        const Bytes bytes = value["bytes"].get<Bytes>();
        const JsonValue subtype = value["subtype"];
        value = subtype.is_null() ? JsonValue::binary(bytes)
                                  : JsonValue::binary(bytes, subtype.get<std::uint64_t>());
        return;
    }
    for (JsonValue& item : value)
        restoreBytes(item, depth + 1);
}

std::filesystem::path unusedPath(const std::string& base) {
    std::filesystem::path candidate = base;
    for (int number = 1;; ++number) {
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, error)))
            return candidate;
        candidate = base + "." + std::to_string(number);
    }
}

} // namespace

UserDefaults::UserDefaults(std::string appId) : UserDefaults(appId, g_get_user_config_dir()) {}

UserDefaults::UserDefaults(std::string appId, std::filesystem::path configFolder)
    : filePath_(configFolder / SandboxFolders::folderNameForAppId(appId) / "UserDefaults.json") {
    load();
}

UserDefaults& UserDefaults::standard() {
    static UserDefaults instance(AppPackage::main()->bundleIdentifier());
    return instance;
}

std::optional<JsonValue> UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    return *found;
}

void UserDefaults::setObject(std::string_view key, JsonValue value) {
    if (value.is_null()) {
        removeObject(key);
        return;
    }
    std::lock_guard lock(mutex_);
    values_[std::string(key)] = std::move(value);
    save();
}

void UserDefaults::removeObject(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (values_.erase(std::string(key)) > 0)
        save();
}

void UserDefaults::load() {
    char* contents = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (!g_file_get_contents(filePath_.c_str(), &contents, &length, &error)) {
        if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
            log(format("Could not read the user defaults %s: %s; starting empty", filePath_.c_str(),
                       error->message));
            unreadableFileOnDisk_ = true;
        }
        g_error_free(error);
        return;
    }
    JsonValue parsed = JsonValue::parse(contents, contents + length, nullptr, false);
    g_free(contents);
    if (parsed.is_discarded() || !parsed.is_object()) {
        log(format("The user defaults %s are not a JSON object; starting empty",
                   filePath_.c_str()));
        unreadableFileOnDisk_ = true;
        return;
    }
    restoreBytes(parsed, 0);
    values_ = std::move(parsed);
}

bool UserDefaults::setAsideUnreadableFile() {
    const std::filesystem::path kept = unusedPath(filePath_.string() + ".corrupt");
    std::error_code error;
    std::filesystem::rename(filePath_, kept, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        log(format("Could not move the unreadable user defaults %s aside: %s; not saving",
                   filePath_.c_str(), error.message().c_str()));
        return false;
    }
    if (!error)
        log(format("Kept the unreadable user defaults as %s", kept.c_str()));
    unreadableFileOnDisk_ = false;
    return true;
}

void UserDefaults::save() {
    if (unreadableFileOnDisk_ && !setAsideUnreadableFile())
        return;
    g_mkdir_with_parents(filePath_.parent_path().c_str(), privateFolderMode);
    // Text that is not UTF-8 cannot be written as JSON; it is stored with U+FFFD instead of
    // failing the whole write.
    const std::string text = values_.dump(2, ' ', false, JsonValue::error_handler_t::replace);
    GError* error = nullptr;
    const auto flags = static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                                          G_FILE_SET_CONTENTS_DURABLE);
    if (!g_file_set_contents_full(filePath_.c_str(), text.data(), static_cast<gssize>(text.size()),
                                  flags, privateFileMode, &error)) {
        log(format("Could not save the user defaults %s: %s", filePath_.c_str(), error->message));
        g_error_free(error);
    }
}

} // namespace Platform
