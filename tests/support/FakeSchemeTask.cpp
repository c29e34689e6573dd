/*
 * Plays the request side of a scheme task from preset fields and reads the recorded response back
 * for a test. Until a response is recorded, the readers give no header and an empty body.
 */
#include "FakeSchemeTask.hpp"

#include "Platform/Text.hpp"

#include <fstream>
#include <glib.h>
#include <sstream>
#include <unistd.h>

std::shared_ptr<FakeSchemeTask> FakeSchemeTask::make(std::string url, std::string method) {
    // The constructor is protected, so std::make_shared could not reach it.
    return std::shared_ptr<FakeSchemeTask>(new FakeSchemeTask(std::move(url), std::move(method)));
}

std::optional<Platform::URL> FakeSchemeTask::requestURL() const {
    return Platform::URL::parse(url_);
}

std::optional<std::string> FakeSchemeTask::requestHeader(std::string_view name) const {
    // Only the name asked for is lowered, so a key stored with capitals would never match.
    const auto found = requestHeaders.find(Platform::lowercased(name));
    return found == requestHeaders.end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::string> FakeSchemeTask::responseHeader(std::string_view name) const {
    if (!response)
        return std::nullopt;
    // Headers are scanned in their stored order, and the first match wins when a name is repeated.
    for (const auto& [headerName, value] : response->headers) {
        if (g_ascii_strcasecmp(headerName.c_str(), std::string(name).c_str()) == 0)
            return value;
    }
    return std::nullopt;
}

std::string FakeSchemeTask::bodyText() const {
    if (!response)
        return {};
    if (const auto* bytes = std::get_if<Platform::Bytes>(&response->body))
        return std::string(bytes->begin(), bytes->end());
    const auto& body = std::get<Platform::FileBody>(response->body);
    if (body.descriptor && body.descriptor->isOpen()) {
        // Read where the answer would be read from, without moving its offset.
        std::string text(body.length, '\0');
        const ssize_t read = pread(body.descriptor->get(), text.data(), text.size(),
                                 static_cast<off_t>(body.offset));
        // Keeps only what was read: a length of 100 at offset 50 of an 80-byte file gives 30
        // characters, and a failed read gives none.
        text.resize(read > 0 ? static_cast<size_t>(read) : 0);
        return text;
    }
    // Without an open descriptor the file is opened by its path; one that cannot be opened gives
    // an empty text.
    std::ifstream file(body.path, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(body.offset));
    std::string text(body.length, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    return text;
}
