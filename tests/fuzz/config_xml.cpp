// config.xml as the host reads it: the configuration parser over the expat reader, and the
// allow lists its navigation and intent rules make.
//
// Properties: a document is either read whole or ends in the start-up stop, never anything
// else; the products follow the document's events as documented (the last preference of a
// name wins under its lower-cased name and a preference without a value withdraws it, the
// start page is the src of the last content element, the plugin map and start-up plugins are
// keyed by lower-cased feature names); the rules' entries build allow lists that answer.

#include "FuzzSupport.hpp"
#include "Platform/Text.hpp"
#include "Platform/URL.hpp"
#include "Platform/XMLParser.hpp"
#include "TEVConfigParser.hpp"
#include "TEVAllowList.hpp"
#include "TEVStartupStop.hpp"

#include <map>

using Platform::XMLAttributes;

namespace {

// Every element as expat reports it, for an account of what the parser should have made.
struct Recorder : Platform::XMLParserDelegate {
    std::vector<std::pair<std::string, XMLAttributes>> elements;
    bool broken = false;
    void didStartElement(const std::string& name, const XMLAttributes& attributes) override {
        elements.emplace_back(name, attributes);
    }
    void parseErrorOccurred(long, long) override { broken = true; }
};

const std::string* attribute(const XMLAttributes& attributes, const char* name) {
    const auto found = attributes.find(name);
    return found == attributes.end() ? nullptr : &found->second;
}

bool isLowercased(const std::string& text) {
    return Platform::lowercased(text) == text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSupport::prepare();
    const std::string_view document(reinterpret_cast<const char*>(data), size);

    Recorder recorder;
    Platform::XMLParser(recorder).parseText(document);

    TEVConfigParser config;
    bool stopped = false;
    try {
        const auto outcome = Platform::XMLParser(config).parseText(document);
        FuzzSupport::check(outcome == Platform::XMLParseOutcome::Parsed,
                           "a parse ended without the start-up stop", document);
    } catch (const TEVStartupStop&) {
        stopped = true;
    }
    FuzzSupport::check(stopped == recorder.broken, "the stop does not match the document's errors",
                       document);
    if (stopped)
        return 0;

    std::map<std::string, std::optional<std::string>> preferences;
    std::optional<std::string> startPage;
    std::vector<std::string> rules;
    for (const auto& [name, attributes] : recorder.elements) {
        if (name == "allow-navigation" || name == "allow-intent") {
            if (const auto* href = attribute(attributes, "href"))
                rules.push_back(*href);
        } else if (name == "preference") {
            if (const auto* key = attribute(attributes, "name")) {
                const auto* value = attribute(attributes, "value");
                preferences[Platform::lowercased(*key)] =
                    value ? std::optional(*value) : std::nullopt;
            }
        } else if (name == "content") {
            const auto* source = attribute(attributes, "src");
            startPage = source ? std::optional(*source) : std::nullopt;
        }
    }
    const auto& settings = *config.settings();
    std::size_t present = 0;
    for (const auto& [key, value] : preferences) {
        present += value.has_value();
        FuzzSupport::check(settings.tevaraStringSettingForKey(key) == value,
                           "a preference does not hold the last value given: " + key, document);
    }
    FuzzSupport::check(settings.size() == present, "preferences that the document never set",
                       document);
    FuzzSupport::check(config.startPage() == startPage, "the start page is not the last src",
                       document);
    for (const auto& [feature, className] : config.pluginsDict())
        FuzzSupport::check(isLowercased(feature), "a plugin is keyed by a name not lower-cased",
                           feature);
    for (const auto& feature : config.startupPluginNames())
        FuzzSupport::check(isLowercased(feature), "a start-up plugin name is not lower-cased",
                           feature);

    static const auto probe = Platform::URL::parse("https://example.org/index.html?q=1#top");
    TEVAllowList(rules).URLIsAllowed(*probe, false);
    return 0;
}
