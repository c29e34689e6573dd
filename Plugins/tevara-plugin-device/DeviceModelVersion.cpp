/*
 * Reads the machine and system version from uname and the os-release files. systemVersion tries
 * the files first and uses the kernel only when neither yields a version. Nothing is cached or
 * shared, so each call asks the system again, and failures end as empty text rather than an error.
 */
#include "DeviceModelVersion.hpp"

#include <fstream>
#include <sstream>
#include <sys/utsname.h>

namespace DeviceModelVersion {

namespace {

std::optional<utsname> systemName() {
    utsname name{};
    if (uname(&name) != 0)
        return std::nullopt;
    return name;
}

// An empty file gives empty text, while one that can't be opened gives nullopt.
std::optional<std::string> readFile(const char* path) {
    std::ifstream stream(path);
    if (!stream)
        return std::nullopt;
    std::stringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

} // namespace

std::string modelVersion() {
    const auto name = systemName();
    return name ? name->machine : "";
}

std::string systemVersion() {
    // The second path is tried not only when the first can't be read, but also when it has no
    // usable VERSION_ID.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        if (const auto contents = readFile(path))
            if (auto version = osReleaseVersionId(*contents))
                return *version;
    }
    const auto name = systemName();
    return name ? name->release : "";
}

std::optional<std::string> osReleaseVersionId(std::string_view osRelease) {
    constexpr std::string_view key = "VERSION_ID=";
    while (!osRelease.empty()) {
        const auto end = osRelease.find('\n');
        std::string_view line = osRelease.substr(0, end);
        // The rest of the text is set before the line is examined, so skipping a line still moves
        // on. A last line without a newline leaves nothing, which ends the loop.
        osRelease = end == std::string_view::npos ? std::string_view() : osRelease.substr(end + 1);
        if (!line.starts_with(key))
            continue;
        std::string_view value = line.substr(key.size());
        // The carriage return must go before the quotes are compared, or it would hide the closing
        // one.
        if (!value.empty() && value.back() == '\r')
            value.remove_suffix(1);
        // The length check keeps a lone quote from counting as both the opening and the closing
        // one. For example, "12" in double quotes has four characters, and the middle two are
        // kept.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // The first VERSION_ID line settles the answer, even when its value is empty.
        return value.empty() ? std::nullopt : std::optional<std::string>(value);
    }
    return std::nullopt;
}

} // namespace DeviceModelVersion
