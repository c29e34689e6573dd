/*
 * Checks the file system that shows photo-library items to a page, and the URLs that name them.
 * The fixture builds a library in a private folder, and the tests reach its items through
 * assets-library URLs and through the same URLs rewritten as tevfile ones, which must behave
 * alike. Results come back either directly or through a callback; the helpers turn both into plain
 * values that can be compared. Most tests share the photo with known bytes, and a file outside the
 * library shows whether a link can lead out of it.
 */
#include "AssetLibraryURL.hpp"
#include "LogCapture.hpp"
#include "PrivateFolders.hpp"
#include "TEVAssetLibraryFilesystem.hpp"
#include "TEVLocalFilesystem.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Platform::Bytes;
using Platform::JsonValue;
using std::nullopt;
using std::optional;
using std::string;

void writeFile(const fs::path& path, std::string_view contents) {
    // Makes missing parent folders first, since opening a stream does not create them.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// What a result tells the page.
struct Answer {
    TEVCommandStatus status;
    // None means the result carries no message at all, which differs from a message that is JSON
    // null.
    optional<JsonValue> message;
    bool operator==(const Answer&) const = default;
};

// Lets a failed comparison print both answers in readable form.
std::ostream& operator<<(std::ostream& out, const Answer& answer) {
    return out << "status " << answer.status << ", message "
               << (answer.message ? answer.message->dump() : "none");
}

Answer answerOf(const TEVPluginResult& result) {
    return {result.status(), result.message()};
}

Answer ok(optional<JsonValue> message = nullopt) {
    return {TEVCommandStatus_OK, std::move(message)};
}

// File errors reach the page as the bare number of the code, not as a text.
Answer ioError(TEVFileError code) {
    return {TEVCommandStatus_IO_EXCEPTION, JsonValue(code)};
}

// A well-formed id that no item in the test library is expected to have, so it serves both the
// parsing cases and a look-up that must fail.
const string someId = "0123ABCD-4567-89EF-0123-456789ABCDEF";

// MARK: Photo-library URLs

TEST(AssetLibraryURLTest, OnlyTheLibrarysOwnFormNamesAnItem) {
    const string id = someId;
    // The extension in the path and the ext parameter must agree apart from case, and the path's
    // spelling is the one returned: asset.MOV with ext=mov gives "MOV". Parameters may come in
    // either order, with unknown or empty ones between them, but id and ext must each occur
    // exactly once. The id has to be in capitals and of full length. Host, path depth and the name
    // "asset" are fixed, and a port is refused.
    const struct {
        string url;
        optional<string> extension; // none: names no item
    } cases[] = {
        {"assets-library://asset/asset.JPG?id=" + id + "&ext=JPG", "JPG"},
        {"assets-library://asset/asset.jpg?id=" + id + "&ext=JPG", "jpg"},
        {"assets-library://asset/asset.MOV?ext=mov&id=" + id, "MOV"},
        {"assets-library://asset/asset.PNG?id=" + id + "&ext=PNG&v=2", "PNG"},
        {"assets-library://asset/asset.PNG?&id=" + id + "&&ext=PNG", "PNG"},
        {"assets-library://asset/asset.JPG", nullopt},
        {"assets-library://asset/asset.JPG?ext=JPG", nullopt},
        {"assets-library://asset/asset.JPG?id=" + id, nullopt},
        {"assets-library://asset/asset.JPG?id=" + id + "&ext=PNG", nullopt},
        {"assets-library://asset/asset.JPG?id=" + id + "&ext=", nullopt},
        {"assets-library://asset/asset.JPG?id=" + id + "&ext", nullopt},
        {"assets-library://asset/asset.JPG?id=" + id + "&id=" + id + "&ext=JPG", nullopt},
        {"assets-library://asset/asset.JPG?id=" + id + "&ext=JPG&ext=JPG", nullopt},
        {"assets-library://asset/asset.JPG?id=1&ext=JPG", nullopt},
        {"assets-library://asset/asset.JPG?id=0123abcd-4567-89ef-0123-456789abcdef&ext=JPG",
         nullopt},
        // An escaped letter or digit is that letter or digit.
        {"assets-library://asset/asset.J%50G?id=%30123ABCD-4567-89EF-0123-456789ABCDEF&ext=JPG",
         "JPG"},
        {"assets-library://asset/asset.JPG?id=" + id + "x&ext=JPG", nullopt},
        {"assets-library://asset/asset.JPG?id&ext=JPG", nullopt},
        {"assets-library://photo/asset.JPG?id=" + id + "&ext=JPG", nullopt},
        {"assets-library:///asset.JPG?id=" + id + "&ext=JPG", nullopt},
        {"assets-library://asset:80/asset.JPG?id=" + id + "&ext=JPG", nullopt},
        {"assets-library://asset/asset/asset.JPG?id=" + id + "&ext=JPG", nullopt},
        {"assets-library://asset/photo.JPG?id=" + id + "&ext=JPG", nullopt},
        {"assets-library://asset/asset.?id=" + id + "&ext=", nullopt},
        {"assets-library://asset/asset.JPG/?id=" + id + "&ext=JPG", nullopt},
        {"assets-library://asset/asset.JPG%00?id=" + id + "&ext=JPG", nullopt},
        {"assets-library://asset/asset.%C3%A9?id=" + id + "&ext=%C3%A9", nullopt},
        {"assets-library://asset/asset.averylongext?id=" + id + "&ext=averylongext", nullopt},
        {"tevfile://asset/asset.JPG?id=" + id + "&ext=JPG", nullopt},
    };
    for (const auto& [text, extension] : cases) {
        const auto url = Platform::URL::parse(text);
        // Even the refused texts are valid URLs, so a refusal comes from AssetLibraryURL and not
        // from the general parser.
        ASSERT_TRUE(url) << text;
        const auto parsed = AssetLibraryURL::parse(*url);
        EXPECT_EQ(parsed ? optional<string>(parsed->extension) : nullopt, extension) << text;
        if (parsed) {
            EXPECT_EQ(parsed->id, id) << text;
        }
    }

    Platform::MediaItem item;
    item.id = id;
    item.extension = "jpeg";
    // A lower-case extension is written in capitals in both places, and the two have to match for
    // the URL to be parsed again.
    EXPECT_EQ(AssetLibraryURL::forItem(item),
              "assets-library://asset/asset.JPEG?id=" + id + "&ext=JPEG");
}

// MARK: The file system

// A library in a private folder with one photo of 1000 known bytes, and a folder "outside" the
// library.
class TEVAssetLibraryFilesystemTest : public ::testing::Test {
protected:
    // The store is created before the photo is written, so these tests rely on items() finding
    // files that were added later. The base path is made canonical so that links in the temporary
    // folder's own path play no part.
    TEVAssetLibraryFilesystemTest()
        : base(fs::canonical(folder.path())), pictures(base / "Pictures"),
          store(std::make_shared<Platform::MediaStore>(
              Platform::MediaFolders{pictures, base / "Videos"})),
          assets("assets-library", store) {
        // The values run from 0 to 250 and repeat only after 251 bytes, so a range read from a
        // slightly wrong offset does not match. Byte 100, for example, is 700 % 251 = 198.
        for (int index = 0; index < 1000; ++index)
            photoBytes.push_back(static_cast<char>(index * 7 % 251));
        writeFile(pictures / "holiday/photo.jpg", photoBytes);
        writeFile(base / "outside/secret.jpg", "secret");
        // Needs the file from the lines above, because the URL is taken from the store's listing.
        photo = libraryURLOf("photo.jpg");
    }

    string libraryURLOf(const string& fileName) const {
        for (const auto& item : store->items())
            if (item.fileName() == fileName)
                return AssetLibraryURL::forItem(item);
        // Marks the test as failed but lets it go on with an empty URL, since a helper that
        // returns a value cannot use ASSERT.
        ADD_FAILURE() << fileName << " is not in the library";
        return {};
    }

    // The same item as a file-system URL.
    static string viaTevfile(const string& libraryURL) {
        return "tevfile://localhost/assets-library" +
               libraryURL.substr(std::string_view("assets-library:/").size());
    }

    struct Read {
        optional<Bytes> bytes;
        optional<string> mimeType;
        TEVFileError error = TEVFileNoError;
        int calls = 0;
    };
    // Works only if the callback runs before readFileAtURL returns, as it writes to a local by
    // reference.
    Read read(const string& url, std::int64_t start, std::int64_t end) {
        Read read{};
        assets.readFileAtURL(TEVFilesystemURL(url), start, end,
                             [&](optional<Bytes> bytes, optional<string> mime, TEVFileError error) {
                                 // The new value is built before it is assigned, so the count
                                 // carries over from the old one and a second call would show as
                                 // 2.
                                 read = {std::move(bytes), std::move(mime), error, read.calls + 1};
                             });
        EXPECT_EQ(read.calls, 1) << url;
        return read;
    }

    Answer metadata(const string& url) {
        optional<Answer> answer;
        assets.getFileMetadataForURL(TEVFilesystemURL(url), [&](TEVPluginResult result) {
            EXPECT_FALSE(answer) << "called back twice";
            answer = answerOf(result);
        });
        // NO_RESULT stands for a callback that never came, which no test expects, so the
        // comparison in the caller fails.
        return answer.value_or(Answer{TEVCommandStatus_NO_RESULT, nullopt});
    }

    // The offset may equal the size, which gives no bytes, but must not exceed it, because substr
    // would throw.
    Bytes photoRange(size_t offset, size_t count) const {
        return bytesOf(std::string_view(photoBytes).substr(offset, count));
    }

    // Members are initialised in the order declared here, and each of base, pictures, store and
    // assets uses earlier ones, so the order must stay.
    TemporaryFolder folder;
    fs::path base;
    fs::path pictures;
    string photoBytes;
    std::shared_ptr<Platform::MediaStore> store;
    TEVAssetLibraryFilesystem assets;
    string photo;
    LogCapture log;
};

TEST_F(TEVAssetLibraryFilesystemTest, EntriesNeedNoLookUpAndEveryChangeOrListingIsRefused) {
    // The id "1" can name no item, yet an entry is still expected: it is built from the text of
    // the URL alone, without asking the store.
    const TEVFilesystemURL missing("assets-library://asset/asset.JPG?id=1&ext=JPG");
    const TEVFilesystemURL viaTevfileURL(
        viaTevfile("assets-library://asset/asset.JPG?id=1&ext=JPG"));
    const JsonValue missingEntry = {{"isFile", true},
                                    {"isDirectory", false},
                                    {"name", "asset.JPG?id=1&ext=JPG"},
                                    {"fullPath", "/asset/asset.JPG?id=1&ext=JPG"},
                                    {"filesystemName", "assets-library"},
                                    {"nativeURL", "assets-library://asset/asset.JPG?id=1&ext=JPG"}};
    // Both forms give the same entry, whose nativeURL is always the assets-library one.
    EXPECT_EQ(answerOf(assets.entryForLocalURI(missing)), ok(missingEntry));
    EXPECT_EQ(answerOf(assets.entryForLocalURI(viaTevfileURL)), ok(missingEntry));
    EXPECT_EQ((*assets.makeEntryForPath("/", true))["nativeURL"], "assets-library://");
    EXPECT_EQ((*assets.makeEntryForPath("/", true))["fullPath"], "/");
    EXPECT_EQ((*assets.makeEntryForLocalURL(TEVFilesystemURL(photo)))["nativeURL"], photo);
    // Turns the tevfile form back into the library URL, the reverse of viaTevfile.
    EXPECT_EQ(
        TEVAssetLibraryFilesystem::assetLibraryURLForLocalURL(TEVFilesystemURL(viaTevfile(photo)))
            ->absoluteString(),
        photo);
    // Photos have no device path a page could read or write through.
    EXPECT_EQ(assets.filesystemPathForURL(TEVFilesystemURL(photo)), nullopt);
    EXPECT_EQ(assets.filesystemPathForURL(TEVFilesystemURL(viaTevfile(photo))), nullopt);

    for (const string& url : {photo, viaTevfile(photo)}) {
        const TEVFilesystemURL target(url);
        // The calls run while this table is being built, so each change has already been tried
        // before the first answer is compared. Operations that make no sense here answer a
        // malformed-URL text, and the others a file error code; setting metadata gives a plain
        // error with no message.
        const struct {
            Answer answer;
            Answer expected;
        } refusals[] = {
            {answerOf(assets.getFileForURL(target, "x", nullptr)),
             {TEVCommandStatus_MALFORMED_URL_EXCEPTION,
              JsonValue("getFile not supported for assets-library URLs.")}},
            {answerOf(assets.readEntriesAtURL(target)),
             {TEVCommandStatus_MALFORMED_URL_EXCEPTION,
              JsonValue("readEntries not supported for assets-library URLs.")}},
            {answerOf(assets.recursiveRemoveFileAtURL(target)),
             {TEVCommandStatus_MALFORMED_URL_EXCEPTION,
              JsonValue("removeRecursively not supported for assets-library URLs.")}},
            {answerOf(assets.removeFileAtURL(target)), ioError(INVALID_MODIFICATION_ERR)},
            {answerOf(assets.getParentForURL(target)), ioError(NOT_READABLE_ERR)},
            {answerOf(assets.truncateFileAtURL(target, 0)), ioError(NO_MODIFICATION_ALLOWED_ERR)},
            {answerOf(assets.writeToFileAtURL(target, bytesOf("x"), true)),
             ioError(NO_MODIFICATION_ALLOWED_ERR)},
            {answerOf(assets.writeToFileAtURLAtPosition(target, bytesOf("x"), 0)),
             ioError(NO_MODIFICATION_ALLOWED_ERR)},
            {answerOf(assets.setMetadataForURL(target, {{"com.apple.MobileBackup", 1}})),
             {TEVCommandStatus_ERROR, nullopt}},
        };
        for (const auto& [answer, expected] : refusals)
            EXPECT_EQ(answer, expected) << url;

        int calls = 0;
        // A real, writable file system as the target, so the refusal comes from the library side
        // and not from a bad destination.
        TEVLocalFilesystem local("persistent", (base / "outside").string());
        assets.copyFileToURL(target, "x", local,
                             TEVFilesystemURL("tevfile://localhost/persistent/secret.jpg"), true,
                             [&](TEVPluginResult result) {
                                 ++calls;
                                 EXPECT_EQ(answerOf(result), ioError(INVALID_MODIFICATION_ERR));
                             });
        // The copy must report its refusal through the callback, once, before it returns.
        EXPECT_EQ(calls, 1);
    }
    // The refusals alone would not show that nothing was changed, so the bytes and the file's name
    // are checked too.
    EXPECT_EQ(read(photo, 0, -1).bytes, photoRange(0, 1000)) << "the photo is as it was";
    EXPECT_EQ(fs::directory_iterator(pictures / "holiday")->path().filename(), "photo.jpg");
}

TEST_F(TEVAssetLibraryFilesystemTest, ReadsTheRangeAskedWithoutTheWholeItem) {
    // The end is exclusive: 100 to 200 gives 100 bytes. An end of -1, or one not above the start,
    // means up to the end of the file, so 10 to 4 gives the remaining 990. An end past the file is
    // cut: 990 to 2000 gives 10. A start past the end gives empty bytes without an error; its row
    // uses offset 0 since photoRange could not take 5000. A negative start moves to 0 but the
    // length stays end minus start: 5 - (-10) = 15.
    const struct {
        std::int64_t start;
        std::int64_t end;
        size_t offset;
        size_t count;
    } cases[] = {
        {0, -1, 0, 1000},     {100, 200, 100, 100}, {100, -1, 100, 900}, {0, 1000, 0, 1000},
        {990, 2000, 990, 10}, {10, 4, 10, 990},     {5, 5, 5, 995},      {1000, -1, 1000, 0},
        {5000, 6000, 0, 0},   {-10, 5, 0, 15},
    };
    for (const string& url : {photo, viaTevfile(photo)}) {
        for (const auto& [start, end, offset, count] : cases) {
            const Read result = read(url, start, end);
            EXPECT_EQ(result.error, TEVFileNoError) << start << ".." << end;
            EXPECT_EQ(result.bytes, photoRange(offset, count)) << start << ".." << end;
            EXPECT_EQ(result.mimeType, "image/jpeg");
        }
    }

    // The whole item is over the read limit; a range of it is not.
    assets.setReadLimit(100);
    EXPECT_EQ(read(photo, 0, -1).error, NOT_READABLE_ERR);
    // Exactly 100 bytes, so a range as long as the limit is still allowed.
    EXPECT_EQ(read(photo, 900, 1000).bytes, photoRange(900, 100));
}

TEST_F(TEVAssetLibraryFilesystemTest, DescribesTheItem) {
    const fs::path file = pictures / "holiday/photo.jpg";
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // Milliseconds since the epoch with the fraction kept: 2 s and 500000 ns give 2000.5.
    const double modified = static_cast<double>(info.st_mtim.tv_sec) * 1000.0 +
                            static_cast<double>(info.st_mtim.tv_nsec) / 1e6;
    for (const string& url : {photo, viaTevfile(photo)}) {
        const Answer answer = metadata(url);
        // The name is that of the real file, unlike the entry's name, which is taken from the URL.
        // fullPath still follows the URL that was asked.
        const JsonValue expected = {{"size", 1000},
                                    {"fullPath", *TEVFilesystemURL(url).fullPath()},
                                    {"name", "photo.jpg"},
                                    {"type", "image/jpeg"},
                                    {"lastModifiedDate", modified}};
        EXPECT_EQ(answer, ok(expected));
    }
}

TEST_F(TEVAssetLibraryFilesystemTest, StreamsTheItemFromItsOpenFile) {
    // Goes into the second library folder, so a video is found there as well as a photo among the
    // pictures.
    writeFile(base / "Videos/clip.mp4", "moov");
    // The first tuple fixes the element type, and the literals in the second are converted to it.
    for (const auto& [url, bytes, mimeType] :
         {std::tuple{photo, photoBytes, "image/jpeg"},
          {viaTevfile(libraryURLOf("clip.mp4")), "moov", "video/mp4"}}) {
        auto opened = assets.openFileAtURL(TEVFilesystemURL(url));
        ASSERT_TRUE(std::holds_alternative<TEVFileSystem::OpenedFile>(opened)) << url;
        auto& file = std::get<TEVFileSystem::OpenedFile>(opened);
        EXPECT_EQ(file.size, bytes.size());
        EXPECT_EQ(file.mimeType, mimeType);
        string contents(bytes.size(), '\0');
        // Reads from position 0 whatever the descriptor's own offset is, and expects the whole
        // content in one call.
        EXPECT_EQ(pread(file.descriptor.get(), contents.data(), contents.size(), 0),
                  static_cast<ssize_t>(bytes.size()));
        EXPECT_EQ(contents, bytes);
    }
}

TEST_F(TEVAssetLibraryFilesystemTest, URLsThatNameNoItemAnswerNotFound) {
    writeFile(pictures / "gone.png", "gone");
    writeFile(pictures / "moved.png", "moved");
    writeFile(base / "Videos/clip.mp4", "moov");
    // The URLs are taken while the files are still there, because the listing is the only source
    // of their ids.
    const string gone = libraryURLOf("gone.png");
    const string swapped = libraryURLOf("moved.png");
    const string clip = libraryURLOf("clip.mp4");
    fs::remove(pictures / "gone.png");
    fs::remove(pictures / "moved.png");
    // The name stays but now leads out of the library, so an id that was valid before must no
    // longer open anything.
    fs::create_symlink(base / "outside/secret.jpg", pictures / "moved.png");
    fs::create_symlink(base / "outside/secret.jpg", pictures / "escape.jpg");
    // The id a link out of the library would have, had it been listed.
    const auto idOfLink = [&] {
        // The link is removed first, as writing to it would overwrite the secret file it points
        // to. A real file then takes its place just long enough to be listed, and the link is put
        // back.
        fs::remove(pictures / "escape.jpg");
        writeFile(pictures / "escape.jpg", "inside");
        const string url = libraryURLOf("escape.jpg");
        fs::remove(pictures / "escape.jpg");
        fs::create_symlink(base / "outside/secret.jpg", pictures / "escape.jpg");
        return url;
    }();
    const string photoId = AssetLibraryURL::parse(*Platform::URL::parse(photo))->id;

    // Besides vanished and replaced files, these cover a real id with the wrong extension, a
    // well-formed id nobody has, malformed queries, paths with dots and the bare root. A file's
    // real path, holiday/photo.jpg, names no item either.
    const string cases[] = {
        gone,
        viaTevfile(gone),
        swapped,
        idOfLink,
        // A video called a JPG, a photo called a PNG.
        "assets-library://asset/asset.JPG?id=" +
            AssetLibraryURL::parse(*Platform::URL::parse(clip))->id + "&ext=JPG",
        "assets-library://asset/asset.PNG?id=" + photoId + "&ext=PNG",
        "assets-library://asset/asset.JPG?id=" + someId + "&ext=JPG",
        "assets-library://asset/asset.JPG?id=1&ext=JPG",
        "assets-library://asset/asset.JPG?id=" + photoId + "&id=" + photoId + "&ext=JPG",
        "assets-library://asset/../../outside/secret.jpg",
        "assets-library://",
        "tevfile://localhost/assets-library",
        "tevfile://localhost/assets-library/",
        "tevfile://localhost/assets-library/holiday/photo.jpg",
        "tevfile://localhost/assets-library/asset/asset.JPG?id=" + photoId,
        "tevfile://localhost/assets-library/../persistent/asset.JPG?id=" + photoId + "&ext=JPG",
    };
    // Reading, metadata and opening have to agree, so that no way in finds an item the others
    // deny.
    for (const string& url : cases) {
        const Read result = read(url, 0, -1);
        EXPECT_EQ(result.error, NOT_FOUND_ERR) << url;
        EXPECT_EQ(result.bytes, nullopt) << url;
        EXPECT_EQ(result.mimeType, nullopt) << url;
        EXPECT_EQ(metadata(url), ioError(NOT_FOUND_ERR)) << url;
        const auto opened = assets.openFileAtURL(TEVFilesystemURL(url));
        ASSERT_TRUE(std::holds_alternative<TEVFileError>(opened)) << url;
        EXPECT_EQ(std::get<TEVFileError>(opened), NOT_FOUND_ERR) << url;
    }
    // An item that is not found is an ordinary answer and leaves nothing in the log. The streamed
    // front() is evaluated only when the check fails, that is, when there is a line to show.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST_F(TEVAssetLibraryFilesystemTest, AnItemTheSystemRefusesAnswersTheSecurityError) {
    // Permission bits do not stop root, so the refusal could not be provoked.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    // The file is still listed in its folder but can no longer be opened, which sets this case
    // apart from an item that is not found.
    fs::permissions(pictures / "holiday/photo.jpg", fs::perms::none);
    const Read result = read(photo, 0, -1);
    EXPECT_EQ(result.error, SECURITY_ERR);
    EXPECT_EQ(result.bytes, nullopt);
    // Unlike a missing item, a refusal by the system is logged with its reason.
    EXPECT_TRUE(log.contains("Error: Permission denied"));
    // Metadata reports the system's text where a read gives the numeric code.
    EXPECT_EQ(metadata(photo),
              (Answer{TEVCommandStatus_IO_EXCEPTION, JsonValue("Permission denied")}));
}

} // namespace
