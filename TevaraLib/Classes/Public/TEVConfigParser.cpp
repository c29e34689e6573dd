/*
 * Turns the parser's element callbacks into settings, a feature-to-class map, a list of features
 * to load at startup and the start page. Params depend on the feature opened before them, whose
 * name is held from its start tag to its end tag. Malformed XML ends the run with a
 * TEVStartupStop.
 */
#include "TEVConfigParser.hpp"

#include "Platform/Log.hpp"
#include "Platform/Text.hpp"
#include "TEVStartupStop.hpp"

namespace {

// The pointer refers into the given attributes, so it is good only as long as they live.
const std::string* attribute(const Platform::XMLAttributes& attributes, const char* name) {
    const auto found = attributes.find(name);
    return found == attributes.end() ? nullptr : &found->second;
}

std::optional<std::string> lowercasedAttribute(const Platform::XMLAttributes& attributes,
                                               const char* name) {
    const std::string* value = attribute(attributes, name);
    if (!value)
        return std::nullopt;
    return Platform::lowercased(*value);
}

} // namespace

void TEVConfigParser::didStartElement(const std::string& name,
                                      const Platform::XMLAttributes& attributes) {
    if (name == "preference") {
        readPreference(attributes);
    } else if (name == "feature") {
        // Lowercased because it becomes the map key; a feature without a name leaves this empty,
        // and its params are then skipped.
        featureName_ = lowercasedAttribute(attributes, "name");
    } else if (name == "param") {
        if (featureName_)
            readParam(*featureName_, attributes);
    } else if (name == "content") {
        const std::string* source = attribute(attributes, "src");
        startPage_ = source ? std::optional(*source) : std::nullopt;
    }
}

void TEVConfigParser::readPreference(const Platform::XMLAttributes& attributes) {
    // A preference without a name has no key to live under; it is skipped.
    const std::string* name = attribute(attributes, "name");
    if (!name)
        return;
    if (const std::string* value = attribute(attributes, "value"))
        settings_->setTevaraSetting(*value, *name);
    else
        settings_->removeTevaraSetting(*name);
}

// The feature key is lowercase but the class name keeps its case: feature "Device" with an
// ios-package value of "TEVDevice" is stored as "device" to "TEVDevice".
void TEVConfigParser::readParam(const std::string& feature,
                                const Platform::XMLAttributes& attributes) {
    const auto paramName = lowercasedAttribute(attributes, "name");
    const std::string* paramValue = attribute(attributes, "value");
    if (paramName == "ios-package") {
        // Like a preference, a class name that is missing withdraws an earlier one.
        if (paramValue)
            pluginsDict_.insert_or_assign(feature, *paramValue);
        else
            pluginsDict_.erase(feature);
    }
    // The param's value must be exactly "true", while the onload attribute below matches in any
    // case. A param carrying both forms still adds its feature once.
    const bool onloadParam = paramName == "onload" && paramValue && *paramValue == "true";
    const bool onloadAttribute = lowercasedAttribute(attributes, "onload") == "true";
    if (onloadParam || onloadAttribute)
        startupPluginNames_.push_back(feature);
}

void TEVConfigParser::didEndElement(const std::string& name) {
    if (name == "feature")
        featureName_.reset();
}

void TEVConfigParser::parseErrorOccurred(long line, long column) {
    throw TEVStartupStop(Platform::format("config.xml parse error line %ld col %ld", line, column));
}
