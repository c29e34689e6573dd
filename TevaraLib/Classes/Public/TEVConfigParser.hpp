#pragma once

#include "Platform/XMLParser.hpp"
#include "TEVPreferences.hpp"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// Reads config.xml into the host's four products: the plugin map, the preferences, the start
// page and the plugins to create at start. Element and attribute names are matched exactly;
// everything it does not know (including prefixed names such as "w:preference") is ignored.
class TEVConfigParser : public Platform::XMLParserDelegate {
public:
    // Lower-cased feature name -> native class name, as written.
    const std::unordered_map<std::string, std::string>& pluginsDict() const { return pluginsDict_; }
    // Shared, not copied: the host keeps this very dictionary for the life of the process.
    std::shared_ptr<TEVPreferences> settings() const { return settings_; }
    // The "src" of the last "content" element, as written.
    const std::optional<std::string>& startPage() const { return startPage_; }
    // Lower-cased feature names in file order; a feature may appear more than once.
    const std::vector<std::string>& startupPluginNames() const { return startupPluginNames_; }

    void didStartElement(const std::string& name,
                         const Platform::XMLAttributes& attributes) override;
    void didEndElement(const std::string& name) override;
    // Throws TEVStartupStop: the host cannot run on a configuration it cannot read.
    void parseErrorOccurred(long line, long column) override;

private:
    void readPreference(const Platform::XMLAttributes& attributes);
    void readParam(const std::string& feature, const Platform::XMLAttributes& attributes);

    std::optional<std::string> featureName_;
    std::unordered_map<std::string, std::string> pluginsDict_;
    std::shared_ptr<TEVPreferences> settings_ = std::make_shared<TEVPreferences>();
    std::optional<std::string> startPage_;
    std::vector<std::string> startupPluginNames_;
};
