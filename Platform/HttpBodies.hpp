#pragma once

#include "Platform/HttpRequest.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

// The usual body sources and sinks. Each is used by one transfer on the engine's thread.
namespace Platform {

// Bytes held in memory.
class BytesBodySource : public HttpBodySource {
public:
    explicit BytesBodySource(Bytes bytes) : bytes_(std::move(bytes)) {}
    std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    std::optional<std::size_t> read(std::span<std::uint8_t> buffer) override;
    bool rewind() override {
        offset_ = 0;
        return true;
    }

private:
    Bytes bytes_;
    std::size_t offset_ = 0;
};

// An open file, read from its start as the body goes out, never held whole.
class FileBodySource : public HttpBodySource {
public:
    FileBodySource(FileDescriptor file, std::uint64_t size);
    std::int64_t size() const override { return static_cast<std::int64_t>(size_); }
    std::optional<std::size_t> read(std::span<std::uint8_t> buffer) override;
    bool rewind() override {
        offset_ = 0;
        return true;
    }

private:
    FileDescriptor file_;
    std::uint64_t size_;
    std::uint64_t offset_ = 0;
};

// A multipart/form-data body streamed part by part: the text around each part is made up
// front, a file part's bytes are read as they go out.
class MultipartBodySource : public HttpBodySource {
public:
    explicit MultipartBodySource(std::string boundary);

    void addField(std::string_view name, std::span<const std::uint8_t> value);
    // The file's bytes follow the part's head as they are read; `size` is its length.
    void addFile(std::string_view name, std::string_view fileName, std::string_view mimeType,
                 FileDescriptor file, std::uint64_t size);
    void addFileBytes(std::string_view name, std::string_view fileName, std::string_view mimeType,
                      Bytes bytes);

    const std::string& boundary() const { return boundary_; }
    std::string contentType() const;

    std::int64_t size() const override;
    std::optional<std::size_t> read(std::span<std::uint8_t> buffer) override;
    bool rewind() override;

    // A field or file name as a quoted-string of the form's part head: quotes, CR and LF become
    // their percent escapes (as browsers write them), so no name can end the header or add one.
    static std::string escapedName(std::string_view name);

private:
    void addText(std::string text);
    void closeIfOpen();
    std::vector<std::unique_ptr<HttpBodySource>> pieces_;
    std::string boundary_;
    std::size_t current_ = 0;
    bool closed_ = false;
};

// Collects the body in memory up to a bound; past it the transfer fails as too large. The
// bytes are shared, so the caller reads them once the engine has let go of the sink.
class MemoryBodySink : public HttpBodySink {
public:
    explicit MemoryBodySink(std::uint64_t limit,
                            std::shared_ptr<Bytes> bytes = std::make_shared<Bytes>())
        : bytes_(std::move(bytes)), limit_(limit) {}
    std::optional<HttpSinkFailure> write(std::span<const std::uint8_t> bytes) override;
    const std::shared_ptr<Bytes>& bytes() const { return bytes_; }

    // The text a body over the bound fails with.
    static std::string tooLargeText(std::uint64_t limit);

private:
    std::shared_ptr<Bytes> bytes_;
    std::uint64_t limit_;
};

} // namespace Platform
