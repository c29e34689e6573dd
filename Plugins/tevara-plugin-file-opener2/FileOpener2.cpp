/*
 * Answers a page's "open" command by handing a local file to the desktop's application for its
 * type, or to a choice of applications. open() reads the arguments at once and posts the rest to
 * the main loop, where targetOf() turns the path into a file and the file must prove to be a
 * regular one inside the app's folders before an opener sees it. Answers go through the command
 * delegate, looked up from a weak pointer at that moment, so nothing is sent once the plugin has
 * gone.
 */
#include "FileOpener2.hpp"

#include "Platform/BoolValue.hpp"
#include "Platform/DocumentOpener.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/MimeTypes.hpp"
#include "Platform/PathContainment.hpp"
#include "Platform/URL.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginResult.hpp"
#include "TEVURLSchemeHandler.hpp"

#include <glib.h>
#include <sys/stat.h>

namespace {

// The search resumes where the last piece was cut out. `part` must not be empty: an empty one is
// found again at the same place and the loop would not end.
std::string withoutOccurrences(std::string text, std::string_view part) {
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
    return text;
}

// The text with its percent-escapes decoded; none when it holds a bad escape or would hold NUL.
std::optional<std::string> percentDecoded(std::string_view text) {
    // No characters are named as illegal, so an escaped slash is decoded as well: "a%2Fb" gives
    // "a/b".
    char* decoded = g_uri_unescape_segment(text.data(), text.data() + text.size(), nullptr);
    if (!decoded)
        return std::nullopt;
    std::string result = decoded;
    g_free(decoded);
    return result;
}

// Relative paths are refused before stat(), which would look them up from the working directory.
// stat() follows links, so the type tested is that of the file a link leads to.
bool isRegularFileInsideAppFolders(const std::filesystem::path& file) {
    struct stat status {};
    return !file.empty() && file.is_absolute() && ::stat(file.c_str(), &status) == 0 &&
           S_ISREG(status.st_mode) &&
           Platform::isPathInsideAny(file.string(), TEVURLSchemeHandler::appFolders());
}

} // namespace

FileOpener2::FileOpener2(TEVWebViewEngineProtocol* webViewEngine) : TEVPlugin(webViewEngine) {
    registerAction("open", &FileOpener2::open);
}

void FileOpener2::open(const TEVInvokedUrlCommand& command) {
    const auto text = [&](std::size_t index) {
        const auto value = command.argumentAtIndex(index);
        return value.is_string() ? value.get<std::string>() : std::string();
    };
    const std::string path = text(0);
    // Without a third argument the file is opened directly, not offered to a choice of
    // applications.
    const bool showPreview =
        command.arguments().size() > 2 ? Platform::boolValue(command.argumentAtIndex(2)) : true;
    const std::string contentType = contentTypeFor(path, text(1));
    // The queued task holds the plugin weakly, so a waiting "open" does not keep it alive.
    const std::weak_ptr<TEVPlugin> weak = weak_from_this();
    const auto callbackId = command.callbackId();
    // The answer comes on a later turn of the main loop, after the command has returned.
    Platform::MainLoop::post([weak, callbackId, path, contentType, showPreview] {
        const auto self = std::static_pointer_cast<FileOpener2>(weak.lock());
        const auto delegate = self ? self->commandDelegate() : nullptr;
        if (!delegate)
            return;
        const Target target = targetOf(path);
        Platform::log(
            target.wasEncoded
                ? "Path parameter already encoded. Building file URL without encoding it..."
                : "Path parameter not encoded. Building file URL encoding it...");
        self->localFile_ = target.localFile;
        Platform::log("looking for file at " + target.url);
        // The opener may call this after the task has returned, so it captures no reference to the
        // task's locals and looks the delegate up again.
        const auto answerShown = [weak, callbackId](bool shown) {
            const auto self = weak.lock();
            const auto delegate = self ? self->commandDelegate() : nullptr;
            if (!delegate)
                return;
            delegate->sendPluginResult(
                shown ? TEVPluginResult::messageAsString(TEVCommandStatus_OK, "")
                      : TEVPluginResult::messageAsDictionary(TEVCommandStatus_ERROR,
                                                             errorMessage("Could not handle UTI")),
                callbackId);
        };
        // A path targetOf() could not use arrives here empty and gets this same answer.
        if (!isRegularFileInsideAppFolders(target.localFile)) {
            delegate->sendPluginResult(
                TEVPluginResult::messageAsDictionary(TEVCommandStatus_ERROR,
                                                     errorMessage("File does not exist")),
                callbackId);
            return;
        }
        const auto opener = Platform::DocumentOpener::current();
        if (!opener)
            answerShown(false);
        else if (showPreview)
            opener->openWithDefaultApplication(target.localFile, contentType, answerShown);
        else
            opener->chooseApplication(target.localFile, contentType, answerShown);
    });
}

// Reads the text as a URL only if decoding changes it. "/a/b%20c" does change; "/a/100%.txt" holds
// a bad escape, so nothing is decoded and it is taken as a plain path.
FileOpener2::Target FileOpener2::targetOf(std::string_view path) {
    Target target;
    const auto decoded = percentDecoded(path);
    target.wasEncoded = decoded && *decoded != path;
    if (!target.wasEncoded) {
        target.localFile = withoutOccurrences(std::string(path), "file://");
        target.url = target.localFile.is_absolute()
                         ? Platform::URL::fileURLWithPath(target.localFile).absoluteString()
                         : target.localFile.string();
        // The URL above keeps the relative text for the log; the cleared file makes open() refuse
        // it.
        if (!target.localFile.is_absolute())
            target.localFile.clear();
        return target;
    }
    target.url = std::string(path);
    if (const auto url = Platform::URL::parse(path))
        target.localFile = url->path();
    return target;
}

// "/a/b.tar.gz" is looked up as "gz", and "/a.b/c" gives "b/c", which the slash rules out. A path
// without a dot is looked up whole, so "pdf" counts as an extension.
std::string FileOpener2::contentTypeFor(std::string_view path, const std::string& contentType) {
    if (!contentType.empty())
        return contentType;
    const auto dot = path.rfind('.');
    const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
    // Text after a '.' of a folder's name is no extension of the file.
    if (extension.find('/') != std::string_view::npos)
        return "";
    return Platform::mimeTypeForExtension(extension).value_or("");
}

Platform::JsonValue FileOpener2::errorMessage(const char* message) {
    return {{"status", "9"}, {"message", message}};
}
