#pragma once

// The end-to-end tests' network. TEVARA_E2E_NETWORK="<flags>[:<radio technology>]" (flags in
// decimal or 0x hexadecimal, e.g. "0x40002:LTE") puts a settable source in place of the
// system's before any plugin reads it; the page's "E2ENetwork" "change" [flags, technology]
// then changes that source the way the system's one changes: new state, then postChange().
// Header only: the e2e app is one translation unit plus the echo plugin.

#include "FakeNetworkStatusSource.hpp"
#include "Platform/NetworkStatus.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPlugin.hpp"
#include "TEVPluginResult.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct E2ENetworkState {
    Platform::ReachabilityFlags flags = 0;
    std::string technology;

    // "<flags>[:<technology>]"; nullopt when the flags are not a number that fits.
    static std::optional<E2ENetworkState> parse(std::string_view text) {
        const auto colon = text.find(':');
        std::string_view number = text.substr(0, colon);
        int base = 10;
        if (number.starts_with("0x") || number.starts_with("0X")) {
            number.remove_prefix(2);
            base = 16;
        }
        E2ENetworkState state;
        const auto [end, error] =
            std::from_chars(number.data(), number.data() + number.size(), state.flags, base);
        if (number.empty() || error != std::errc() || end != number.data() + number.size())
            return std::nullopt;
        if (colon != std::string_view::npos)
            state.technology = std::string(text.substr(colon + 1));
        return state;
    }

    // Makes a settable source in this state the process's current one.
    void install() const {
        auto source = std::make_shared<FakeNetworkStatusSource>();
        source->currentFlags = flags;
        source->technology = technology;
        Platform::NetworkStatusSource::setCurrent(std::move(source));
    }
};

class E2ENetworkPlugin : public TEVPlugin {
public:
    explicit E2ENetworkPlugin(TEVWebViewEngineProtocol* engine) : TEVPlugin(engine) {
        registerAction("change", &E2ENetworkPlugin::change);
    }

    // Argument 0: the new flag word; argument 1 (optional): the radio technology. Answers OK
    // once the change has been announced, an error when there is no settable source or the
    // flags are no 32-bit flag word.
    void change(const TEVInvokedUrlCommand& command) {
        const auto source = std::dynamic_pointer_cast<FakeNetworkStatusSource>(
            Platform::NetworkStatusSource::current());
        // Page numbers may arrive as floating point; any whole number that fits will do.
        const Platform::JsonValue flags = command.argumentAtIndex(0);
        const double value = flags.is_number() ? flags.get<double>() : -1;
        std::string error;
        if (!source)
            error = "the network source is the system's; set TEVARA_E2E_NETWORK";
        else if (value < 0 || value != std::floor(value) ||
                 value > std::numeric_limits<Platform::ReachabilityFlags>::max())
            error = "flags must be a whole number from 0 to 0xFFFFFFFF, not " + flags.dump();
        else
            source->change(
                static_cast<Platform::ReachabilityFlags>(value),
                command.argumentAtIndex(1, "", TEVArgumentKind::String).get<std::string>());
        commandDelegate()->sendPluginResult(
            error.empty() ? TEVPluginResult::messageAsString(TEVCommandStatus_OK, "changed")
                          : TEVPluginResult::messageAsString(TEVCommandStatus_ERROR, error),
            command.callbackId());
    }
};
