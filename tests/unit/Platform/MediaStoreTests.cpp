/*
 * Builds small libraries of real files, links and folders in a temporary place and checks what the
 * media store lists, opens, reads and saves there. An item's id is the thread through the tests:
 * it comes from a listing or a save, is handed to itemWithId or open, and must lead to the same
 * place in the library or to nothing. Opened items are then read by range without the store.
 * Failures come back as a variant alternative with a kind, so tests check which alternative is
 * held before they take it out. The user-folder test goes through GLib's cached XDG settings
 * instead.
 */
#include "Platform/MediaStore.hpp"
#include "PrivateFolders.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Platform::MediaItem;
using Platform::MediaStore;
using Platform::MediaStoreFailure;
using std::string;

// Initialised before main, so the registration is in place when the tests start. The pointer
// itself is not read.
[[maybe_unused]] const PrivateXdgEnvironment* const xdg = registerPrivateXdgEnvironment();

// Makes the parent folders first, so tests can name nested paths directly. The temporary stream
// closes at the end of its statement, so the contents are on file when this returns. An existing
// file is overwritten.
void writeFile(const fs::path& path, std::string_view contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// Opened in binary mode so that the bytes compare exactly. An empty file gives an empty string.
string contentsOf(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

Platform::Bytes bytesOf(std::string_view text) {
    return Platform::Bytes(text.begin(), text.end());
}

// Every file below the folder, hidden ones too, with its contents.
std::map<fs::path, string> filesBelow(const fs::path& folder) {
    // Keyed by path, so two snapshots taken at different times can be compared with ==.
    std::map<fs::path, string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path()] = contentsOf(entry.path());
    return files;
}

// A library in a private folder: Pictures and Videos side by side, and a folder "outside" that
// no item may come from.
class MediaStoreTest : public ::testing::Test {
protected:
    // The store is built from the two paths before the constructor's body creates the folders, so
    // it has to look at the disk later, when asked. The base is made canonical so that expected
    // paths still match if the temporary folder is itself reached through a link.
    MediaStoreTest()
        : base(fs::canonical(folder.path())), pictures(base / "Pictures"), videos(base / "Videos"),
          store({pictures, videos}) {
        fs::create_directories(pictures);
        fs::create_directories(videos);
        writeFile(base / "outside/secret.jpg", "secret");
    }

    // Keeps the order of the listing, so comparisons check the sorting as well. Names are relative
    // to the base, which shows the library folder each item came from.
    std::vector<string> itemNames(const MediaStore& library) const {
        std::vector<string> names;
        for (const auto& item : library.items())
            names.push_back(item.path.lexically_relative(base).string());
        return names;
    }

    // Members are initialised in this order and each path is built from the one before, ending
    // with the store. The temporary folder comes first and so is destroyed last.
    TemporaryFolder folder;
    fs::path base;
    fs::path pictures;
    fs::path videos;
    MediaStore store;
};

TEST_F(MediaStoreTest, ListsTheImagesAndVideosOfBothFoldersAndNothingElse) {
    // The upper-case extension checks that case does not matter for recognising a photo.
    writeFile(pictures / "beach.JPG", "jpeg");
    writeFile(pictures / "2024/summer/dog.png", "png");
    writeFile(pictures / "notes.txt", "text");
    writeFile(pictures / "no-extension", "?");
    writeFile(pictures / ".hidden.jpg", "hidden");
    writeFile(pictures / ".thumbnails/t.png", "thumb");
    writeFile(videos / "clip.mp4", "mp4");
    fs::create_directories(pictures / "empty.jpg"); // a folder named like a photo
    // Links: one to a photo inside the library is listed; ones that lead out are not, and a
    // linked folder is not walked.
    fs::create_symlink(pictures / "beach.JPG", pictures / "beach-link.jpg");
    // One absolute and one relative link to the same outside file: both have to be resolved to see
    // that they leave the library.
    fs::create_symlink(base / "outside/secret.jpg", pictures / "escape.jpg");
    fs::create_symlink("../outside/secret.jpg", videos / "relative-escape.jpg");
    fs::create_directory_symlink(base / "outside", pictures / "elsewhere");
    fs::create_symlink(base / "nothing", pictures / "dangling.jpg");

    // Paths sort by character code: digits come before letters, and "beach-link" comes before
    // "beach." because '-' (0x2D) is below '.' (0x2E).
    EXPECT_EQ(itemNames(store),
              (std::vector<string>{"Pictures/2024/summer/dog.png", "Pictures/beach-link.jpg",
                                   "Pictures/beach.JPG", "Videos/clip.mp4"}));

    const auto items = store.items();
    const auto beach = std::find_if(items.begin(), items.end(), [](const MediaItem& item) {
        return item.fileName() == "beach.JPG";
    });
    ASSERT_NE(beach, items.end());
    EXPECT_EQ(beach->extension, "JPG");
    EXPECT_EQ(beach->mimeType, "image/jpeg");
    // The four bytes of "jpeg".
    EXPECT_EQ(beach->size, 4u);
    struct stat info {};
    ASSERT_EQ(stat((pictures / "beach.JPG").c_str(), &info), 0);
    // Milliseconds with a fraction: 12 s and 500000 ns give 12000.5. The comparison is exact, so
    // rounding to whole milliseconds would fail it.
    EXPECT_EQ(beach->modifiedMilliseconds, static_cast<double>(info.st_mtim.tv_sec) * 1000.0 +
                                               static_cast<double>(info.st_mtim.tv_nsec) / 1e6);
    // Videos sorts after Pictures, so the clip is the last item.
    EXPECT_EQ(items.back().mimeType, "video/mp4");
}

TEST_F(MediaStoreTest, IdsStayTheSameAcrossRunsAndFolderMoves) {
    writeFile(pictures / "a.jpg", "a");
    writeFile(pictures / "sub/a.jpg", "sub");
    writeFile(videos / "a.jpg", "in videos");

    std::set<string> ids;
    for (const auto& item : store.items()) {
        EXPECT_TRUE(MediaStore::isValidId(item.id)) << item.id;
        ids.insert(item.id);
    }
    EXPECT_EQ(ids.size(), 3u) << "the same name in another place is another item";

    // A new run (a new store) knows the same items by the same ids.
    const MediaStore again({pictures, videos});
    // The first thing the new store is asked for is an id, without a listing before it, so the
    // lookup has to find the files by itself.
    for (const auto& item : store.items()) {
        const auto found = again.itemWithId(item.id);
        ASSERT_TRUE(found) << item.path;
        EXPECT_EQ(found->path, item.path);
    }

    // The user moves the Pictures folder: its photos keep their ids.
    const auto before = store.items();
    // The items were listed before the rename, as the old store still points at the old path. The
    // ids must therefore not depend on the absolute path, and below only file names can be
    // compared.
    fs::rename(pictures, base / "Moved Pictures");
    const MediaStore moved({base / "Moved Pictures", videos});
    for (const auto& item : before) {
        const auto found = moved.itemWithId(item.id);
        ASSERT_TRUE(found) << item.path;
        EXPECT_EQ(found->fileName(), item.fileName());
    }
}

TEST_F(MediaStoreTest, FindsNewFilesAndForgetsVanishedOnes) {
    writeFile(pictures / "first.jpg", "1");
    // This listing makes the store look at the folder once, so the next file is news to it.
    const auto first = store.items().at(0);

    // Added after the store last looked, and its id learnt elsewhere (another run).
    writeFile(pictures / "later/second.png", "2");
    // Index 1, because "first.jpg" sorts before "later/second.png".
    const string secondId = MediaStore({pictures, videos}).items().at(1).id;
    // The older store does not know this id yet and has to look at the disk again before it may
    // say no.
    const auto second = store.itemWithId(secondId);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->path, pictures / "later/second.png");

    fs::remove(pictures / "first.jpg");
    EXPECT_FALSE(store.itemWithId(first.id));
    EXPECT_TRUE(std::holds_alternative<MediaStoreFailure>(store.open(first.id)));
    // Put back where it was, it is the same item again.
    writeFile(pictures / "first.jpg", "1 again");
    ASSERT_TRUE(store.itemWithId(first.id));
    // "1 again" has 7 bytes: the id follows the place, while the size is read anew.
    EXPECT_EQ(store.itemWithId(first.id)->size, 7u);

    for (const string id : {"", "not-an-id", "00000000-0000-0000-0000-000000000000",
                            "a1b2c3d4-0000-0000-0000-000000000000"})
        EXPECT_FALSE(store.itemWithId(id)) << id;
}

