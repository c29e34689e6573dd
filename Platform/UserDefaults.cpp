/*
 * Holds an app's settings as one JSON object in memory and saves it to a file later. A change
 * marks the store and hands a write to the scheduler; changes made before that write starts share
 * it, and synchronize() writes on the spot. Scheduled writes share ownership of the Store, so they
 * stay valid after UserDefaults is gone. Two locks apply, taken in the order writeMutex, then
 * mutex: the first spans a whole write, the second covers the values briefly, so reads do not wait
 * for the disk.
 */
#include "Platform/UserDefaults.hpp"

#include "Platform/AppPackage.hpp"
#include "Platform/Application.hpp"
#include "Platform/BackgroundPool.hpp"
#include "Platform/Log.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/SandboxFolders.hpp"

#include <glib.h>
#include <mutex>
#include <utility>

namespace Platform {

namespace {

constexpr int privateFolderMode = 0700;
constexpr int privateFileMode = 0600;
// Bounds the walk that restores byte values; nothing real nests this deep.
constexpr int maximumNesting = 256;

// The file holds byte values in the form JSON dumping gives them, {"bytes": [...],
// "subtype": null}; turn those objects back into byte values.
bool isDumpedBytes(const JsonValue& value) {
    // Exactly these two keys: {"bytes": [1], "subtype": null, "x": 0} stays an object.
    if (!value.is_object() || value.size() != 2 || !value.contains("bytes") ||
        !value.contains("subtype"))
        return false;
    const JsonValue& bytes = value["bytes"];
    const JsonValue& subtype = value["subtype"];
    if (!bytes.is_array() || !(subtype.is_null() || subtype.is_number_unsigned()))
        return false;
    for (const JsonValue& byte : bytes) {
        // Keeps the later conversion to Bytes exact: 255 passes, while 256 or -1 leaves the object
        // as it is.
        if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255)
            return false;
    }
    return true;
}

void restoreBytes(JsonValue& value, int depth) {
    if (depth > maximumNesting || !value.is_structured())
        return;
    if (isDumpedBytes(value)) {
        // Both parts are copied out before the assignment, which destroys the object they sit in.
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
    // Tries base, base.1, base.2 and so on. The link itself is examined, so a dangling symlink
    // counts as taken.
    for (int number = 1;; ++number) {
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, error)))
            return candidate;
        candidate = base + "." + std::to_string(number);
    }
}

bool isTemporaryNameOf(const std::string& name, const std::string& file) {
    // g_file_set_contents writes "<file>.XXXXXX" (six letters or digits) and renames it over.
    constexpr size_t randomCharacters = 6;
    // For "UserDefaults.json" (17 characters) a match has 17 + 1 + 6 = 24.
    // "UserDefaults.json.corrupt" has 25, so a file set aside is kept.
    if (name.size() != file.size() + 1 + randomCharacters || !name.starts_with(file + "."))
        return false;
    for (size_t i = file.size() + 1; i < name.size(); ++i) {
        if (!g_ascii_isalnum(name[i]))
            return false;
    }
    return true;
}

// A write cut short by a crash leaves its temporary file beside the store. Called before this
// store writes anything, so whatever temporary file is there is such a leftover.
void removeUnfinishedWrites(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::directory_iterator entries(file.parent_path(), error);
    // A missing folder sets `error` at once and skips the loop. Failures on single entries go to
    // `ignored` and do not end it.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        std::error_code ignored;
        if (isTemporaryNameOf(entries->path().filename(), file.filename()) &&
            entries->symlink_status(ignored).type() == std::filesystem::file_type::regular)
            std::filesystem::remove(entries->path(), ignored);
    }
}

} // namespace

struct UserDefaults::Store {
    explicit Store(std::filesystem::path file) : filePath(std::move(file)) {}

    void load();
    // Writes the values if they changed since the last write. Writes run one at a time.
    void writeIfChanged();
    // Callers hold writeMutex.
    bool setAsideUnreadableFile();

    const std::filesystem::path filePath;
    std::mutex mutex; // guards the members below
    JsonValue values = JsonValue::object();
    bool unwritten = false;
    bool writeScheduled = false;
    // Set by load() when there is a file it could not use; the next write must move it away before
    // saving in its place.
    bool unreadableFileOnDisk = false;
    std::mutex writeMutex;
};

UserDefaults::UserDefaults(std::string appId) : UserDefaults(appId, g_get_user_config_dir()) {}

UserDefaults::UserDefaults(std::string appId, std::filesystem::path configFolder,
                           WriteScheduler scheduleWrite)
    : store_(std::make_shared<Store>(configFolder / SandboxFolders::folderNameForAppId(appId) /
                                     "UserDefaults.json")),
      scheduleWrite_(scheduleWrite ? std::move(scheduleWrite) : BackgroundPool::submit) {
    // No lock is needed: nothing else knows this store yet.
    store_->load();
}

UserDefaults::~UserDefaults() {
    // A write still scheduled will find nothing unwritten and return.
    synchronize();
}

