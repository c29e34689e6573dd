/*
 * Reads an app package folder into a checked AppManifest, or gives up with one reason in `error`.
 * AppManifest::read drives it: config.xml is streamed through ConfigDetails, which keeps the
 * widget's details, and Info.plist values are fetched from the AppPackage by key. The id is
 * validated before the icon and the URL schemes are looked at, so the first problem met is the one
 * reported. The helpers share the caller's `error` string, and read tells a missing icon from a
 * bad one by whether that string is still empty.
 */
#include "AppManifest.hpp"

#include "Platform/AppPackage.hpp"
#include "Platform/Log.hpp"
#include "Platform/Text.hpp"
#include "Platform/XMLParser.hpp"

#include <algorithm>
#include <charconv>
#include <gio/gio.h>

namespace {

// Element text as one line: runs of white space and control characters become one space.
std::string oneLine(std::string_view text) {
    // A space is only remembered here and written when the next visible character arrives, so
    // leading and trailing blanks vanish: "  My\n  App " gives "My App". Bytes of 0x80 and above
    // are kept, which leaves UTF-8 sequences whole.
    std::string line;
    bool space = false;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f') {
            space = !line.empty();
            continue;
        }
        if (space)
            line += ' ';
        space = false;
        line += c;
    }
    return line;
}

// The parts of config.xml the desktop needs: the widget's version, its name, description,
// author and icons (children of the widget only: icons inside a <platform> are another
// platform's).
class ConfigDetails : public Platform::XMLParserDelegate {
public:
    // A width that is absent or does not start with a number stays 0, so such an icon is chosen
    // only when no other is wider.
    struct Icon {
        std::string source;
        int width = 0;
    };

    std::string version;
    std::string name;
    std::string description;
    std::string author;
    std::vector<Icon> icons;
    // Set only by parseErrorOccurred; when parsing fails without it, read falls back to a general
    // message.
    std::optional<std::string> parseError;

    void didStartElement(const std::string& element,
                         const Platform::XMLAttributes& attributes) override {
        // Counted before anything else, so the root element is at depth 1 and its children at
        // depth 2. didEndElement must undo this for each element, the ignored ones included, or
        // later siblings would be judged at the wrong depth.
        ++depth_;
        const auto value = [&](const char* key) -> std::string {
            const auto found = attributes.find(key);
            return found == attributes.end() ? std::string() : found->second;
        };
        if (depth_ == 1 && element == "widget")
            version = value("version");
        if (depth_ != 2)
            return;
        // A non-empty collecting_ is what makes foundCharacters keep text. It stays set through
        // nested elements, so text inside a child of <name> still counts towards the name.
        if (element == "name" || element == "description" || element == "author") {
            collecting_ = element;
            text_.clear();
            email_ = element == "author" ? value("email") : std::string();
        } else if (element == "icon" && !value("src").empty()) {
            int width = 0;
            const std::string widthText = value("width");
            // from_chars stops at the first character that is not a digit, so "128px" gives 128,
            // and it leaves width at 0 when nothing can be read or the number overflows.
            std::from_chars(widthText.data(), widthText.data() + widthText.size(), width);
            icons.push_back({value("src"), width});
        }
    }

    void foundCharacters(std::string_view piece) override {
        // Text may come in several pieces, so it is gathered raw and tidied once, when the element
        // ends.
        if (!collecting_.empty())
            text_ += piece;
    }

    void didEndElement(const std::string&) override {
        // The decrement must happen even when the method returns early. The comparison uses the
        // depth before it, which is 2 when a child of the root closes.
        if (depth_-- != 2 || collecting_.empty())
            return;
        std::string line = oneLine(text_);
        if (collecting_ == "name")
            name = line;
        else if (collecting_ == "description")
            description = line;
        else
            author = email_.empty() ? line : oneLine(line + " <" + email_ + ">");
        collecting_.clear();
    }

    void parseErrorOccurred(long line, long column) override {
        parseError =
            Platform::format("config.xml is not well-formed (line %ld, column %ld)", line, column);
    }

private:
    int depth_ = 0;
    std::string collecting_;
    std::string text_;
    std::string email_;
};

std::optional<std::string> infoText(const Platform::AppPackage& package, std::string_view key) {
    const auto value = package.objectForInfoDictionaryKey(key);
    // A value of another type or an empty string counts as absent, so callers have a single case
    // to handle.
    if (!value || !value->is_string() || value->get<std::string>().empty())
        return std::nullopt;
    return value->get<std::string>();
}

