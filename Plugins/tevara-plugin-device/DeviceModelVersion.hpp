#pragma once

#include <optional>
#include <string>
#include <string_view>

// What the running system says about the machine it runs on.
namespace DeviceModelVersion {

// The machine's hardware identifier (the uname machine, e.g. "x86_64").
std::string modelVersion();
// The operating system's version: os-release VERSION_ID, else the kernel release.
std::string systemVersion();
// VERSION_ID from os-release text, without its quotes; nullopt when absent or empty.
std::optional<std::string> osReleaseVersionId(std::string_view osRelease);

} // namespace DeviceModelVersion
