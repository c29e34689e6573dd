/*
 * Finds a plugin's translations and images in the folder named after className(), so setClassName
 * also changes the folder.
 */
#include "Platform/AppPackage.hpp"
#include "Platform/Localization.hpp"
#include "TEVPlugin.hpp"

std::string TEVPlugin::pluginLocalizedString(std::string_view key) const {
    return Platform::localizedString(*Platform::AppPackage::main(), key, className() + ".bundle");
}

std::optional<std::filesystem::path> TEVPlugin::pluginImageResource(std::string_view name) const {
    const auto package = Platform::AppPackage::main();
    const std::string bundle = className() + ".bundle";
    // The name is tried as given first; failing that, "icon" is looked up as a png.
    if (auto exact = package->pathForResource(name, "", bundle))
        return exact;
    return package->pathForResource(name, "png", bundle);
}