TEST_F(MediaStoreTest, OneFolderNamedTwiceOrInsideTheOtherIsListedOnce) {
    writeFile(pictures / "p.jpg", "p");
    writeFile(pictures / "Videos/v.mp4", "v");
    const MediaStore same({pictures, pictures});
    // The capital V (0x56) sorts before the small p (0x70), so the nested video comes first.
    EXPECT_EQ(itemNames(same), (std::vector<string>{"Pictures/Videos/v.mp4", "Pictures/p.jpg"}));

    // The video can be reached from both roots here, yet must count once: two items, not three.
    MediaStore nested({pictures, pictures / "Videos"});
    const auto items = nested.items();
    ASSERT_EQ(items.size(), 2u);
    // Saved into the nested Videos folder, a video gets the id its listing gives it.
    const auto saved = nested.saveToAlbum(bytesOf("video"), "mp4");
    ASSERT_TRUE(std::holds_alternative<MediaItem>(saved));
    const auto& item = std::get<MediaItem>(saved);
    EXPECT_EQ(item.path.parent_path(), pictures / "Videos");
    EXPECT_EQ(nested.itemWithId(item.id)->path, item.path);
    // The two files from before and the saved one. A saved item listed under both roots would make
    // it four.
    EXPECT_EQ(nested.items().size(), 3u);
}

