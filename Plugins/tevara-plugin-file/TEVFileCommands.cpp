// The page commands of the file plugin.
#include "BackupFlag.hpp"
#include "DeviceItem.hpp"
#include "FilePathRules.hpp"
#include "Platform/AppPackage.hpp"
#include "Platform/Base64.hpp"
#include "Platform/FaultBoundary.hpp"
#include "Platform/Log.hpp"
#include "Platform/SandboxFolders.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVFile.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginResult.hpp"

#include <cmath>
#include <cstdlib>
#include <glib.h>
#include <limits>

namespace {

using Platform::JsonValue;

// Nearly every refusal of a file command goes through here: the numeric code is the message and
// the status is IO_EXCEPTION. requestFileSystem() (for an unknown type) and
// resolveLocalFileSystemURI() send their codes with the plain ERROR status instead, so replacing
// those with this helper would change what the page receives.
TEVPluginResult ioError(TEVFileError code) {
    return TEVPluginResult::messageAsInt(TEVCommandStatus_IO_EXCEPTION, code);
}

// Nothing is converted: the number 5, null or an object gives none, while an empty string counts
// as given. Callers rely on this to tell a wrong argument from an empty one.
std::optional<std::string> textArgument(const TEVInvokedUrlCommand& command, size_t index) {
    const JsonValue value = command.argumentAtIndex(index);
    if (!value.is_string())
        return std::nullopt;
    return value.get<std::string>();
}

// The command's numeric reading: numbers (fractions cut off), booleans as 1 and 0, text by its
// leading decimal integer; anything else, a missing argument included, reads as 0.
std::int64_t integerArgument(const TEVInvokedUrlCommand& command, size_t index) {
    const JsonValue value = command.argumentAtIndex(index);
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned())
        return static_cast<std::int64_t>(std::min<std::uint64_t>(
            value.get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()));
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // NaN has to be caught first, because it fails both range comparisons below and would
        // reach the cast.
        if (std::isnan(number))
            return 0;
        // Casting a double outside the 64-bit range is undefined, so large values and infinities
        // are pinned to the nearest limit. The bound lies a little below 2^63 (about 9.223e18), so
        // 9.21e18 already reads as the maximum.
        if (number >= 9.2e18 || number <= -9.2e18)
            return number > 0 ? std::numeric_limits<std::int64_t>::max()
                              : std::numeric_limits<std::int64_t>::min();
        // The cast cuts towards zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<std::int64_t>(number);
    }
    // "12px" gives 12 and "abc" gives 0; digits beyond the 64-bit range stop at its limits.
    if (value.is_string())
        return std::strtoll(value.get_ref<const std::string&>().c_str(), nullptr, 10);
    return 0;
}

std::string fileURLOfFolder(const std::string& path) {
    return FilePathRules::fileURLStringForDevicePath(path);
}

// Strict UTF-8, NUL characters allowed (they are valid text).
bool isUTF8(const Platform::Bytes& bytes) {
    // With an explicit length g_utf8_validate() rejects NUL bytes, so the text is checked in the
    // stretches between them. For "a", NUL, "b" the first call stops at index 1, the loop steps
    // over the NUL, and the second call accepts "b". Empty input never enters the loop and counts
    // as valid.
    const char* text = reinterpret_cast<const char*>(bytes.data());
    const char* end = text + bytes.size();
    while (text < end) {
        const char* stop = nullptr;
        if (g_utf8_validate(text, end - text, &stop))
            return true;
        // The validator leaves stop at the first byte it could not accept. Anything but a NUL
        // there is a broken sequence, including a multi-byte character cut short by the end of the
        // data.
        if (stop >= end || *stop != '\0')
            return false;
        text = stop + 1;
    }
    return true;
}

