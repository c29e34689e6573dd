/*
 * Routes an HTTP response body by its status: begin() opens a StagedFile for a 2xx answer, and
 * from then on the presence of file_ decides what write() and finish() do. With a file, bytes go
 * to its descriptor and finish() renames it into place; without one they collect in the shared
 * Outcome. begin() has to run first, since without it even a successful body would go to memory.
 */
#include "StagedFileSink.hpp"

#include "Platform/HttpBodies.hpp"

#include <cerrno>
#include <cstring>
#include <glib.h>
#include <unistd.h>

using Platform::HttpFailure;
using Platform::HttpSinkFailure;

StagedFileSink::StagedFileSink(std::string target, std::uint64_t memoryLimit,
                               std::shared_ptr<Outcome> outcome)
    : target_(std::move(target)), memoryLimit_(memoryLimit), outcome_(std::move(outcome)) {}

std::optional<HttpSinkFailure> StagedFileSink::begin(const Platform::HttpResponseHead& head) {
    if (head.status < 200 || head.status > 299)
        return std::nullopt;
    // For /a/b/c.zip this is /a/b; a target directly under / leaves it empty and needs no folder.
    const std::string folder = target_.substr(0, target_.rfind('/'));
    if (!folder.empty() && g_mkdir_with_parents(folder.c_str(), 0755) != 0)
        return HttpSinkFailure{HttpFailure::Local,
                               std::string("Could not create path to save downloaded file: ") +
                                   std::strerror(errno)};
    file_ = std::make_unique<StagedFile>(target_);
    if (!*file_) {
        file_.reset();
        return HttpSinkFailure{HttpFailure::Local, "Could not create target file"};
    }
    return std::nullopt;
}

std::optional<HttpSinkFailure> StagedFileSink::write(std::span<const std::uint8_t> bytes) {
    if (!file_) {
        // The body is kept within the limit, so the unsigned subtraction does not wrap: with a
        // limit of 100 and 90 bytes held, 10 more fit and 11 are refused.
        if (bytes.size() > memoryLimit_ - outcome_->body.size())
            return HttpSinkFailure{HttpFailure::TooLarge,
                                   Platform::MemoryBodySink::tooLargeText(memoryLimit_)};
        outcome_->body.insert(outcome_->body.end(), bytes.begin(), bytes.end());
        return std::nullopt;
    }
    // One call may take fewer bytes than offered, so the span shrinks by what was taken until
    // nothing is left.
    while (!bytes.empty()) {
        const ssize_t written = ::write(file_->descriptor(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        // A result of 0 sets no errno, so it is reported as a full disk.
        if (written <= 0)
            return HttpSinkFailure{HttpFailure::Local,
                                   std::string("Could not write the target file: ") +
                                       std::strerror(written < 0 ? errno : ENOSPC)};
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return std::nullopt;
}

std::optional<HttpSinkFailure> StagedFileSink::finish() {
    if (!file_)
        return std::nullopt;
    // A download can be fetched again, so it is not made to wait for the disk: the rename alone
    // keeps a partial file from ever standing under the target's name, also when the app dies.
    if (const int error = file_->moveIntoPlace(StagedFile::Sync::None))
        return HttpSinkFailure{HttpFailure::Local,
                               std::string("Could not write the target file: ") +
                                   std::strerror(error)};
    // Set only after the rename succeeded; after a failure the StagedFile still removes its file
    // when destroyed.
    outcome_->wroteFile = true;
    return std::nullopt;
}
