/*
 * Presents the images and videos below the user's Pictures and Videos folders as a library with
 * stable ids, and saves new files into it. roots() resolves the folders afresh, scan() walks them,
 * and describe() decides whether a path is an item and builds it; lookups and saves go through
 * describe() as well, so they follow the same rules. The map from id to path is a shortcut, not
 * the truth: itemWithId() checks a remembered path again and falls back to a scan. `mutex_` guards
 * that map and is not held during disk work.
 */
#include "Platform/MediaStore.hpp"

#include "Platform/Log.hpp"
#include "Platform/MimeTypes.hpp"
#include "Platform/PathContainment.hpp"
#include "Platform/Text.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

namespace fs = std::filesystem;

// The two role names are hashed into each id, so changing one changes the id of every item in that
// folder.
constexpr char picturesRole[] = "Pictures";
constexpr char videosRole[] = "Videos";
constexpr int albumFolderMode = 0755;
constexpr int savedFileMode = 0644;
constexpr size_t longestExtension = 10;
// How many "_2", "_3"... names a save tries before it gives up.
constexpr int namesTried = 1000;

// Takes the errno as an argument, so callers must pass it on before another call can overwrite it.
MediaStoreFailure failure(MediaStoreFailure::Kind kind, int error) {
    return {kind, g_strerror(error)};
}

// An item's id comes from where the file is in the library: its folder's role and its path
// below that folder ("Pictures/2024/beach.jpg"), hashed with SHA-256, the first 128 bits
// written as an upper-case UUID. So it needs no database, is the same on every run (and after
// the user moves the Pictures folder elsewhere), and a file put back where one vanished gets
// that id again; a file renamed or moved becomes a new item, as it would in any library that
// knows files by place.
std::string idFor(std::string_view role, const fs::path& relative) {
    const std::string key = std::string(role) + "/" + relative.generic_string();
    gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, key.c_str(),
                                                  static_cast<gssize>(key.size()));
    // The digest has 64 hex digits; the first 32 are the 128 bits kept.
    std::string hex(digest, 32);
    g_free(digest);
    for (char& character : hex)
        character = g_ascii_toupper(character);
    // The positions are those in the finished text and must go in ascending order, since each
    // counts the dashes already put in. 32 digits and 4 dashes give the 36 characters, in upper
    // case, that isValidId expects.
    for (const size_t dash : {8, 13, 18, 23})
        hex.insert(dash, "-");
    return hex;
}

bool isMediaType(std::string_view mimeType) {
    return mimeType.starts_with("image/") || mimeType.starts_with("video/");
}

// One dotted component anywhere is enough: "2024/.thumbs/a.jpg" is hidden. Pass the path relative
// to its root, so that a dotted folder above the library does not hide everything.
bool isHidden(const fs::path& relative) {
    for (const auto& component : relative)
        if (component.string().starts_with('.'))
            return true;
    return false;
}

// Compares the text of the paths without looking at the disk, so links must be resolved beforehand
// where they matter. Going by components keeps "/u/Pictures2" out of "/u/Pictures", as its
// relative path is "../Pictures2". The root itself counts as inside.
bool isInside(const fs::path& path, const fs::path& root) {
    const auto relative = path.lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

// Stops at one character, so "/" stays "/".
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.ends_with('/'))
        path.pop_back();
    return path;
}

// A user directory set to the home folder itself yields an empty path, which roots() skips and
// saveToAlbum() refuses; otherwise the whole home folder would be listed as media. Trailing
// slashes are dropped before comparing because normalizing keeps them, and "/home/u/" must equal
// "/home/u".
fs::path specialFolder(GUserDirectory which, const char* fallbackName) {
    const fs::path home = g_get_home_dir();
    const char* folder = g_get_user_special_dir(which);
    if (!folder)
        return home / fallbackName;
    if (withoutTrailingSlashes(fs::path(folder).lexically_normal().string()) ==
        withoutTrailingSlashes(home.lexically_normal().string()))
        return {};
    return folder;
}

// The extension becomes part of a file name, so the limit to ASCII letters and digits also keeps
// out slashes and dots.
bool isValidExtension(std::string_view extension) {
    return !extension.empty() && extension.size() <= longestExtension &&
           std::all_of(extension.begin(), extension.end(),
                       [](char character) { return g_ascii_isalnum(character); });
}