// One character per byte: each byte is the Latin-1 character of the same code.
std::string latin1ToUTF8(const Platform::Bytes& bytes) {
    // Every byte value has a character, so this cannot fail, but the result may be up to twice as
    // long as the input because bytes from 0x80 up take two.
    std::string text;
    text.reserve(bytes.size());
    for (const std::uint8_t byte : bytes) {
        if (byte < 0x80) {
            text.push_back(static_cast<char>(byte));
        } else {
            // The top two bits go into the lead byte and the low six into the continuation byte:
            // 0xE9 becomes 0xC3 0xA9.
            text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

} // namespace

// MARK: Order and answers

void TEVFile::registerInOrder(std::string name, Method method, Timing timing) {
    // The page's call does not reach the method directly: the registered function hands it to
    // runInOrder(), which decides between running it now and queueing it.
    registerActionFunction(std::move(name),
                           [this, method, timing](const TEVInvokedUrlCommand& command) {
                               runInOrder(command, method, timing);
                           });
}

// An idle queue lets an AtOnceWhenIdle command run right here on the caller's thread; everything
// else is copied and queued. The idle test is what keeps the order: without it a quick command
// could overtake a write that is still waiting.
void TEVFile::runInOrder(const TEVInvokedUrlCommand& command, Method method, Timing timing) {
    // Nothing sent before it is still to run, so running it now keeps the page's order; an
    // exception here is answered by the command queue.
    if (timing == Timing::AtOnceWhenIdle && queue_.isIdle()) {
        (this->*method)(command);
        return;
    }
    // The one copy of the command (a write's data included) the queue keeps until it runs.
    auto queued = std::make_shared<const TEVInvokedUrlCommand>(command);
    // The job holds only weak references to the plugin and the delegate, so waiting work does not
    // keep either alive. The delegate is captured on its own, which lets the failure handler
    // answer without touching the plugin.
    queue_.submit(
        [weakSelf = weak_from_this(), answers = answers_, command = std::move(queued), method] {
            // The lock keeps the plugin alive until the method returns. If the plugin has already
            // gone, the command is dropped without an answer.
            const auto self = std::static_pointer_cast<TEVFile>(weakSelf.lock());
            if (!self)
                return;
            const std::string name = command->className() + "." + command->methodName();
            // An exception from the method becomes an ERROR answer of the form "class.method
            // failed: reason", so the page's callback still hears of the failure.
            Platform::runWithinFaultBoundary(
                "ERROR: " + name + " in the background", [&] { ((*self).*method)(*command); },
                [&](const std::string& what) {
                    if (const auto delegate = answers.lock())
                        delegate->sendPluginResult(
                            TEVPluginResult::messageAsString(TEVCommandStatus_ERROR,
                                                             name + " failed: " + what),
                            command->callbackId());
                });
        });
}

void TEVFile::send(const TEVInvokedUrlCommand& command, const TEVPluginResult& result) const {
    if (const auto delegate = answers_.lock())
        delegate->sendPluginResult(result, command.callbackId());
}

// The returned function carries its own copy of the callback id and a weak delegate, and neither
// the plugin nor the command, so it may outlive both. It serves the file system calls that report
// through a callback rather than a return value.
TEVFileSystem::ResultCallback TEVFile::answerer(const TEVInvokedUrlCommand& command) const {
    return [answers = answers_, callbackId = command.callbackId()](const TEVPluginResult& result) {
        if (const auto delegate = answers.lock())
            delegate->sendPluginResult(result, callbackId);
    };
}

// When this gives none the answer has already been sent, so a caller must simply return; sending
// again would answer the same callback twice. An argument that is not text gives ENCODING_ERR, and
// a URL that no file system serves gives NOT_FOUND_ERR.
std::optional<TEVFile::Target> TEVFile::targetOfArgument(const TEVInvokedUrlCommand& command,
                                                         size_t index) {
    const auto argument = textArgument(command, index);
    if (!argument) {
        send(command, ioError(ENCODING_ERR));
        return std::nullopt;
    }
    TEVFilesystemURL url = fileSystemURLforArg(*argument);
    auto fileSystem = filesystemForURL(url);
    if (!fileSystem) {
        send(command, ioError(NOT_FOUND_ERR));
        return std::nullopt;
    }
    return Target{std::move(url), std::move(fileSystem)};
}

// A file system that yields no entry for its root is represented by JSON null.
JsonValue TEVFile::rootEntry(TEVFileSystem& fileSystem) const {
    return fileSystem.makeEntryForPath("/", true).value_or(nullptr);
}

// MARK: File systems and paths

void TEVFile::requestFileSystem(const TEVInvokedUrlCommand& command) {
    // The type is a position in fileSystems_, so the order of registration decides which number
    // the page uses for which file system.
    const auto type = static_cast<std::int32_t>(integerArgument(command, 0));
    // A negative size wraps to a huge unsigned one: -1 becomes 2^64 - 1 and is refused below as
    // over quota whenever the free space is known.
    const auto size = static_cast<std::uint64_t>(integerArgument(command, 1));
    // Unsigned, so a negative type never names a file system.
    if (static_cast<std::uint64_t>(static_cast<std::int64_t>(type)) >= fileSystems_.size()) {
        Platform::log("No filesystem of type requested");
        send(command, TEVPluginResult::messageAsInt(TEVCommandStatus_ERROR, NOT_FOUND_ERR));
        return;
    }
    // Free space is measured on the volume of the documents folder, whichever file system was
    // asked for. When the system does not tell, the request goes ahead; nothing is reserved in
    // either case.
    const auto freeSpace = checkFreeDiskSpace(rootDocsPath_);
    if (freeSpace && *freeSpace < size) {
        send(command, ioError(QUOTA_EXCEEDED_ERR));
        return;
    }
    TEVFileSystem& fileSystem = *fileSystems_[static_cast<size_t>(type)];
    send(command,
         TEVPluginResult::messageAsDictionary(
             TEVCommandStatus_OK, {{"name", fileSystem.name()}, {"root", rootEntry(fileSystem)}}));
}

void TEVFile::requestAllFileSystems(const TEVInvokedUrlCommand& command) {
    // Roots are listed in registration order, and a null root keeps its place, so an entry's index
    // equals the type number requestFileSystem() accepts.
    JsonValue roots = JsonValue::array();
    for (const auto& fileSystem : fileSystems_)
        roots.push_back(rootEntry(*fileSystem));
    send(command, TEVPluginResult::messageAsArray(TEVCommandStatus_OK, std::move(roots)));
}

void TEVFile::requestAllPaths(const TEVInvokedUrlCommand& command) {
    // Besides reporting paths, this creates the Cloud and NoCloud folders inside the library,
    // readable by their owner only. Repeating the call is harmless, as existing folders are left
    // in place.
    auto& folders = Platform::SandboxFolders::current();
    const std::filesystem::path library = folders.library();
    const std::string cloud = (library / "Cloud").string();
    const std::string noCloud = (library / "NoCloud").string();
    g_mkdir_with_parents(cloud.c_str(), 0700);
    // The result is 0 for a folder that already exists too, so the backup exclusion is set again
    // on each call; it is skipped when there is no folder to mark.
    if (g_mkdir_with_parents(noCloud.c_str(), 0700) == 0)
        setExcludedFromBackup(noCloud, true);
    send(command,
         TEVPluginResult::messageAsDictionary(
             TEVCommandStatus_OK,
             {
                 {"applicationDirectory",
                  fileURLOfFolder(Platform::AppPackage::main()->root().string())},
                 {"applicationStorageDirectory", fileURLOfFolder(library.parent_path().string())},
                 {"dataDirectory", fileURLOfFolder(noCloud)},
                 {"syncedDataDirectory", fileURLOfFolder(cloud)},
                 {"documentsDirectory", fileURLOfFolder(folders.documents().string())},
                 {"cacheDirectory", fileURLOfFolder(folders.caches().string())},
                 {"tempDirectory", fileURLOfFolder(folders.temporary().string())},
             }));
}

void TEVFile::resolveLocalFileSystemURI(const TEVInvokedUrlCommand& command) {
    // One answer covers all failures here: an argument that is not text, text that cannot be
    // percent-decoded, and a URL that no file system serves.
    const TEVPluginResult refusal =
        TEVPluginResult::messageAsInt(TEVCommandStatus_ERROR, ENCODING_ERR);
    // Decoded, then escaped again: escaped and unescaped input both work.
    const auto argument = textArgument(command, 0);
    // "a b" and "a%20b" both decode to "a b", so the single escaping that follows yields the same
    // URL for either.
    const auto decoded = argument ? FilePathRules::percentDecoded(*argument) : std::nullopt;
    if (!decoded) {
        send(command, refusal);
        return;
    }
    const TEVFilesystemURL url = fileSystemURLforArg(FilePathRules::legacyEscaped(*decoded));
    const auto fileSystem = url.url() ? filesystemForURL(url) : nullptr;
    send(command, fileSystem ? fileSystem->entryForLocalURI(url) : refusal);
}

void TEVFile::getFreeDiskSpace(const TEVInvokedUrlCommand& command) {
    // The byte count is sent as decimal text, and an unknown amount is sent as "0".
    send(command,
         TEVPluginResult::messageAsString(
             TEVCommandStatus_OK, std::to_string(checkFreeDiskSpace(rootDocsPath_).value_or(0))));
}

void TEVFile::_getLocalFilesystemPath(const TEVInvokedUrlCommand& command) {
    const auto argument = textArgument(command, 0);
    const auto path =
        argument ? filesystemPathForURL(fileSystemURLforArg(*argument)) : std::nullopt;
    send(command, path ? TEVPluginResult::messageAsString(TEVCommandStatus_OK, *path)
                       : TEVPluginResult::messageAsString(TEVCommandStatus_ERROR,
                                                          "Cannot resolve URL to a file"));
}

void TEVFile::testFileExists(const TEVInvokedUrlCommand& command) {
    // The argument is a device path, not a file-system URL. The status is OK in every case, with 0
    // or 1 as the message; an argument that is not text gives 0.
    const auto path = textArgument(command, 0);
    send(command, TEVPluginResult::messageAsInt(TEVCommandStatus_OK,
                                                path && itemInAFileSystem(*path).exists ? 1 : 0));
}

void TEVFile::testDirectoryExists(const TEVInvokedUrlCommand& command) {
    const auto path = textArgument(command, 0);
    send(command, TEVPluginResult::messageAsInt(
                      TEVCommandStatus_OK, path && itemInAFileSystem(*path).isDirectory ? 1 : 0));
}

// MARK: Entries

void TEVFile::getDirectory(const TEVInvokedUrlCommand& command) {
    // A directory request is a file request whose options carry getDir. The page's other options
    // are kept, while options that are not an object are replaced by an empty one first.
    JsonValue arguments = command.arguments().is_array() ? command.arguments() : JsonValue::array();
    JsonValue options = command.argumentAtIndex(2);
    if (!options.is_object())
        options = JsonValue::object();
    options["getDir"] = 1;
    // With two arguments the options land at index 2, where getFile() looks for them: [url,
    // "photos"] becomes [url, "photos", {"getDir": 1}].
    if (arguments.size() < 3)
        arguments.push_back(std::move(options));
    else
        arguments[2] = std::move(options);
    // The rebuilt command keeps the callback id, so the answer reaches the page's original call.
    // getFile() is called directly, not queued, so it runs in this command's turn.
    getFile(TEVInvokedUrlCommand(std::move(arguments), command.callbackId(), command.className(),
                                 command.methodName()));
}

void TEVFile::getFile(const TEVInvokedUrlCommand& command) {
    if (const auto target = targetOfArgument(command, 0))
        send(command, target->fileSystem->getFileForURL(target->url, textArgument(command, 1),
                                                        command.argumentAtIndex(2)));
}

void TEVFile::getParent(const TEVInvokedUrlCommand& command) {
    if (const auto target = targetOfArgument(command, 0))
        send(command, target->fileSystem->getParentForURL(target->url));
}

void TEVFile::setMetadata(const TEVInvokedUrlCommand& command) {
    if (const auto target = targetOfArgument(command, 0))
        send(command,
             target->fileSystem->setMetadataForURL(target->url, command.argumentAtIndex(1)));
}

void TEVFile::remove(const TEVInvokedUrlCommand& command) {
    removeCommand(command, false);
}

void TEVFile::removeRecursively(const TEVInvokedUrlCommand& command) {
    removeCommand(command, true);
}

void TEVFile::removeCommand(const TEVInvokedUrlCommand& command, bool recursive) {
    const auto target = targetOfArgument(command, 0);
    if (!target)
        return;
    // A URL with no path or an empty one is refused before either kind of removal starts, so a
    // recursive removal is never begun without a path to limit it.
    if (target->url.fullPath().value_or("").empty()) {
        send(command, ioError(NO_MODIFICATION_ALLOWED_ERR));
        return;
    }
    TEVFileSystem& fileSystem = *target->fileSystem;
    send(command, recursive ? fileSystem.recursiveRemoveFileAtURL(target->url)
                            : fileSystem.removeFileAtURL(target->url));
}

void TEVFile::readEntries(const TEVInvokedUrlCommand& command) {
    if (const auto target = targetOfArgument(command, 0))
        send(command, target->fileSystem->readEntriesAtURL(target->url));
}

void TEVFile::getFileMetadata(const TEVInvokedUrlCommand& command) {
    if (const auto target = targetOfArgument(command, 0))
        target->fileSystem->getFileMetadataForURL(target->url, answerer(command));
}

void TEVFile::copyTo(const TEVInvokedUrlCommand& command) {
    copyOrMove(command, true);
}

void TEVFile::moveTo(const TEVInvokedUrlCommand& command) {
    copyOrMove(command, false);
}

void TEVFile::copyOrMove(const TEVInvokedUrlCommand& command, bool copy) {
    // Missing or null arguments are caught here to answer NOT_FOUND_ERR; targetOfArgument() would
    // answer ENCODING_ERR for them.
    if (command.argumentAtIndex(0).is_null() || command.argumentAtIndex(1).is_null()) {
        send(command, ioError(NOT_FOUND_ERR));
        return;
    }
    // The source is resolved before the destination, so when both are bad the page gets only the
    // source's error.
    const auto source = targetOfArgument(command, 0);
    if (!source)
        return;
    const auto destination = targetOfArgument(command, 1);
    if (!destination)
        return;
    std::optional<std::string> newName = textArgument(command, 2);
    // The source's own name is used only when the third argument is left out altogether: copying
    // /docs/a.txt then gives "a.txt". A null or a number passed explicitly leaves the name unset
    // and ends in ENCODING_ERR below.
    if (command.arguments().size() < 3)
        newName = FilePathRules::lastPathComponent(source->url.url() ? source->url.url()->path()
                                                                     : std::string());
    // A colon is refused in any new name, including one taken over from the source.
    if (!newName || newName->find(':') != std::string::npos) {
        send(command, ioError(ENCODING_ERR));
        return;
    }
    // The destination's file system does the work and is handed the source's one, so both may
    // differ. The outcome arrives through the callback, so nothing is sent here.
    destination->fileSystem->copyFileToURL(destination->url, *newName, *source->fileSystem,
                                           source->url, copy, answerer(command));
}

// MARK: Reading

void TEVFile::readCommand(const TEVInvokedUrlCommand& command, const Target& target,
                          size_t startIndex, const ReadAnswer& answer) {
    // The callback captures the command and the answer function by reference, so it has to run
    // before readFileAtURL() returns. The caller's answer function is used only when bytes
    // arrived; otherwise the error code is sent.
    target.fileSystem->readFileAtURL(
        target.url, integerArgument(command, startIndex), integerArgument(command, startIndex + 1),
        [&](std::optional<Platform::Bytes> bytes, std::optional<std::string> mimeType,
            TEVFileError error) {
            send(command,
                 bytes ? answer(std::move(*bytes), mimeType.value_or("")) : ioError(error));
        });
}

// Shared by the reads whose range sits in arguments 1 and 2. readAsText() has its encoding at
// index 1, so it calls readCommand() itself with the range starting at index 2.
void TEVFile::readBytesCommand(const TEVInvokedUrlCommand& command, const ReadAnswer& answer) {
    if (const auto target = targetOfArgument(command, 0))
        readCommand(command, *target, 1, answer);
}

void TEVFile::readAsText(const TEVInvokedUrlCommand& command) {
    const auto target = targetOfArgument(command, 0);
    if (!target)
        return;
    const auto encoding = textArgument(command, 1);
    // The comparison ignores ASCII case, so "utf-8" passes but "utf8" does not. It comes before
    // the read, so an unsupported encoding costs no file access.
    if (!encoding || g_ascii_strcasecmp(encoding->c_str(), "UTF-8") != 0) {
        Platform::log("Only UTF-8 encodings are currently supported by readAsText");
        send(command, ioError(ENCODING_ERR));
        return;
    }
    readCommand(command, *target, 2, [](Platform::Bytes bytes, std::string) {
        // The check covers just the bytes of the requested range, so a range that cuts a character
        // in two fails even if the file is valid: the first byte of "é" (0xC3 0xA9) alone gives
        // ENCODING_ERR.
        if (!isUTF8(bytes))
            return ioError(ENCODING_ERR);
        return TEVPluginResult::messageAsString(TEVCommandStatus_OK,
                                                std::string(bytes.begin(), bytes.end()));
    });
}

void TEVFile::readAsDataURL(const TEVInvokedUrlCommand& command) {
    readBytesCommand(command, [](Platform::Bytes bytes, std::string mimeType) {
        // A text/plain file holding "Hi" gives "data:text/plain;base64,SGk=". When the file system
        // reports no MIME type, that part is left empty. The encoded data is appended to the
        // prefix in the same string.
        std::string url = "data:" + mimeType + ";base64,";
        Platform::Base64::encodeAppend(url, bytes);
        return TEVPluginResult::messageAsString(TEVCommandStatus_OK, std::move(url));
    });
}

void TEVFile::readAsArrayBuffer(const TEVInvokedUrlCommand& command) {
    readBytesCommand(command, [](Platform::Bytes bytes, std::string) {
        return TEVPluginResult::messageAsArrayBuffer(TEVCommandStatus_OK, std::move(bytes));
    });
}

void TEVFile::readAsBinaryString(const TEVInvokedUrlCommand& command) {
    // Unlike readAsText(), this accepts any bytes, since each one is turned into a character of
    // its own.
    readBytesCommand(command, [](Platform::Bytes bytes, std::string) {
        return TEVPluginResult::messageAsString(TEVCommandStatus_OK, latin1ToUTF8(bytes));
    });
}

// MARK: Writing

void TEVFile::write(const TEVInvokedUrlCommand& command) {
    const auto target = targetOfArgument(command, 0);
    if (!target)
        return;
    // A lasting null value gives the reference below something to bind to when the data argument
    // is missing; the type check then refuses it like any other wrong type.
    static const JsonValue none;
    const auto& arguments = command.arguments();
    // A reference rather than argumentAtIndex(), whose result is a value, so large data is not
    // duplicated. It is valid only while the command lives.
    const JsonValue& data = arguments.is_array() && arguments.size() > 1 ? arguments[1] : none;
    const std::int64_t position = integerArgument(command, 2);
    // Checked before anything is cut off, so a refused write changes nothing.
    if (!data.is_string() && !data.is_binary()) {
        send(command,
             TEVPluginResult::messageAsString(TEVCommandStatus_ERROR, "Invalid parameter type"));
        return;
    }
    // This has to come before the cast to unsigned, which would turn -1 into 2^64 - 1. A missing
    // position reads as 0, the start of the file.
    if (position < 0) {
        send(command, ioError(INVALID_MODIFICATION_ERR));
        return;
    }
    // Written straight from the command's own copy of the data.
    std::span<const std::uint8_t> bytes;
    // Text is written as its UTF-8 bytes, so "é" adds two bytes to the file, and the page must
    // count bytes, not characters, when it works out the next position. The span only points into
    // the command, which outlives the call below.
    if (data.is_string()) {
        const auto& text = data.get_ref<const std::string&>();
        bytes = {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    } else {
        bytes = data.get_binary();
    }
    send(command, target->fileSystem->writeToFileAtURLAtPosition(
                      target->url, bytes, static_cast<std::uint64_t>(position)));
}

void TEVFile::truncate(const TEVInvokedUrlCommand& command) {
    const auto target = targetOfArgument(command, 0);
    if (!target)
        return;
    // A missing size, or text without leading digits, reads as 0 and so asks for an empty file.
    // Negative sizes are refused before the cast, as in write().
    const std::int64_t position = integerArgument(command, 1);
    send(command, position < 0 ? ioError(INVALID_MODIFICATION_ERR)
                               : target->fileSystem->truncateFileAtURL(
                                     target->url, static_cast<std::uint64_t>(position)));
}
