/*
 * Looks a key up in the string tables of the user's languages in turn and falls back to the key
 * itself.
 */
#include "Localization.hpp"

#include <glib.h>
#include <vector>

namespace Platform {

namespace {

// The user's languages as folder names, most preferred first ("de_CH", "de"), then "Base".
std::vector<std::string> localizationFolders() {
    std::vector<std::string> folders;
    for (const gchar* const* name = g_get_language_names(); *name; ++name) {
        const std::string_view language = *name;
        // GLib also lists variants with an encoding or modifier, such as "de_CH.UTF-8" beside
        // "de_CH"; only the plain names are kept, and "C" gives way to "Base".
        if (language != "C" && language.find('.') == std::string_view::npos &&
            language.find('@') == std::string_view::npos)
            folders.emplace_back(language);
    }
    folders.emplace_back("Base");
    return folders;
}

} // namespace

std::string localizedString(const AppPackage& package, std::string_view key,
                            std::string_view directory) {
    const std::string prefix = directory.empty() ? "" : std::string(directory) + "/";
    for (const auto& language : localizationFolders()) {
        const auto table =
            package.pathForResource("Localizable", "strings", prefix + language + ".lproj");
        if (!table)
            continue;
        const auto strings = AppPackage::readPropertyListDictionary(*table);
        const auto found = strings.find(key);
        // A table without the key, or with a value that is not a string, does not end the search:
        // the next language is tried.
        if (found != strings.end() && found->is_string())
            return found->get<std::string>();
    }
    return std::string(key);
}

} // namespace Platform
