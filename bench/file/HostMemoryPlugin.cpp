/*
 * Answers two page calls with figures the kernel keeps about this process under /proc/self. Both
 * calls end in answerStatusField, which sends a found field as an OK result and a missing one as
 * an error. The page has to call resetPeak before the work it measures, or the peak still covers
 * whatever ran earlier.
 */
#include "HostMemoryPlugin.hpp"

#include "TEVCommandDelegate.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginResult.hpp"

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

// A "<field>: <n> kB" line of /proc/self/status, in bytes.
std::optional<std::uint64_t> statusField(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon belongs to the match, so a field whose name merely begins with the wanted one
        // is passed over.
        if (!line.starts_with(field + ":"))
            continue;
        std::istringstream value(line.substr(field.size() + 1));
        std::uint64_t kilobytes = 0;
        std::string unit;
        // "VmRSS: 2048 kB" gives 2097152; an unreadable number or another unit gives nothing.
        if (value >> kilobytes >> unit && unit == "kB")
            return kilobytes * 1024;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

HostMemoryPlugin::HostMemoryPlugin(TEVWebViewEngineProtocol* engine) : TEVPlugin(engine) {
    registerAction("resetPeak", &HostMemoryPlugin::resetPeak);
    registerAction("peak", &HostMemoryPlugin::peak);
}

void HostMemoryPlugin::resetPeak(const TEVInvokedUrlCommand& command) {
    // "5" resets the peak resident size to the current one (Linux 4.0 and later).
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    // The text may sit in the stream's buffer until close, so a refused write can show only after
    // it.
    clearRefs.close();
    if (!clearRefs) {
        commandDelegate()->sendPluginResult(
            TEVPluginResult::messageAsString(TEVCommandStatus_ERROR,
                                             "could not write /proc/self/clear_refs"),
            command.callbackId());
        return;
    }
    answerStatusField(command, "VmRSS");
}

void HostMemoryPlugin::peak(const TEVInvokedUrlCommand& command) {
    answerStatusField(command, "VmHWM");
}

void HostMemoryPlugin::answerStatusField(const TEVInvokedUrlCommand& command, const char* field) {
    const auto bytes = statusField(field);
    commandDelegate()->sendPluginResult(
        bytes ? TEVPluginResult::messageAsNSUInteger(TEVCommandStatus_OK, *bytes)
              : TEVPluginResult::messageAsString(
                    TEVCommandStatus_ERROR, std::string("no ") + field + " in /proc/self/status"),
        command.callbackId());
}