TEST_F(MediaStoreTest, ReadsRangesOfTheOpenedFile) {
    writeFile(pictures / "photo.jpg", "0123456789");
    const string id = store.items().at(0).id;
    auto opened = store.open(id);
    ASSERT_TRUE(std::holds_alternative<Platform::OpenedMediaItem>(opened));
    // A reference into the variant, which has to stay alive and unchanged through the reads below.
    const auto& item = std::get<Platform::OpenedMediaItem>(opened);
    EXPECT_EQ(item.item.size, 10u);

    // A range is cut to the file: 100 bytes from offset 8 of 10 give the last two, and an offset
    // at or past the end gives no bytes rather than a failure. With UINT64_MAX as offset and a
    // count of 1, the sum would wrap to 0, so the end cannot be found by plain addition.
    const struct {
        std::uint64_t offset;
        std::uint64_t count;
        string bytes;
    } cases[] = {
        {0, 10, "0123456789"}, {2, 3, "234"},       {8, 100, "89"},
        {10, 5, ""},           {UINT64_MAX, 1, ""}, {0, UINT64_MAX, "0123456789"},
    };
    for (const auto& [offset, count, bytes] : cases) {
        const auto read = MediaStore::readRange(item, offset, count);
        ASSERT_TRUE(std::holds_alternative<Platform::Bytes>(read)) << offset;
        EXPECT_EQ(std::get<Platform::Bytes>(read), bytesOf(bytes)) << offset << "+" << count;
    }
}

