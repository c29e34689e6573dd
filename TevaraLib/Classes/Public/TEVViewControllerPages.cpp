// The host's own pages: where the start page and the error page are, and what is loaded when
// the start page cannot be found.
#include "Platform/AppPackage.hpp"
#include "Platform/Log.hpp"
#include "TEVCommandDelegateImpl.hpp"
#include "TEVPreferences.hpp"
#include "TEVViewController.hpp"
#include "TEVWebViewEngineProtocol.hpp"

namespace {

// Every load made here, start page or error page, gets this limit of 20 seconds.
constexpr std::chrono::milliseconds kStartPageTimeout{20'000};

std::optional<Platform::URL> fileURL(const std::optional<std::filesystem::path>& path) {
    // An absent path stays absent, so a lookup that found nothing reaches the caller as no URL.
    if (!path)
        return std::nullopt;
    return Platform::URL::fileURLWithPath(*path);
}

// "index.html?x=1#top" names the file "index.html"; the rest is kept for the URL.
std::string pagePath(const std::string& page) {
    const auto reference = Platform::URL::parse(page);
    // Text that does not parse as a URL reference is used whole as the path.
    return reference ? reference->path() : page;
}

} // namespace

// The cases go from most to least explicit: a start page with its own scheme ignores the folder, a
// folder with a scheme is joined to the page by a slash, a bundle or framework folder is searched
// as a package of its own, and anything else goes through the command delegate's resource lookup.
// Only the last two can find that a file is missing.
std::optional<Platform::URL> TEVViewController::appUrl() const {
    const std::string page = startPage_.value_or("index.html");
    if (Platform::contains(page, "://"))
        return Platform::URL::parse(page);
    if (Platform::contains(wwwFolderName_, "://"))
        return Platform::URL::parse(wwwFolderName_ + "/" + page);
    if (Platform::contains(wwwFolderName_, ".bundle") ||
        Platform::contains(wwwFolderName_, ".framework")) {
        const Platform::AppPackage bundle(Platform::AppPackage::main()->root() / wwwFolderName_);
        return fileURL(bundle.pathForResource(page));
    }
    const auto path = commandDelegate_->pathForResource(pagePath(page));
    if (!path)
        return std::nullopt;
    // For "index.html?x=1#top" the lookup saw only "index.html"; the cut at position 10 then gives
    // "?x=1#top" to resolve against the file URL.
    Platform::URL url = Platform::URL::fileURLWithPath(*path);
    // The query and fragment of the start page survive on the file URL.
    if (const auto suffix = page.find_first_of("?#"); suffix != std::string::npos)
        return url.resolve(page.substr(suffix));
    return url;
}

std::optional<Platform::URLRequest> TEVViewController::startPageRequest() const {
    const auto url = appUrl();
    // No URL means no request, which is how loadStartPage learns that the start page was not
    // found.
    if (!url)
        return std::nullopt;
    return Platform::URLRequest{*url, kStartPageTimeout};
}

// Absent while the settings are not yet read, when "ErrorUrl" is not set, or when the file it
// names is not found.
std::optional<Platform::URL> TEVViewController::errorURL() const {
    const auto errorUrl =
        settings_ ? settings_->tevaraStringSettingForKey("ErrorUrl") : std::nullopt;
    if (!errorUrl)
        return std::nullopt;
    if (Platform::contains(*errorUrl, "://"))
        return Platform::URL::parse(*errorUrl);
    const auto path = commandDelegate_->pathForResource(pagePath(*errorUrl));
    return path ? std::optional(Platform::URL::fileURLWithPath(*path)) : std::nullopt;
}

// The engine must exist before this runs, since both outcomes load something into it.
void TEVViewController::loadStartPage() {
    if (const auto request = startPageRequest()) {
        webViewEngine_->loadRequest(*request);
        return;
    }
    const std::string message = Platform::format("ERROR: Start Page at '%s/%s' was not found.",
                                                 wwwFolderName_.c_str(), startPage_->c_str());
    Platform::log(message);
    showErrorPage(message);
}

std::optional<Platform::URL>
TEVViewController::errorURLWithMessage(std::string_view message) const {
    const auto error = errorURL();
    // Percent-encoding keeps characters such as "&" and "#" in the message from ending the query
    // value early.
    return error ? error->resolve("?error=" + Platform::percentEncodedForQueryValue(message))
                 : std::nullopt;
}

std::string TEVViewController::htmlShowingMessage(std::string_view message) {
    // Messages name files and addresses; they are shown as text, never read as markup.
    return "<html><body> " + Platform::escapedForHTML(message) + " </body></html>";
}

void TEVViewController::showErrorPage(const std::string& message) {
    // The URL form comes first; errorURLWithMessage is absent exactly when errorURL is, and then
    // the message becomes the page itself.
    if (const auto target = errorURLWithMessage(message)) {
        Platform::log(target->absoluteString());
        webViewEngine_->loadRequest({*target, kStartPageTimeout});
        return;
    }
    webViewEngine_->loadHTMLString(htmlShowingMessage(message), std::nullopt);
}
