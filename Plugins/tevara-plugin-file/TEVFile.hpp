#pragma once

#include "DeviceItem.hpp"
#include "Platform/Json.hpp"
#include "Platform/SerialQueue.hpp"
#include "Platform/URL.hpp"
#include "TEVFileSystem.hpp"
#include "TEVFilesystemURL.hpp"
#include "TEVPlugin.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The page's sandboxed file system API (service "File"). Start-up registers the file systems:
// "temporary", "persistent", "assets-library" and the extra ones the preference
// "iosextrafilesystems" names. The preference "FileReadLimit" (bytes) bounds what one read may
// answer. Each page command names its target by a URL and is answered by
// the file system that serves it.
//
// The page's commands run one at a time on the plugin's own background queue, in the order the
// page sent them, so a write is seen by the read sent after it and a large folder never holds
// the window; their answers keep that order.
//
// The list of file systems is built once, in pluginInitialize(), and never changes afterwards,
// so the look-ups are safe from any thread once the plugin has started.
class TEVFile : public TEVPlugin {
public:
    explicit TEVFile(TEVWebViewEngineProtocol* webViewEngine);

    // Throws TEVStartupStop when "iospersistentfilelocation" names no known location.
    void pluginInitialize() override;
    // Stops answering its host's tevfile:// requests.
    void dispose() override;

    // Page commands.
    void requestFileSystem(const TEVInvokedUrlCommand& command);
    void requestAllFileSystems(const TEVInvokedUrlCommand& command);
    void requestAllPaths(const TEVInvokedUrlCommand& command);
    void resolveLocalFileSystemURI(const TEVInvokedUrlCommand& command);
    void getDirectory(const TEVInvokedUrlCommand& command);
    void getFile(const TEVInvokedUrlCommand& command);
    void getParent(const TEVInvokedUrlCommand& command);
    void setMetadata(const TEVInvokedUrlCommand& command);
    void remove(const TEVInvokedUrlCommand& command);
    void removeRecursively(const TEVInvokedUrlCommand& command);
    void copyTo(const TEVInvokedUrlCommand& command);
    void moveTo(const TEVInvokedUrlCommand& command);
    void getFileMetadata(const TEVInvokedUrlCommand& command);
    void readEntries(const TEVInvokedUrlCommand& command);
    void readAsText(const TEVInvokedUrlCommand& command);
    void readAsDataURL(const TEVInvokedUrlCommand& command);
    void readAsArrayBuffer(const TEVInvokedUrlCommand& command);
    void readAsBinaryString(const TEVInvokedUrlCommand& command);
    void write(const TEVInvokedUrlCommand& command);
    void truncate(const TEVInvokedUrlCommand& command);
    void testFileExists(const TEVInvokedUrlCommand& command);
    void testDirectoryExists(const TEVInvokedUrlCommand& command);
    void getFreeDiskSpace(const TEVInvokedUrlCommand& command);
    void _getLocalFilesystemPath(const TEVInvokedUrlCommand& command);

    // Look-ups for other plugins and the web view's tevfile:// loading. To send a tevfile URL's
    // file without holding it whole: filesystemForURL(), then openFileAtURL(url) on it, which
    // gives the open file, its size and MIME type, or NOT_FOUND_ERR for anything missing or
    // outside the app's folders.
    std::shared_ptr<TEVFileSystem> filesystemForURL(const TEVFilesystemURL& url) const;
    std::shared_ptr<TEVFileSystem> fileSystemByName(std::string_view name) const;
    // A file:// URL is named by the file system that holds its (symlink-resolved) path; any
    // other text is parsed as a file-system URL. A URL naming nothing when neither works.
    TEVFilesystemURL fileSystemURLforArg(std::string_view argument) const;
    // The URL in the narrowest file system holding the device path.
    std::optional<TEVFilesystemURL> fileSystemURLforLocalPath(std::string_view devicePath) const;
    // The device path a URL names; none when no file system serves it or it leaves its root.
    std::optional<std::string> filesystemPathForURL(const TEVFilesystemURL& url) const;
    std::optional<Platform::JsonValue> makeEntryForPath(const std::string& fullPath,
                                                        std::string_view fileSystemName,
                                                        bool isDirectory) const;
    std::optional<Platform::JsonValue> makeEntryForLocalURL(const TEVFilesystemURL& url) const;
    // A tevfile or file URL.
    std::optional<Platform::JsonValue> makeEntryForURL(const Platform::URL& url) const;
    // The entry of a device path, without looking whether anything is there.
    std::optional<Platform::JsonValue> getDirectoryEntry(std::string_view devicePath,
                                                         bool isDirectory) const;
    static std::optional<std::string> getMimeTypeFromPath(std::string_view path);
    // Free bytes of the volume holding the path; none when the system does not tell.
    static std::optional<std::uint64_t> checkFreeDiskSpace(const std::string& path);

