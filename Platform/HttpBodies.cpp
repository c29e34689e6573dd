/*
 * Supplies request bodies from memory, from files or as a multipart sequence of both, and collects
 * response bodies in memory up to a limit. A read gives the number of bytes copied, 0 at the end,
 * or nothing on failure. The multipart source queues its framing text and its contents as pieces
 * in sending order and reads through them one by one. Add every part before the first read,
 * because that read appends the closing line.
 */
#include "Platform/HttpBodies.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace Platform {

std::optional<std::size_t> BytesBodySource::read(std::span<std::uint8_t> buffer) {
    // offset_ never passes the end, so the subtraction cannot wrap; once all is read the count is
    // 0.
    const std::size_t count = std::min(buffer.size(), bytes_.size() - offset_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_), count, buffer.begin());
    offset_ += count;
    return count;
}

FileBodySource::FileBodySource(FileDescriptor file, std::uint64_t size)
    : file_(std::move(file)), size_(size) {}

std::optional<std::size_t> FileBodySource::read(std::span<std::uint8_t> buffer) {
    // Never past the size announced: a file that grows meanwhile must not overrun the
    // Content-Length already sent.
    const std::size_t wanted = std::min<std::uint64_t>(buffer.size(), size_ - offset_);
    if (wanted == 0)
        return 0;
    // pread takes the position as an argument, so the descriptor's own position plays no part. A
    // call interrupted by a signal is repeated.
    ssize_t count;
    do
        count = pread(file_.get(), buffer.data(), wanted, static_cast<off_t>(offset_));
    while (count < 0 && errno == EINTR);
    // A file that shrank while it was sent cannot fill the length announced.
    if (count <= 0)
        return std::nullopt;
    // A read may return less than wanted; the offset advances by what arrived, and the next call
    // continues there.
    offset_ += static_cast<std::uint64_t>(count);
    return static_cast<std::size_t>(count);
}

MultipartBodySource::MultipartBodySource(std::string boundary) : boundary_(std::move(boundary)) {}

// Replaces the characters that could end the quoted value or its header line, so a"b becomes
// a%22b. A percent sign passes through unchanged.
std::string MultipartBodySource::escapedName(std::string_view name) {
    std::string escaped;
    for (char c : name) {
        switch (c) {
        case '"':
            escaped += "%22";
            break;
        case '\r':
            escaped += "%0D";
            break;
        case '\n':
            escaped += "%0A";
            break;
        case '\0':
            escaped += "%00";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

void MultipartBodySource::addText(std::string text) {
    Bytes bytes(text.begin(), text.end());
    pieces_.push_back(std::make_unique<BytesBodySource>(std::move(bytes)));
}

// The value is copied, so the caller's span need only last for this call. The line break after it
// separates the content from the next boundary line.
void MultipartBodySource::addField(std::string_view name, std::span<const std::uint8_t> value) {
    addText("--" + boundary_ + "\r\nContent-Disposition: form-data; name=\"" + escapedName(name) +
            "\"\r\n\r\n");
    pieces_.push_back(std::make_unique<BytesBodySource>(Bytes(value.begin(), value.end())));
    addText("\r\n");
}

// The set of refused characters is given with its length, 3, because the zero character would
// otherwise end it early.
static std::string fileHead(const std::string& boundary, std::string_view name,
                            std::string_view fileName, std::string_view mimeType) {
    std::string head = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" +
                       MultipartBodySource::escapedName(name) + "\"; filename=\"" +
                       MultipartBodySource::escapedName(fileName) + "\"\r\n";
    // A type is one token; anything that could break the head is left out.
    if (!mimeType.empty() &&
        mimeType.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos)
        head += "Content-Type: " + std::string(mimeType) + "\r\n";
    // The empty line ends the part's head; the content follows directly.
    return head + "\r\n";
}

void MultipartBodySource::addFile(std::string_view name, std::string_view fileName,
                                  std::string_view mimeType, FileDescriptor file,
                                  std::uint64_t size) {
    addText(fileHead(boundary_, name, fileName, mimeType));
    // The piece takes over the descriptor and sends exactly the given size or fails, so the size
    // must match what the file holds.
    pieces_.push_back(std::make_unique<FileBodySource>(std::move(file), size));
    addText("\r\n");
}

void MultipartBodySource::addFileBytes(std::string_view name, std::string_view fileName,
                                       std::string_view mimeType, Bytes bytes) {
    addText(fileHead(boundary_, name, fileName, mimeType));
    pieces_.push_back(std::make_unique<BytesBodySource>(std::move(bytes)));
    addText("\r\n");
}

void MultipartBodySource::closeIfOpen() {
    if (closed_)
        return;
    // The flag keeps later reads, also those after a rewind, from adding a second closing line.
    closed_ = true;
    addText("--" + boundary_ + "--\r\n");
}

std::string MultipartBodySource::contentType() const {
    return "multipart/form-data; boundary=" + boundary_;
}

std::int64_t MultipartBodySource::size() const {
    // The closing line counts whether or not it has been added yet.
    std::int64_t total = closed_ ? 0 : static_cast<std::int64_t>(boundary_.size() + 6);
    for (const auto& piece : pieces_)
        total += piece->size();
    return total;
}

// Each call returns bytes from a single piece, so a short count does not mean the end. The buffer
// must not be empty, as a piece would then answer 0 and be passed over.
std::optional<std::size_t> MultipartBodySource::read(std::span<std::uint8_t> buffer) {
    closeIfOpen();
    while (current_ < pieces_.size()) {
        auto count = pieces_[current_]->read(buffer);
        // A failure is returned without moving on to the next piece.
        if (!count || *count > 0)
            return count;
        ++current_;
    }
    return 0;
}

// Stops at the first piece that cannot rewind and returns false. The closing line stays in the
// list and is sent again.
bool MultipartBodySource::rewind() {
    current_ = 0;
    return std::all_of(pieces_.begin(), pieces_.end(), [](auto& piece) { return piece->rewind(); });
}

std::string MemoryBodySink::tooLargeText(std::uint64_t limit) {
    return "The response body is larger than the limit of " + std::to_string(limit) + " bytes";
}

std::optional<HttpSinkFailure> MemoryBodySink::write(std::span<const std::uint8_t> bytes) {
    // Comparing with the room left avoids an overflow in adding the sizes. With a limit of 10 and
    // 8 bytes stored, 2 more fit, while 3 are refused and none of them is kept.
    if (bytes.size() > limit_ - bytes_->size())
        return HttpSinkFailure{HttpFailure::TooLarge, tooLargeText(limit_)};
    bytes_->insert(bytes_->end(), bytes.begin(), bytes.end());
    return std::nullopt;
}

} // namespace Platform
