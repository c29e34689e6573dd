#include "FolderWatch.hpp"

#include "Platform/GObjectPtr.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainLoop.hpp"

#include <algorithm>
#include <gio/gio.h>
#include <map>
#include <sys/stat.h>

namespace Platform {

struct FolderWatch::State : std::enable_shared_from_this<FolderWatch::State> {
    std::filesystem::path root;
    std::chrono::milliseconds quietPeriod;
    Handler handler;
    // One monitor per folder: a GLib folder monitor sees its own entries only.
    struct Monitor {
        GObjectPtr<GFileMonitor> monitor;
        // The folder's identity: a folder moved inside the tree is the same folder under a
        // new name.
        dev_t device;
        ino_t inode;
    };
    std::map<std::filesystem::path, Monitor> monitors;
    std::vector<std::filesystem::path> changed;
    // Each change starts the quiet period again; a report goes out only when the period that
    // the last change started ends.
    unsigned generation = 0;

    ~State() {
        for (auto& [folder, watched] : monitors)
            g_signal_handlers_disconnect_by_data(watched.monitor.get(), this);
    }

    bool watch(const std::filesystem::path& folder) {
        struct stat identity {};
        if (stat(folder.c_str(), &identity) != 0)
            return false;
        GError* error = nullptr;
        GFile* file = g_file_new_for_path(folder.c_str());
        GFileMonitor* monitor =
            g_file_monitor_directory(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, &error);
        g_object_unref(file);
        if (!monitor) {
            log("Cannot watch " + folder.string() + ": " + error->message);
            g_error_free(error);
            return false;
        }
        g_signal_connect(monitor, "changed", G_CALLBACK(onChanged), this);
        monitors.insert_or_assign(folder, Monitor{GObjectPtr<GFileMonitor>::adopt(monitor),
                                                  identity.st_dev, identity.st_ino});
        return true;
    }

    void watchTree(const std::filesystem::path& folder) {
        if (monitors.contains(folder) || !watch(folder))
            return;
        // Folders already inside: they may have been made before the monitor above existed.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
            if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
                watchTree(entry.path());
    }

    void unwatchTree(const std::filesystem::path& folder) {
        std::vector<std::pair<dev_t, ino_t>> cancelled;
        std::erase_if(monitors, [&](auto& entry) {
            auto& [watched, held] = entry;
            const auto relative = watched.lexically_relative(folder);
            if (relative.empty() || *relative.begin() == "..")
                return false;
            g_signal_handlers_disconnect_by_data(held.monitor.get(), this);
            g_file_monitor_cancel(held.monitor.get());
            cancelled.emplace_back(held.device, held.inode);
            return true;
        });
        // GLib's folder monitors share the kernel's watch of one folder, and cancelling one
        // ends that watch for all. A folder moved within the tree may already be watched under
        // its new name (the move's two events come in either order): watched afresh, it goes
        // on reporting.
        for (auto& [watched, held] : monitors)
            if (std::ranges::find(cancelled, std::pair{held.device, held.inode}) !=
                cancelled.end()) {
                g_signal_handlers_disconnect_by_data(held.monitor.get(), this);
                g_file_monitor_cancel(held.monitor.get());
                watch(watched);
            }
    }

    void noteChange(const std::filesystem::path& path,
                    const std::filesystem::path& renamedFrom = {}) {
        const auto relative = path.lexically_relative(root);
        // A file written under a temporary name and renamed into place (as editors save) is a
        // change to the file, under its final name.
        if (!renamedFrom.empty())
            std::erase(changed, renamedFrom.lexically_relative(root));
        if (std::find(changed.begin(), changed.end(), relative) == changed.end())
            changed.push_back(relative);
        const unsigned current = ++generation;
        MainLoop::postDelayed(quietPeriod, [weak = weak_from_this(), current] {
            const auto state = weak.lock();
            if (!state || state->generation != current || state->changed.empty())
                return;
            const auto report = std::exchange(state->changed, {});
            state->handler(report);
        });
    }

    static std::filesystem::path pathOf(GFile* file) {
        char* path = file ? g_file_get_path(file) : nullptr;
        std::filesystem::path result = path ? path : "";
        g_free(path);
        return result;
    }

    static void onChanged(GFileMonitor*, GFile* file, GFile* otherFile, GFileMonitorEvent event,
                          gpointer data) {
        auto* state = static_cast<State*>(data);
        const auto path = pathOf(file);
        std::error_code ignored;
        switch (event) {
        case G_FILE_MONITOR_EVENT_CREATED:
        case G_FILE_MONITOR_EVENT_MOVED_IN:
            if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ignored)))
                state->watchTree(path);
            state->noteChange(path);
            break;
        case G_FILE_MONITOR_EVENT_DELETED:
        case G_FILE_MONITOR_EVENT_MOVED_OUT:
            state->unwatchTree(path);
            state->noteChange(path);
            break;
        case G_FILE_MONITOR_EVENT_RENAMED: {
            const auto renamed = pathOf(otherFile);
            state->unwatchTree(path);
            if (std::filesystem::is_directory(std::filesystem::symlink_status(renamed, ignored)))
                state->watchTree(renamed);
            state->noteChange(renamed, path);
            break;
        }
        case G_FILE_MONITOR_EVENT_CHANGED:
        case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
            state->noteChange(path);
            break;
        default: // attributes, unmounting
            break;
        }
    }
};

FolderWatch::FolderWatch(const std::filesystem::path& folder, std::chrono::milliseconds quietPeriod,
                         Handler handler)
    : state_(std::make_shared<State>()) {
    // Absolute and without a trailing separator, as GLib names the files it reports.
    state_->root = std::filesystem::absolute(folder).lexically_normal();
    if (state_->root.filename().empty())
        state_->root = state_->root.parent_path();
    state_->quietPeriod = quietPeriod;
    state_->handler = std::move(handler);
    state_->watchTree(state_->root);
}

FolderWatch::~FolderWatch() = default;

size_t FolderWatch::watchedFolders() const {
    return state_->monitors.size();
}

} // namespace Platform
