/*
 * Turns the page's mail properties into either a draft with attachment files or a URL for another
 * app, and checks which schemes have a handler. Attachments are resolved from several path forms,
 * read into memory, then written to a new folder per draft. The object records those folders and
 * removes them when it is destroyed, so it must outlive any use of the files. The mutex guards
 * only that list, which lets drafts be built on several threads.
 */
#include "APPEmailComposerImpl.hpp"

#include "Platform/AppPackage.hpp"
#include "Platform/Base64.hpp"
#include "Platform/BoolValue.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/Log.hpp"
#include "Platform/MimeTypes.hpp"
#include "Platform/PathContainment.hpp"
#include "Platform/URLLauncher.hpp"

#include <cerrno>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

using Platform::JsonValue;

// Any syntactically valid address: the probe only asks who opens such URLs.
constexpr char kProbeAddress[] = "probe@example.com";

// The two sets differ mainly in "/", "?" and "@", which the fragment set keeps and this one
// escapes. Neither has "%", so text that is already encoded gets encoded again: "%20" becomes
// "%2520".
constexpr std::string_view kHostAllowed =
    "!$&'()*+,-.0123456789:;=ABCDEFGHIJKLMNOPQRSTUVWXYZ[]_abcdefghijklmnopqrstuvwxyz~";
constexpr std::string_view kFragmentAllowed =
    "!$&'()*+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~";

std::string percentEncoded(std::string_view text, std::string_view allowed) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    // The bytes are taken as unsigned so that those above 127 index the hex table correctly. A
    // space becomes "%20", and a two-byte UTF-8 letter becomes two escapes.
    for (const unsigned char c : text) {
        if (allowed.find(char(c)) != std::string_view::npos) {
            encoded += char(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 0xF];
        }
    }
    return encoded;
}

// Properties that aren't an object, a missing key and a value that isn't text all give empty text,
// so callers need no type checks.
std::string textMember(const JsonValue& properties, const char* key) {
    const auto member = properties.is_object() ? properties.find(key) : properties.end();
    return member != properties.end() && member->is_string() ? member->get<std::string>() : "";
}

// Items that aren't text are left out: ["a", 5, "b"] gives a and b. A single text in place of an
// array gives an empty list.
std::vector<std::string> textsMember(const JsonValue& properties, const char* key) {
    std::vector<std::string> texts;
    const auto member = properties.is_object() ? properties.find(key) : properties.end();
    if (member == properties.end() || !member->is_array())
        return texts;
    for (const auto& item : *member)
        if (item.is_string())
            texts.push_back(item.get<std::string>());
    return texts;
}

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
    std::string result;
    for (const auto& text : texts) {
        if (!result.empty())
            result += separator;
        result += text;
    }
    return result;
}

// The search goes on from the cut, so a match formed by joining the two sides and starting before
// it is left in place.
std::string withoutOccurrences(std::string text, std::string_view part) {
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
    return text;
}