// The schemes of CFBundleURLTypes, checked; nullopt with `error` set when one is not a scheme
// or the list is not made as Info.plist's rules say.
std::optional<std::vector<std::string>> readURLSchemes(const Platform::AppPackage& package,
                                                       std::string& error) {
    std::vector<std::string> schemes;
    const auto types = package.objectForInfoDictionaryKey("CFBundleURLTypes");
    // An app without this key is valid and gets an empty list; nullopt is kept for errors.
    if (!types)
        return schemes;
    const auto malformed = [&error] {
        error = "Info.plist: CFBundleURLTypes must be an array of dictionaries whose "
                "CFBundleURLSchemes is an array of strings";
        return std::nullopt;
    };
    if (!types->is_array())
        return malformed();
    for (const auto& type : *types) {
        if (!type.is_object())
            return malformed();
        const auto found = type.find("CFBundleURLSchemes");
        // An entry without schemes is skipped, whereas one whose schemes are of the wrong type
        // refuses the whole package.
        if (found == type.end())
            continue;
        if (!found->is_array())
            return malformed();
        for (const auto& scheme : *found) {
            if (!scheme.is_string())
                return malformed();
            const std::string text = scheme.get<std::string>();
            if (!isValidURLScheme(text)) {
                error = "Info.plist: the URL scheme \"" + text +
                        "\" is not valid: a scheme is a letter followed by letters, digits, "
                        "'+', '-' or '.'";
                return std::nullopt;
            }
            // Lower-casing comes before the search, so "MyApp" and "myapp" yield one entry, at the
            // place of the first.
            std::string lowered = Platform::lowercased(text);
            if (std::find(schemes.begin(), schemes.end(), lowered) == schemes.end())
                schemes.push_back(std::move(lowered));
        }
    }
    return schemes;
}

// The widest icon, checked to be a file of the package that the desktop can show.
std::optional<std::filesystem::path> chooseIcon(const Platform::AppPackage& package,
                                                const std::vector<ConfigDetails::Icon>& icons,
                                                std::string& error) {
    // Returns nullopt without touching `error`: having no icon is allowed, and the caller relies
    // on this difference.
    if (icons.empty())
        return std::nullopt;
    // max_element returns the first of equals, so among icons of the same width the one listed
    // first in config.xml wins. The list is not empty here, so the iterator can be dereferenced.
    const auto widest = std::max_element(icons.begin(), icons.end(),
                                         [](auto& a, auto& b) { return a.width < b.width; });
    const auto path = package.pathForResource(widest->source);
    std::error_code ignored;
    if (!path || !std::filesystem::is_regular_file(*path, ignored)) {
        error = "config.xml: the icon \"" + widest->source + "\" is not a file of the package";
        return std::nullopt;
    }
    // Only the extension is compared, in lower case, so "Icon.PNG" is accepted; the file's content
    // is not read.
    const std::string extension = Platform::lowercased(path->extension().string());
    if (extension != ".png" && extension != ".svg" && extension != ".xpm") {
        error = "config.xml: the icon \"" + widest->source + "\" must be a PNG, SVG or XPM file";
        return std::nullopt;
    }
    return path;
}

} // namespace

bool isValidURLScheme(std::string_view scheme) {
    // Explicit ASCII ranges keep the answer independent of the locale. "web+app" is a scheme;
    // "1app" is not, because of its first character.
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (scheme.empty() || !isLetter(scheme[0]))
        return false;
    return std::all_of(scheme.begin(), scheme.end(), [&](char c) {
        return isLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
}

std::optional<AppManifest> AppManifest::read(const std::filesystem::path& folder,
                                             std::string& error) {
    // Must start empty: the test after chooseIcon takes any text in it as a failure.
    error.clear();
    std::error_code ignored;
    if (!std::filesystem::is_directory(folder, ignored)) {
        error = "No app package at " + folder.string();
        return std::nullopt;
    }
    const Platform::AppPackage package(folder);
    const auto configFile = package.root() / "config.xml";
    if (!std::filesystem::is_regular_file(configFile, ignored)) {
        error = folder.string() + " has no config.xml: an app package holds config.xml, "
                                  "Info.plist and the folder www";
        return std::nullopt;
    }
    ConfigDetails config;
    if (Platform::XMLParser(config).parseFile(configFile.string()) !=
        Platform::XMLParseOutcome::Parsed) {
        error = config.parseError.value_or("config.xml cannot be read");
        return std::nullopt;
    }

    AppManifest manifest;
    manifest.package = package.root();
    const auto id = infoText(package, "CFBundleIdentifier");
    if (!id) {
        error = "Info.plist has no CFBundleIdentifier: the app needs an id of its own to be "
                "installed (for example org.example.app)";
        return std::nullopt;
    }
    if (!g_application_id_is_valid(id->c_str())) {
        error = "Info.plist: the CFBundleIdentifier \"" + *id +
                "\" is not an application id (two or more dot-separated names of letters, "
                "digits, '_' and '-', none starting with a digit)";
        return std::nullopt;
    }
    manifest.id = *id;
    // config.name has already been through oneLine, so a <name> of white space alone is empty here
    // and the display name is used instead.
    manifest.name = config.name.empty() ? oneLine(package.displayName()) : config.name;
    manifest.version = config.version;
    manifest.description = config.description;
    manifest.author = config.author;
    manifest.icon = chooseIcon(package, config.icons, error);
    // chooseIcon's nullopt is ambiguous, so the error text decides whether to stop.
    if (!error.empty())
        return std::nullopt;
    auto schemes = readURLSchemes(package, error);
    if (!schemes)
        return std::nullopt;
    manifest.urlSchemes = std::move(*schemes);
    return manifest;
}