UserDefaults& UserDefaults::standard() {
    // Built before the observation, so destroyed after it: function statics go in reverse order.
    static UserDefaults instance(AppPackage::main()->bundleIdentifier());
    // Changes written behind their callers reach the disk before the application ends.
    static const NotificationCenter::Observation flushAtTermination =
        NotificationCenter::defaultCenter().addObserver(
            ApplicationWillTerminateNotification,
            [](const Notification&) { instance.synchronize(); });
    return instance;
}

const std::filesystem::path& UserDefaults::filePath() const {
    return store_->filePath;
}

std::optional<JsonValue> UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(store_->mutex);
    const auto found = store_->values.find(key);
    if (found == store_->values.end())
        return std::nullopt;
    return *found;
}

void UserDefaults::setObject(std::string_view key, JsonValue value) {
    if (value.is_null()) {
        removeObject(key);
        return;
    }
    {
        // Held in its own block, because changed() takes the same non-recursive mutex.
        std::lock_guard lock(store_->mutex);
        store_->values[std::string(key)] = std::move(value);
    }
    changed();
}

void UserDefaults::removeObject(std::string_view key) {
    {
        std::lock_guard lock(store_->mutex);
        // An absent key changes nothing, so no write is scheduled.
        if (store_->values.erase(std::string(key)) == 0)
            return;
    }
    changed();
}

void UserDefaults::synchronize() {
    store_->writeIfChanged();
}

void UserDefaults::changed() {
    {
        std::lock_guard lock(store_->mutex);
        store_->unwritten = true;
        // One write is enough for every change made before it starts.
        if (std::exchange(store_->writeScheduled, true))
            return;
    }
    // Called without the lock, so a scheduler that runs the write at once does not deadlock in
    // writeIfChanged(). The closure keeps the store alive, not this object.
    scheduleWrite_([store = store_] { store->writeIfChanged(); });
}

void UserDefaults::Store::load() {
    removeUnfinishedWrites(filePath);
    char* contents = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (!g_file_get_contents(filePath.c_str(), &contents, &length, &error)) {
        // No file is the normal first start; after other failures there may be data worth keeping.
        if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
            log(format("Could not read the user defaults %s: %s; starting empty", filePath.c_str(),
                       error->message));
            unreadableFileOnDisk = true;
        }
        g_error_free(error);
        return;
    }
    // With exceptions off, bad JSON comes back as a discarded value.
    JsonValue parsed = JsonValue::parse(contents, contents + length, nullptr, false);
    g_free(contents);
    if (parsed.is_discarded() || !parsed.is_object()) {
        log(format("The user defaults %s are not a JSON object; starting empty", filePath.c_str()));
        unreadableFileOnDisk = true;
        return;
    }
    restoreBytes(parsed, 0);
    values = std::move(parsed);
}

bool UserDefaults::Store::setAsideUnreadableFile() {
    const std::filesystem::path kept = unusedPath(filePath.string() + ".corrupt");
    std::error_code error;
    std::filesystem::rename(filePath, kept, error);
    // A file that has vanished needs no rescue, so saving may go on.
    if (error && error != std::errc::no_such_file_or_directory) {
        log(format("Could not move the unreadable user defaults %s aside: %s; not saving",
                   filePath.c_str(), error.message().c_str()));
        return false;
    }
    if (!error)
        log(format("Kept the unreadable user defaults as %s", kept.c_str()));
    return true;
}

void UserDefaults::Store::writeIfChanged() {
    // Held to the end, so that an older snapshot cannot replace a newer one on disk.
    std::lock_guard writing(writeMutex);
    std::string text;
    bool setAside = false;
    {
        std::lock_guard lock(mutex);
        // Cleared under the same lock as the snapshot: a change made after it schedules a write of
        // its own, and one made before it is in the text.
        writeScheduled = false;
        if (!unwritten)
            return;
        unwritten = false;
        setAside = unreadableFileOnDisk;
        // Text that is not UTF-8 cannot be written as JSON; it is stored with U+FFFD instead of
        // failing the whole write.
        text = values.dump(2, ' ', false, JsonValue::error_handler_t::replace);
    }
    if (setAside) {
        // The flag stays set on failure, so a later write tries the move again before touching the
        // file.
        if (!setAsideUnreadableFile())
            return;
        std::lock_guard lock(mutex);
        unreadableFileOnDisk = false;
    }
    g_mkdir_with_parents(filePath.parent_path().c_str(), privateFolderMode);
    GError* error = nullptr;
    // CONSISTENT replaces the file by a rename, so readers meet the old or the new content, not a
    // mixture; DURABLE also asks for the data to be synced to disk.
    const auto flags = static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                                          G_FILE_SET_CONTENTS_DURABLE);
    if (!g_file_set_contents_full(filePath.c_str(), text.data(), static_cast<gssize>(text.size()),
                                  flags, privateFileMode, &error)) {
        log(format("Could not save the user defaults %s: %s", filePath.c_str(), error->message));
        g_error_free(error);
    }
}

} // namespace Platform