std::string replacingOccurrences(std::string text, std::string_view part,
                                 std::string_view replacement) {
    // Continuing behind the inserted text keeps a replacement that contains the searched part from
    // being replaced forever.
    for (auto at = text.find(part); at != std::string::npos;
         at = text.find(part, at + replacement.size()))
        text.replace(at, part.size(), replacement);
    return text;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    // The size is checked first because a string_view need not end in a null byte, and the
    // comparison must not read past it.
    return text.size() >= prefix.size() &&
           g_ascii_strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// Trailing slashes are dropped first, so "a/b//" gives "b". A lone "/" gives empty text, which
// isPlainFileName then refuses.
std::string lastPathComponent(std::string_view text) {
    while (text.size() > 1 && text.back() == '/')
        text.remove_suffix(1);
    const auto slash = text.rfind('/');
    return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

// A name a file can have inside a draft's folder without leaving it.
bool isPlainFileName(std::string_view name) {
    // The explicit length of 2 brings the null byte into the search; built from the pointer alone,
    // the set would end at the slash. A null byte in a name would cut it short in the system
    // calls.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool writeFile(const std::filesystem::path& file, const std::string& bytes) {
    // O_EXCL makes this fail on a name that already exists, and mode 0600 keeps the file to its
    // owner.
    Platform::FileDescriptor out(
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!out)
        return false;
    // One write may take only part of the bytes, so the loop goes on from where it stopped. An
    // interrupted call is repeated, while a count of 0 is treated as failure so that the loop
    // can't spin.
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t count = ::write(out.get(), bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += std::size_t(count);
    }
    return true;
}

} // namespace

APPEmailComposerImpl::APPEmailComposerImpl(Places places) : places_(std::move(places)) {}

APPEmailComposerImpl::~APPEmailComposerImpl() {
    std::lock_guard lock(draftsMutex_);
    for (const auto& folder : draftFolders_) {
        // Errors are dropped because a destructor has no one to report them to, and one stubborn
        // folder must not keep the others from being removed.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

// The first answer needs both a composer and a handler for "mailto". The second concerns only the
// scheme asked for, and is false when no valid URL can be made from it.
std::pair<bool, bool>
APPEmailComposerImpl::canSendMail(const std::optional<std::string>& scheme) const {
    const bool canSend = Platform::MailComposer::current() != nullptr &&
                         Platform::URLLauncher::hasHandlerForScheme("mailto");
    const auto probe = probeURL(scheme);
    return {canSend, probe && Platform::URLLauncher::hasHandlerForScheme(probe->scheme())};
}

std::optional<Platform::URL>
APPEmailComposerImpl::probeURL(const std::optional<std::string>& scheme) {
    std::string text = !scheme                                  ? "mailto:"
                       : scheme->find(':') == std::string::npos ? *scheme + ":"
                                                                : *scheme;
    text += "?";
    text += kProbeAddress;
    return Platform::URL::parse(percentEncodedForFragment(text));
}

// A prefix test, so "mailto:" counts as well. A missing "app" reads as empty text and takes the
// URL route in APPEmailComposer::open.
bool APPEmailComposerImpl::canUseAppleMail(const JsonValue& properties) {
    return textMember(properties, "app").starts_with("mailto");
}

// Fills in the texts first, then the attachments. An attachment that can't be read or written is
// left out and the rest of the draft still goes ahead. This does file work, so it belongs on a
// background thread.
Platform::MailDraft APPEmailComposerImpl::mailComposerFromProperties(const JsonValue& properties) {
    Platform::MailDraft draft;
    draft.subject = textMember(properties, "subject");
    draft.body = textMember(properties, "body");
    // Without the key, the draft keeps its own default for HTML.
    if (properties.is_object() && properties.contains("isHtml"))
        draft.isHtml = Platform::boolValue(properties["isHtml"]);
    draft.to = textsMember(properties, "to");
    draft.cc = textsMember(properties, "cc");
    draft.bcc = textsMember(properties, "bcc");
    const auto paths = textsMember(properties, "attachments");
    if (paths.empty())
        return draft;
    // The folder is made only when there are attachments. If that fails, the message is still
    // returned, without them.
    const auto folder = newDraftFolder();
    if (!folder)
        return draft;
    for (std::size_t index = 0; index < paths.size(); ++index) {
        auto attachment = dataForAttachmentPath(paths[index]);
        if (!attachment || attachment->bytes.empty())
            continue;
        // One folder per attachment keeps each name as the page gave it, repeats included.
        const auto itsFolder = *folder / std::to_string(index + 1);
        const auto file = itsFolder / attachment->fileName;
        if (::mkdir(itsFolder.c_str(), 0700) != 0 || !writeFile(file, attachment->bytes)) {
            Platform::log(Platform::format("Could not write the attachment %s: %s", file.c_str(),
                                           g_strerror(errno)));
            continue;
        }
        draft.attachments.push_back(
            {file, attachment->fileName,
             Platform::mimeTypeForPath(attachment->fileName).value_or("application/octet-stream")});
    }
    return draft;
}

std::optional<Platform::URL> APPEmailComposerImpl::urlFromProperties(const JsonValue& properties) {
    std::string url = textMember(properties, "app");
    if (url.find("://") == std::string::npos)
        url += "://";
    std::vector<std::string> parts;
    for (const char* key : {"to", "cc", "bcc"})
        if (const auto addresses = textsMember(properties, key); !addresses.empty())
            parts.push_back(std::string(key) + "=" + joined(addresses, ","));
    for (const char* key : {"subject", "body"})
        if (const auto text = textMember(properties, key); !text.empty())
            parts.push_back(std::string(key) + "=" + percentEncodedForHost(text));
    if (!textsMember(properties, "attachments").empty())
        Platform::log("The 'mailto' URI Scheme (RFC 2368) does not support attachments.");
    if (!parts.empty())
        url += "?" + joined(parts, "&");
    return Platform::URL::parse(url);
}

std::optional<APPEmailComposerImpl::Attachment>
APPEmailComposerImpl::dataForAttachmentPath(std::string_view path) const {
    const std::string text(path);
    std::optional<std::filesystem::path> file;
    std::vector<std::string> roots = places_.appFolders;
    std::string fileName = lastPathComponent(text);
    if (text.starts_with("file:///")) {
        file = withoutOccurrences(text, "file://");
    } else if (text.starts_with("res:")) {
        std::string name = std::filesystem::path(lastPathComponent(text)).stem().string();
        if (name == "icon")
            name = "AppIcon60x60@3x";
        const auto image = Platform::AppPackage(places_.package).pathForResource(name, "png");
        if (!image) {
            Platform::log("File not found: " + text);
            return std::nullopt;
        }
        file = image;
        roots = {places_.package.string()};
    } else if (text.starts_with("file://")) {
        file =
            Platform::pathBelowFolder(places_.package, replacingOccurrences(text, "file:/", "www"));
        roots = {places_.package.string()};
    } else if (text.starts_with("app://")) {
        file = Platform::pathBelowFolder(places_.container, text.substr(6));
        roots = {places_.container.string()};
    } else if (startsWithIgnoringCase(text, "base64:")) {
        // The name sits between the prefix and the first "//". In "base64:a.txt//SGk=" the slashes
        // start at 12, which gives the five characters "a.txt".
        const auto separator = text.find("//", 7);
        fileName =
            text.substr(7, separator == std::string::npos ? std::string::npos : separator - 7);
        // Compiled once, on first use, and shared by later calls. The pattern takes the prefix,
        // the name and two more characters, the slashes, leaving "SGk=" from the example above,
        // which decodes to "Hi".
        static GRegex* const prefix =
            g_regex_new("^base64:[^/]+..", G_REGEX_CASELESS, GRegexMatchFlags(0), nullptr);
        char* data = g_regex_replace_literal(prefix, text.c_str(), -1, 0, "",
                                             G_REGEX_MATCH_ANCHORED, nullptr);
        auto bytes = Platform::Base64::decode(data ? data : "");
        // Freed before the checks below, so none of the early returns has to do it.
        g_free(data);
        if (!isPlainFileName(fileName)) {
            Platform::log("Attachment name not allowed: " + fileName);
            return std::nullopt;
        }
        if (!bytes) {
            Platform::log("Attachment " + fileName + " is not valid Base64");
            return std::nullopt;
        }
        return Attachment{fileName, std::string(bytes->begin(), bytes->end())};
    } else {
        file = std::filesystem::path(text);
    }
    if (!isPlainFileName(fileName)) {
        Platform::log("Attachment name not allowed: " + fileName);
        return std::nullopt;
    }
    // No path at all, when the package or container lookup gave none, ends the same way as a file
    // that can't be read.
    auto bytes = file ? readInside(*file, roots) : std::nullopt;
    if (!bytes) {
        // Files outside the app's folders read as missing: a page learns nothing of them.
        Platform::log("File not found: " + (file ? file->string() : text));
        return std::nullopt;
    }
    return Attachment{fileName, std::move(*bytes)};
}

std::string APPEmailComposerImpl::percentEncodedForHost(std::string_view text) {
    return percentEncoded(text, kHostAllowed);
}

std::string APPEmailComposerImpl::percentEncodedForFragment(std::string_view text) {
    return percentEncoded(text, kFragmentAllowed);
}

std::optional<std::string>
APPEmailComposerImpl::readInside(const std::filesystem::path& file,
                                 const std::vector<std::string>& roots) const {
    // A relative path would depend on the process's working directory, so it is refused.
    if (!file.is_absolute())
        return std::nullopt;
    // The bytes are read from the descriptor this call opened, not by opening the path again, so
    // the file can't be exchanged between the folder check and the reading.
    const Platform::FileDescriptor in = Platform::openForReadingInside(file.string(), roots);
    if (!in)
        return std::nullopt;
    std::string bytes;
    char buffer[65536];
    while (true) {
        const ssize_t count = ::read(in.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        // Reading ends at the end of the file. An empty file gives empty text rather than nullopt,
        // and mailComposerFromProperties then skips it.
        if (count == 0)
            return bytes;
        bytes.append(buffer, std::size_t(count));
    }
}

std::optional<std::filesystem::path> APPEmailComposerImpl::newDraftFolder() {
    if (g_mkdir_with_parents(places_.drafts.c_str(), 0700) != 0) {
        Platform::log(
            Platform::format("Could not create %s: %s", places_.drafts.c_str(), g_strerror(errno)));
        return std::nullopt;
    }
    std::string pattern = (places_.drafts / "mail-XXXXXX").string();
    // The call replaces the six X's inside the string itself, so pattern holds the real folder
    // name afterwards. Each draft gets a new folder, even when several are made at once.
    if (!g_mkdtemp(pattern.data())) {
        Platform::log(Platform::format("Could not create a draft folder in %s: %s",
                                       places_.drafts.c_str(), g_strerror(errno)));
        return std::nullopt;
    }
    // The folder is recorded before anything is written into it, so the destructor finds it even
    // if an attachment fails. The returned copy is made while the lock is still held.
    std::lock_guard lock(draftsMutex_);
    draftFolders_.emplace_back(pattern);
    return draftFolders_.back();
}
