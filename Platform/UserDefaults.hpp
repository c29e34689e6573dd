#pragma once

#include "Platform/Json.hpp"
#include "Platform/MainLoop.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

// Small persistent settings of one app: a JSON object in <config>/<app-id>/UserDefaults.json,
// where <config> is $XDG_CONFIG_HOME (g_get_user_config_dir) unless given. Changes are kept in
// memory at once and written behind the caller: a burst of changes becomes one write, on a
// background thread, which replaces the file atomically (temporary file, fsync, rename), so a
// crash leaves the old or the new contents, never a mix. What is still unwritten is written by
// synchronize(), when the instance goes, and, for standard(), when the application terminates.
// An unreadable or corrupt file is logged and the defaults start empty; the file stays untouched
// until the next write, which first moves it aside to "<file>.corrupt" (".corrupt.1", ... when
// that name is taken) so nothing is lost. Byte values survive a restart. Keep one instance per
// app id; all members are safe from any thread.
class UserDefaults {
public:
    // Runs a write behind the caller; BackgroundPool::submit unless given.
    using WriteScheduler = std::function<void(Task)>;

    explicit UserDefaults(std::string appId);
    UserDefaults(std::string appId, std::filesystem::path configFolder,
                 WriteScheduler scheduleWrite = {});
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The defaults of AppPackage::main()'s bundle identifier as it is on the first call.
    static UserDefaults& standard();

    std::optional<JsonValue> objectForKey(std::string_view key) const;
    // A null value removes the key.
    void setObject(std::string_view key, JsonValue value);
    void removeObject(std::string_view key);
    // Writes what is unwritten now; on return the file holds every change made before the call.
    void synchronize();

    const std::filesystem::path& filePath() const;

private:
    // Shared with the writes still scheduled, so one that runs after the instance is gone
    // finds its state, and nothing to do.
    struct Store;
    void changed();

    std::shared_ptr<Store> store_;
    WriteScheduler scheduleWrite_;
};

} // namespace Platform
