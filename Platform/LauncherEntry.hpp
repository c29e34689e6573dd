#pragma once

#include <cstdint>
#include <gio/gio.h>
#include <string>
#include <string_view>

namespace Platform {

// The app's entry in docks and task bars, which show its badge count. The count is published on
// the session bus the way those launchers listen for it (com.canonical.Unity.LauncherEntry): an
// Update signal on every change, and Query answered for a launcher that starts later. Without a
// session bus the count is only kept. Main thread only.
class LauncherEntry {
public:
    static constexpr const char* interfaceName = "com.canonical.Unity.LauncherEntry";

    // What launchers are told for a count: a badge shows only for a positive count.
    struct Properties {
        std::int64_t count = 0;
        bool countVisible = false;
        bool operator==(const Properties&) const = default;
    };
    static Properties propertiesFor(std::int64_t count);
    // "application://<desktop id>.desktop", the name launchers match entries by.
    static std::string appURIFor(std::string_view applicationId);

    static LauncherEntry& shared();

    std::int64_t count() const { return count_; }
    void setCount(std::int64_t count);

private:
    LauncherEntry();
    void publish();
    GVariant* state() const; // (sa{sv}), floating

    std::string appURI_;
    std::string objectPath_;
    std::int64_t count_ = 0;
    GDBusConnection* bus_ = nullptr; // kept for the life of the process
};

} // namespace Platform
