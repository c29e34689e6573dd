#pragma once

#include "Platform/HttpRequest.hpp"
#include "StagedFile.hpp"

#include <memory>
#include <string>

// A response body for a file: a successful (2xx) body is written under a staged name beside the
// target and renamed over it once complete, so no partial file ever stands under the target's
// name, not even when the process dies mid-transfer; any other body is kept in memory, up to a
// bound, for the error the caller reports. Runs on the HTTP engine's thread.
class StagedFileSink : public Platform::HttpBodySink {
public:
    // What the caller reads once the transfer has completed.
    struct Outcome {
        bool wroteFile = false;
        Platform::Bytes body;
    };

    StagedFileSink(std::string target, std::uint64_t memoryLimit, std::shared_ptr<Outcome> outcome);

    std::optional<Platform::HttpSinkFailure> begin(const Platform::HttpResponseHead&) override;
    std::optional<Platform::HttpSinkFailure> write(std::span<const std::uint8_t>) override;
    std::optional<Platform::HttpSinkFailure> finish() override;

private:
    std::string target_;
    std::uint64_t memoryLimit_;
    std::shared_ptr<Outcome> outcome_;
    std::unique_ptr<StagedFile> file_;
};
