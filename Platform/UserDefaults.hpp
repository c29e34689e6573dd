#pragma once

#include "Platform/Json.hpp"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

// Small persistent settings of one app: a JSON object in <config>/<app-id>/UserDefaults.json,
// where <config> is $XDG_CONFIG_HOME (g_get_user_config_dir) unless given. Every change
// replaces the file atomically (temporary file, fsync, rename), so a crash leaves the old or
// the new contents, never a mix. An unreadable or corrupt file is logged and the defaults start
// empty; the file stays untouched until the next change, which first moves it aside to
// "<file>.corrupt" (".corrupt.1", ... when that name is taken) so nothing is lost.
// Byte values survive a restart. Keep one instance per app id; all members are safe from any
// thread.
class UserDefaults {
public:
    explicit UserDefaults(std::string appId);
    UserDefaults(std::string appId, std::filesystem::path configFolder);

    // The defaults of AppPackage::main()'s bundle identifier as it is on the first call.
    static UserDefaults& standard();

    std::optional<JsonValue> objectForKey(std::string_view key) const;
    // A null value removes the key.
    void setObject(std::string_view key, JsonValue value);
    void removeObject(std::string_view key);

    const std::filesystem::path& filePath() const { return filePath_; }

private:
    void load();
    // Callers hold mutex_.
    void save();
    bool setAsideUnreadableFile();

    const std::filesystem::path filePath_;
    mutable std::mutex mutex_;
    JsonValue values_ = JsonValue::object();
    bool unreadableFileOnDisk_ = false;
};

} // namespace Platform