TEST_F(MediaStoreTest, AnItemSwappedForALinkOutOfTheLibraryCannotBeOpened) {
    writeFile(pictures / "photo.jpg", "photo");
    const string id = store.items().at(0).id;
    // The id was learnt while this was a plain file. The link takes over the same path, so a path
    // remembered from the listing is not enough to open it.
    fs::remove(pictures / "photo.jpg");
    fs::create_symlink(base / "outside/secret.jpg", pictures / "photo.jpg");
    const auto opened = store.open(id);
    ASSERT_TRUE(std::holds_alternative<MediaStoreFailure>(opened));
    EXPECT_EQ(std::get<MediaStoreFailure>(opened).kind, MediaStoreFailure::Kind::NotFound);

    // A folder on the way swapped for a link out.
    writeFile(pictures / "album/p.png", "p");
    // Listed while the folder is still a real one, so this store knows the item before the swap.
    const MediaStore fresh({pictures, videos});
    const auto items = fresh.items();
    const auto item = *std::find_if(items.begin(), items.end(),
                                    [](const MediaItem& i) { return i.fileName() == "p.png"; });
    // The real folder has to move away before the link can take its name. The outside folder gets
    // a file of the same name, so the old path still leads to an existing image, and the item can
    // be refused only for where it really lies.
    fs::rename(pictures / "album", base / "album-moved");
    writeFile(base / "outside/p.png", "outside");
    fs::create_directory_symlink(base / "outside", pictures / "album");
    EXPECT_FALSE(fresh.itemWithId(item.id));
    EXPECT_TRUE(std::holds_alternative<MediaStoreFailure>(fresh.open(item.id)));
}

TEST_F(MediaStoreTest, AFileTheSystemRefusesIsARefusal) {
    // Permission bits do not stop root from reading, so the open below would succeed.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    writeFile(pictures / "locked.jpg", "locked");
    // Listing needs no read permission on the file itself, so it still has an id; the refusal
    // comes with the open.
    fs::permissions(pictures / "locked.jpg", fs::perms::none);
    const auto opened = store.open(store.items().at(0).id);
    ASSERT_TRUE(std::holds_alternative<MediaStoreFailure>(opened));
    EXPECT_EQ(std::get<MediaStoreFailure>(opened).kind, MediaStoreFailure::Kind::Refused);
}

// The name a save made at `time` starts with.
string stampAt(GDateTime* time, const char* prefix) {
    // Gives, for example, "IMG_20240131_235959". GLib allocates the text, so it is copied into the
    // result and then freed.
    gchar* text = g_date_time_format(time, "%Y%m%d_%H%M%S");
    string stamp = string(prefix) + text;
    g_free(text);
    return stamp;
}

TEST_F(MediaStoreTest, SavingWritesANewFileAndNeverReplacesOne) {
    // Every name the next seconds could give is taken already, with and without "_2".
    GDateTime* now = g_date_time_new_now_local();
    // Saves that finish within 30 seconds find both the plain name and "_2" taken whichever second
    // they fall in, which forces the first one to "_3".
    for (int second = 0; second < 30; ++second) {
        // A GDateTime does not change: adding gives a new one, which has to be released in each
        // round.
        GDateTime* then = g_date_time_add_seconds(now, second);
        writeFile(pictures / (stampAt(then, "IMG_") + ".jpg"),
                  "existing " + std::to_string(second));
        writeFile(pictures / (stampAt(then, "IMG_") + "_2.jpg"), "existing _2");
        g_date_time_unref(then);
    }
    g_date_time_unref(now);
    const auto before = filesBelow(pictures);

    std::vector<MediaItem> saved;
    // Three quick saves can fall into the same second, so each also has to avoid the names of the
    // ones before it.
    for (const string contents : {"first", "second", "third"}) {
        // The extension goes in as "JPG" and is expected back in lower case.
        auto result = store.saveToAlbum(bytesOf(contents), "JPG");
        // The message is evaluated only when the check fails, so the std::get in it does not throw
        // after a successful save.
        ASSERT_TRUE(std::holds_alternative<MediaItem>(result))
            << std::get<MediaStoreFailure>(result).description;
        saved.push_back(std::get<MediaItem>(std::move(result)));
        EXPECT_EQ(contentsOf(saved.back().path), contents);
        EXPECT_EQ(saved.back().path.parent_path(), pictures);
        EXPECT_EQ(saved.back().extension, "jpg");
        EXPECT_EQ(store.itemWithId(saved.back().id)->path, saved.back().path);
    }
    // Only the first name is certain: later saves get a higher number or, in a new second, start
    // at "_3" again.
    EXPECT_TRUE(saved[0].fileName().starts_with("IMG_")) << saved[0].fileName();
    EXPECT_TRUE(saved[0].fileName().ends_with("_3.jpg")) << saved[0].fileName();

    // Everything that was there is there unchanged, and nothing was left half-written.
    auto after = filesBelow(pictures);
    // An erase count of 1 shows that the file exists and that no two saves share a path. What is
    // left must equal the first snapshot, so a stray temporary file, even a hidden one, would show
    // up.
    for (const auto& item : saved)
        EXPECT_EQ(after.erase(item.path), 1u);
    EXPECT_EQ(after, before);

    // A video goes to Videos, made when missing.
    fs::remove_all(videos);
    const auto video = store.saveToAlbum(bytesOf("moov"), "mp4");
    ASSERT_TRUE(std::holds_alternative<MediaItem>(video));
    EXPECT_EQ(std::get<MediaItem>(video).path.parent_path(), videos);
    EXPECT_TRUE(std::get<MediaItem>(video).fileName().starts_with("VID_"));
}