// Answers 0 on success, else the errno of the failure.
int writeAll(int descriptor, std::span<const std::uint8_t> data) {
    // One write may take just part of the data, so the rest is tried again. A count of zero
    // becomes EIO, since going on without progress could loop forever.
    while (!data.empty()) {
        const ssize_t count = write(descriptor, data.data(), data.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return count < 0 ? errno : EIO;
        data = data.subspan(static_cast<size_t>(count));
    }
    return 0;
}

// The file given its final name without replacing anything: 0, EEXIST when the name is taken,
// or another errno. File systems without an atomic no-replace rename get a hard link instead.
int placeWithoutReplacing(const std::string& staged, const std::string& target) {
    if (renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL means the file system does not support the flag, and ENOSYS that the kernel lacks the
    // call. Any other error, EEXIST included, is the real result.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // link() also fails with EEXIST when the name is taken, which keeps the promise not to
    // replace. The file then has two names until the staged one is removed.
    if (link(staged.c_str(), target.c_str()) != 0)
        return errno;
    unlink(staged.c_str());
    return 0;
}

// Exact to the second, so two saves within one second get the same stamp; saveToAlbum tells them
// apart by a number.
std::string localTimeStamp() {
    GDateTime* now = g_date_time_new_now_local();
    gchar* text = g_date_time_format(now, "%Y%m%d_%H%M%S");
    std::string stamp = text ? text : "";
    g_free(text);
    g_date_time_unref(now);
    return stamp;
}

} // namespace

MediaStore::MediaStore(MediaFolders folders) : folders_(std::move(folders)) {}

MediaFolders MediaStore::userFolders() {
    return {specialFolder(G_USER_DIRECTORY_PICTURES, "Pictures"),
            specialFolder(G_USER_DIRECTORY_VIDEOS, "Videos")};
}

std::shared_ptr<MediaStore> MediaStore::userLibrary() {
    return std::make_shared<MediaStore>(userFolders());
}

// Accepts just the form idFor writes, upper-case hex with dashes at 8, 13, 18 and 23. An id in
// lower case is refused.
bool MediaStore::isValidId(std::string_view text) {
    if (text.size() != 36)
        return false;
    for (size_t index = 0; index < text.size(); ++index) {
        const bool dash = index == 8 || index == 13 || index == 18 || index == 23;
        const char character = text[index];
        if (dash ? character != '-'
                 : !(g_ascii_isdigit(character) || (character >= 'A' && character <= 'F')))
            return false;
    }
    return true;
}

// Gives canonical paths, which describe() and scan() rely on when they compare. A folder that is
// unset, missing or not a directory is left out. If both settings lead to the same folder it is
// kept once, under the Pictures role, so its files are not listed twice.
std::vector<MediaStore::Root> MediaStore::roots() const {
    std::vector<Root> found;
    for (const auto& [role, folder] :
         {std::pair{picturesRole, folders_.pictures}, {videosRole, folders_.videos}}) {
        std::error_code error;
        const fs::path resolved = folder.empty() ? fs::path() : fs::canonical(folder, error);
        if (resolved.empty() || error || !fs::is_directory(resolved, error))
            continue;
        if (std::none_of(found.begin(), found.end(),
                         [&](const Root& root) { return root.path == resolved; }))
            found.push_back({role, resolved});
    }
    return found;
}

std::vector<std::string> MediaStore::rootPaths() const {
    std::vector<std::string> paths;
    for (const auto& root : roots())
        paths.push_back(root.path.string());
    return paths;
}

std::optional<MediaItem> MediaStore::describe(const std::vector<Root>& roots,
                                              const fs::path& path) const {
    // The deepest root holding the path: a Videos folder inside Pictures is its own root.
    const Root* owner = nullptr;
    // With roots "/u/Pictures" and "/u/Pictures/Videos", the file "/u/Pictures/Videos/a.mp4"
    // belongs to the second and its id comes from "Videos/a.mp4". Both roots are ancestors of the
    // same path, so the longer text is the deeper one.
    for (const auto& root : roots)
        if (isInside(path, root.path) &&
            (!owner || root.path.string().size() > owner->path.string().size()))
            owner = &root;
    if (!owner)
        return std::nullopt;
    const fs::path relative = path.lexically_relative(owner->path);
    if (isHidden(relative))
        return std::nullopt;

    // Where it really leads, links anywhere along the way followed, must be in the library too.
    std::error_code error;
    const fs::path target = fs::canonical(path, error);
    if (error || std::none_of(roots.begin(), roots.end(),
                              [&](const Root& root) { return isInside(target, root.path); }))
        return std::nullopt;
    // stat follows links, so a link to a regular file is an item with the size and time of its
    // target, while its id and path stay those of the link. Folders, pipes and devices are dropped
    // here.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const auto mimeType = mimeTypeForPath(path.filename().string());
    if (!mimeType || !isMediaType(*mimeType))
        return std::nullopt;
    // The last value is the modification time in milliseconds: 2 s and 500000000 ns give 2500.0.
    return MediaItem{idFor(owner->role, relative),
                     path,
                     extensionOfPath(path.filename().string()),
                     *mimeType,
                     static_cast<std::uint64_t>(info.st_size),
                     static_cast<double>(info.st_mtim.tv_sec) * 1000.0 +
                         static_cast<double>(info.st_mtim.tv_nsec) / 1e6};
}

std::vector<MediaItem> MediaStore::scan() const {
    const auto roots = this->roots();
    std::vector<MediaItem> items;
    for (const auto& root : roots) {
        std::error_code error;
        fs::recursive_directory_iterator walk(root.path,
                                              fs::directory_options::skip_permission_denied, error);
        // An error ends the walk of this root, but the items found so far are kept and the next
        // root is still walked.
        for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
            const fs::path& path = walk->path();
            std::error_code entryError;
            // A link to a folder does not count as a folder. It goes to describe(), which drops it
            // as no regular file, and the walk does not follow it.
            const bool isFolder = walk->is_directory(entryError) && !walk->is_symlink(entryError);
            // Hidden folders stay private; a folder that is another root is walked as that one.
            if (isFolder && (path.filename().string().starts_with('.') ||
                             std::any_of(roots.begin(), roots.end(),
                                         [&](const Root& other) { return other.path == path; }))) {
                // `continue` alone would skip just the entry; this call keeps the walk from going
                // down into it. Without it, files of a nested root would be listed twice.
                walk.disable_recursion_pending();
                continue;
            }
            if (!isFolder)
                if (auto item = describe(roots, path))
                    items.push_back(std::move(*item));
        }
    }
    std::sort(items.begin(), items.end(),
              [](const MediaItem& a, const MediaItem& b) { return a.path < b.path; });
    // Taken after the walk, so other threads wait just for the map to be refilled. Clearing it
    // first forgets files that have vanished. An id that is lost this way costs another scan, not
    // a wrong answer.
    std::lock_guard lock(mutex_);
    pathsById_.clear();
    for (const auto& item : items)
        pathsById_.emplace(item.id, item.path);
    return items;
}