    // The most recently started file plugin; empty when none runs. Safe from any thread.
    static std::shared_ptr<TEVFile> filePlugin();
    // The file plugin of the host whose web view that is; empty when that host has gone.
    static std::shared_ptr<TEVFile> filePluginForWebView(const Platform::View* webView);

    const std::string& rootDocsPath() const { return rootDocsPath_; }
    const std::string& appLibraryPath() const { return appLibraryPath_; }
    const std::string& appTempPath() const { return appTempPath_; }
    const std::vector<std::shared_ptr<TEVFileSystem>>& fileSystems() const { return fileSystems_; }
    // The queue the page's commands run on, one after another; work queued here runs after the
    // commands sent so far.
    Platform::SerialQueue& commandQueue() { return queue_; }

private:
    struct Target {
        TEVFilesystemURL url;
        std::shared_ptr<TEVFileSystem> fileSystem;
    };
    using ReadAnswer = std::function<TEVPluginResult(Platform::Bytes bytes, std::string mimeType)>;

    void registerFilesystem(std::shared_ptr<TEVFileSystem> fileSystem);
    void registerPersistentFilesystem(const std::string& location);
    void registerExtraFilesystems(const std::string& names);
    std::string preference(std::string_view name, std::string_view fallback) const;

    using Method = void (TEVFile::*)(const TEVInvokedUrlCommand&);
    // Commands about the plugin rather than a file's contents, quick to answer, are answered at
    // once on the main thread when no file command waits, as any other plugin would.
    enum class Timing { OnTheQueue, AtOnceWhenIdle };
    // Page commands run on the plugin's serial queue: in the order the page sent them, and off
    // the main thread. A command that throws is answered with an error.
    void registerInOrder(std::string name, Method method, Timing timing = Timing::OnTheQueue);
    void runInOrder(const TEVInvokedUrlCommand& command, Method method, Timing timing);
    // Both answer the command's callback from any thread, while the host lasts.
    void send(const TEVInvokedUrlCommand& command, const TEVPluginResult& result) const;
    TEVFileSystem::ResultCallback answerer(const TEVInvokedUrlCommand& command) const;
    // The URL argument and the file system serving it; otherwise answers the page and gives none.
    std::optional<Target> targetOfArgument(const TEVInvokedUrlCommand& command, size_t index);
    // What is at the device path, as far as a file system of the app reaches: paths outside all
    // of them answer as missing, so a page cannot probe the machine.
    DeviceItem itemInAFileSystem(std::string_view devicePath) const;
    void removeCommand(const TEVInvokedUrlCommand& command, bool recursive);
    void copyOrMove(const TEVInvokedUrlCommand& command, bool copy);
    // Reads the range given by arguments startIndex and startIndex + 1.
    void readCommand(const TEVInvokedUrlCommand& command, const Target& target, size_t startIndex,
                     const ReadAnswer& answer);
    void readBytesCommand(const TEVInvokedUrlCommand& command, const ReadAnswer& answer);
    Platform::JsonValue rootEntry(TEVFileSystem& fileSystem) const;

    std::string rootDocsPath_;
    std::string appLibraryPath_;
    std::string appTempPath_;
    std::vector<std::shared_ptr<TEVFileSystem>> fileSystems_;
    std::uint64_t readLimit_ = TEVFileSystem::defaultReadLimit;
    // Set once, before the first command; the host's delegate, so answers reach nobody once the
    // host has gone.
    std::weak_ptr<TEVCommandDelegate> answers_;
    Platform::SerialQueue queue_;
};