TEST_F(MediaStoreTest, SavingRefusesWhatIsNoImageOrVideo) {
    // Entries with slashes would change the folder if they were joined to a file name as they are.
    // ".jpg" is refused because an extension is given without its dot.
    for (const string extension :
         {"", "txt", "sh", "../x", "jpg/../../x", "j pg", ".jpg", "averyverylongextension"}) {
        const auto result = store.saveToAlbum(bytesOf("x"), extension);
        ASSERT_TRUE(std::holds_alternative<MediaStoreFailure>(result)) << extension;
        EXPECT_EQ(std::get<MediaStoreFailure>(result).kind, MediaStoreFailure::Kind::NotMedia)
            << extension;
    }
    // A refusal must leave no file behind, not even an empty one.
    EXPECT_TRUE(filesBelow(base / "Pictures").empty());
    EXPECT_TRUE(filesBelow(base / "Videos").empty());

    // No folders at all. "png" is a valid image type, so the failure is about writing and not
    // about the kind of file.
    MediaStore noAlbum({{}, {}});
    const auto result = noAlbum.saveToAlbum(bytesOf("x"), "png");
    ASSERT_TRUE(std::holds_alternative<MediaStoreFailure>(result));
    EXPECT_EQ(std::get<MediaStoreFailure>(result).kind, MediaStoreFailure::Kind::WriteFailed);
}

TEST(MediaStoreUserFoldersTest, AreTheXdgPicturesAndVideosFolders) {
    const fs::path home = g_get_home_dir();
    // GLib reads the XDG folders from this file in the user's config folder.
    const fs::path dirs = fs::path(g_get_user_config_dir()) / "user-dirs.dirs";
    const struct {
        string file;
        fs::path pictures;
        fs::path videos;
    } cases[] = {
        {"", home / "Pictures", home / "Videos"},
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_VIDEOS_DIR=\"/srv/films\"\n", home / "Bilder",
         "/srv/films"},
        // xdg-user-dirs says "none" by naming the home folder itself.
        {"XDG_PICTURES_DIR=\"$HOME/\"\nXDG_VIDEOS_DIR=\"$HOME\"\n", {}, {}},
    };
    // The first case has no text and so writes no file, which makes the usual folders under home
    // the expected answer.
    for (const auto& [file, pictures, videos] : cases) {
        fs::remove(dirs);
        if (!file.empty())
            writeFile(dirs, file);
        // GLib caches the special folders for the process. Without the reload a case would see the
        // folders of the one before.
        g_reload_user_special_dirs_cache();
        const auto folders = MediaStore::userFolders();
        EXPECT_EQ(folders.pictures, pictures) << file;
        EXPECT_EQ(folders.videos, videos) << file;
    }
    // Removes the last case's file and reloads, so that later tests in this process do not inherit
    // its settings.
    fs::remove(dirs);
    g_reload_user_special_dirs_cache();
}

} // namespace