std::vector<MediaItem> MediaStore::items() const {
    return scan();
}

std::optional<MediaItem> MediaStore::itemWithId(std::string_view id) const {
    // Turns malformed ids away before they can cost a walk of the whole library; a well-formed but
    // unknown id does cost one.
    if (!isValidId(id))
        return std::nullopt;
    std::optional<fs::path> known;
    {
        // The path is copied out so that the disk checks below run without the lock.
        std::lock_guard lock(mutex_);
        if (const auto found = pathsById_.find(id); found != pathsById_.end())
            known = found->second;
    }
    // The remembered file may be gone, or the roots may have changed so that the same path now has
    // another id. Hence it is described anew and its id compared.
    if (known)
        if (auto item = describe(roots(), *known); item && item->id == id)
            return item;
    // New, moved or never seen: look again.
    for (auto& item : scan())
        if (item.id == id)
            return std::move(item);
    return std::nullopt;
}

std::variant<OpenedMediaItem, MediaStoreFailure> MediaStore::open(std::string_view id) const {
    auto item = itemWithId(id);
    if (!item)
        return MediaStoreFailure{MediaStoreFailure::Kind::NotFound, "No item has that id"};
    // O_NONBLOCK keeps the open from hanging if a pipe has taken the file's place; the check for a
    // regular file below then refuses it.
    FileDescriptor file(::open(item->path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file)
        return failure(errno == EACCES || errno == EPERM ? MediaStoreFailure::Kind::Refused
                                                         : MediaStoreFailure::Kind::NotFound,
                       errno);
    // What was opened may differ from what was listed: the path may have been swapped for a
    // link out of the library meanwhile.
    struct stat info {};
    if (!isOpenFileInside(file, rootPaths()) || fstat(file.get(), &info) != 0 ||
        !S_ISREG(info.st_mode))
        return MediaStoreFailure{MediaStoreFailure::Kind::NotFound,
                                 "The item is no file inside the library"};
    // readRange() limits its reads by this size, so it is taken from the file that was opened and
    // not from the earlier listing.
    item->size = static_cast<std::uint64_t>(info.st_size);
    return OpenedMediaItem{std::move(*item), std::move(file)};
}

// Reads with pread, which leaves the descriptor's file position alone, so reads of one opened item
// do not depend on each other's order. A range past the end is shortened and is no failure.
std::variant<Bytes, MediaStoreFailure>
MediaStore::readRange(const OpenedMediaItem& opened, std::uint64_t offset, std::uint64_t count) {
    const std::uint64_t size = opened.item.size;
    // With size 1000, offset 900 and count 500 this makes 100 bytes; offset 1000 makes none.
    // Subtracting from the size avoids the overflow that offset + count could have.
    Bytes bytes(static_cast<size_t>(offset < size ? std::min(count, size - offset) : 0));
    size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t read = pread(opened.descriptor.get(), bytes.data() + filled,
                                   bytes.size() - filled, static_cast<off_t>(offset + filled));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return failure(MediaStoreFailure::Kind::ReadFailed, errno);
        if (read == 0)
            break; // the file shrank meanwhile
        filled += static_cast<size_t>(read);
    }
    // Cuts off the part that was not filled when the file ended early.
    bytes.resize(filled);
    return bytes;
}

