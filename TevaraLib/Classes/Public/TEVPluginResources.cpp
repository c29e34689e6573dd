#include "Platform/AppPackage.hpp"
#include "TEVPlugin.hpp"

#include <glib.h>

namespace {

// The user's languages as folder names, most preferred first ("de_CH", "de"), then "Base".
std::vector<std::string> localizationFolders() {
    std::vector<std::string> folders;
    for (const gchar* const* name = g_get_language_names(); *name; ++name) {
        const std::string_view language = *name;
        if (language != "C" && language.find('.') == std::string_view::npos &&
            language.find('@') == std::string_view::npos)
            folders.emplace_back(language);
    }
    folders.emplace_back("Base");
    return folders;
}

} // namespace

std::string TEVPlugin::pluginLocalizedString(std::string_view key) const {
    const auto package = Platform::AppPackage::main();
    const std::string bundle = className() + ".bundle";
    for (const auto& language : localizationFolders()) {
        const auto table =
            package->pathForResource("Localizable", "strings", bundle + "/" + language + ".lproj");
        if (!table)
            continue;
        const auto strings = Platform::AppPackage::readPropertyListDictionary(*table);
        const auto found = strings.find(key);
        if (found != strings.end() && found->is_string())
            return found->get<std::string>();
    }
    return std::string(key);
}

std::optional<std::filesystem::path> TEVPlugin::pluginImageResource(std::string_view name) const {
    const auto package = Platform::AppPackage::main();
    const std::string bundle = className() + ".bundle";
    if (auto exact = package->pathForResource(name, "", bundle))
        return exact;
    return package->pathForResource(name, "png", bundle);
}
