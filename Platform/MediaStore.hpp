#pragma once

#include "Platform/FileDescriptor.hpp"
#include "Platform/Json.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Platform {

// One photo or video of the library.
struct MediaItem {
    std::string id;
    // The file, inside one of the library's folders.
    std::filesystem::path path;
    // Of the file name, as written there, without the dot.
    std::string extension;
    // "image/..." or "video/...".
    std::string mimeType;
    std::uint64_t size = 0;
    // The file's modification time, in milliseconds since 1970-01-01 00:00 UTC.
    double modifiedMilliseconds = 0;

    std::string fileName() const { return path.filename().string(); }
};

// An item opened for reading: the descriptor is the file the item describes.
struct OpenedMediaItem {
    MediaItem item;
    FileDescriptor descriptor;
};

struct MediaStoreFailure {
    enum class Kind {
        NotFound,   // no such item, or it vanished or leads out of the library
        Refused,    // the system refused to let us read it
        ReadFailed, // it could be opened but not read
        NotMedia,   // an extension of neither an image nor a video
        WriteFailed // a new item could not be written
    };
    Kind kind;
    // The system's words, for the log.
    std::string description;
};

// Where the library lives. An empty path stands for no folder.
struct MediaFolders {
    std::filesystem::path pictures;
    std::filesystem::path videos;
};

// The photo library: the images and videos in the Pictures and Videos folders and below them
// (hidden files and folders left out), each with an id that stays the same across runs.
// Symbolic links are listed only when they lead to a file inside the folders; a link to a
// folder is not walked. Items are read through descriptors checked to be inside the folders,
// so a file swapped for a link after it was listed leads nowhere. Saving writes a new file to
// the album folder, never over an existing one.
//
// The folders are read as they are at each call: files that appear are seen, files that went
// answer as missing. Safe from any thread.
class MediaStore {
public:
    explicit MediaStore(MediaFolders folders);

    // The user's library: the XDG Pictures and Videos folders (GLib's special folders, which
    // $XDG_CONFIG_HOME/user-dirs.dirs sets), ~/Pictures and ~/Videos when none are set. A
    // folder set to the home folder itself means "none" (that is how xdg-user-dirs disables it),
    // so the whole home folder is never taken for the library.
    static MediaFolders userFolders();
    static std::shared_ptr<MediaStore> userLibrary();

    const MediaFolders& folders() const { return folders_; }

    // Every item, ordered by path.
    std::vector<MediaItem> items() const;
    std::optional<MediaItem> itemWithId(std::string_view id) const;
    std::variant<OpenedMediaItem, MediaStoreFailure> open(std::string_view id) const;
    // Up to `count` bytes from `offset`; fewer near the end, none at or past it.
    static std::variant<Bytes, MediaStoreFailure>
    readRange(const OpenedMediaItem& opened, std::uint64_t offset, std::uint64_t count);

    // Writes the bytes as a new item, "IMG_<local date>_<time>.<extension>" in the Pictures
    // folder for an image ("VID_..." in Videos for a video), with "_2", "_3"... added when that
    // name is taken. The file appears whole or not at all, and never replaces one that is there.
    std::variant<MediaItem, MediaStoreFailure> saveToAlbum(std::span<const std::uint8_t> bytes,
                                                           std::string_view extension);

    // Whether the text has the form of an item id (an upper-case UUID).
    static bool isValidId(std::string_view text);

private:
    struct Root {
        std::string role;
        std::filesystem::path path; // resolved
    };
    // The folders that exist, resolved; one folder named twice is taken once.
    std::vector<Root> roots() const;
    std::vector<std::string> rootPaths() const;
    // The item of a file found below one of the roots; none when it is no media file there.
    std::optional<MediaItem> describe(const std::vector<Root>& roots,
                                      const std::filesystem::path& path) const;
    std::vector<MediaItem> scan() const;

    MediaFolders folders_;
    mutable std::mutex mutex_;
    // Where each id was last seen; a miss looks again.
    mutable std::map<std::string, std::filesystem::path, std::less<>> pathsById_;
};

} // namespace Platform