// Chooses the album by extension, stages the bytes in a hidden file, and then gives it the first
// free name. The bytes themselves are not examined.
std::variant<MediaItem, MediaStoreFailure>
MediaStore::saveToAlbum(std::span<const std::uint8_t> bytes, std::string_view extension) {
    const std::string lowered = lowercased(extension);
    const auto mimeType = isValidExtension(lowered) ? mimeTypeForExtension(lowered) : std::nullopt;
    if (!mimeType || !isMediaType(*mimeType))
        return MediaStoreFailure{MediaStoreFailure::Kind::NotMedia,
                                 format("\"%.*s\" is no image or video extension",
                                        static_cast<int>(extension.size()), extension.data())};
    const bool isVideo = mimeType->starts_with("video/");
    const fs::path& folder = isVideo ? folders_.videos : folders_.pictures;
    if (folder.empty())
        return MediaStoreFailure{MediaStoreFailure::Kind::WriteFailed, "The album has no folder"};
    // Creates a missing album folder along with its parents; a folder that already exists counts
    // as success.
    if (g_mkdir_with_parents(folder.c_str(), albumFolderMode) != 0)
        return failure(MediaStoreFailure::Kind::WriteFailed, errno);

    // Written whole under a hidden name first (listings skip it), then given its name.
    std::string staged = (folder / ".tevara-save-XXXXXX").string();
    // Replaces the X's in `staged` with the name it chose, so `staged` is the real path from here
    // on. The file lies in the album folder itself because a rename or hard link cannot cross file
    // systems.
    const int descriptor = g_mkstemp_full(staged.data(), O_RDWR | O_CLOEXEC, savedFileMode);
    if (descriptor < 0)
        return failure(MediaStoreFailure::Kind::WriteFailed, errno);
    int error = writeAll(descriptor, bytes);
    // The data is flushed before the file gets its final name, so that a crash should not leave
    // that name on a half-written file.
    if (!error && fsync(descriptor) != 0)
        error = errno;
    // Closing runs even after a failure, and its own error counts because some file systems report
    // a failed write only then. The first error is the one kept.
    if (close(descriptor) != 0 && !error)
        error = errno;

    const std::string stem = (isVideo ? "VID_" : "IMG_") + localTimeStamp();
    std::string target;
    // Skipped when writing failed. Number 1 adds no suffix, so the names tried are
    // "IMG_<stamp>.jpg", then "IMG_<stamp>_2.jpg" and so on up to "_1000". Placing the file is
    // itself the test for a free name, so no other program can take the name between a check and
    // the rename.
    for (int number = 1; !error; ++number) {
        if (number > namesTried) {
            error = EEXIST;
            break;
        }
        const std::string suffix = number > 1 ? "_" + std::to_string(number) : "";
        target = (folder / (stem + suffix + "." + lowered)).string();
        if (const int placed = placeWithoutReplacing(staged, target); placed != EEXIST) {
            error = placed;
            break;
        }
    }
    // On failure the staged file still has its hidden name and is removed here, so it does not
    // pile up in the album.
    if (error) {
        unlink(staged.c_str());
        return failure(MediaStoreFailure::Kind::WriteFailed, error);
    }
    std::error_code resolveError;
    // The folder setting may run through links while the roots are canonical, so the path is
    // resolved before describe() compares the two.
    auto item = describe(roots(), fs::canonical(target, resolveError));
    if (!item)
        return MediaStoreFailure{MediaStoreFailure::Kind::WriteFailed,
                                 "The saved file is not in the library"};
    std::lock_guard lock(mutex_);
    // Remembers the new item, so that a lookup by its id can succeed without a scan.
    pathsById_[item->id] = item->path;
    return std::move(*item);
}

} // namespace Platform
