#pragma once

#include <utility>

namespace Platform {

// An open file descriptor with one owner, closed when the owner goes. Move-only. Safe to use
// from any thread, one thread at a time.
class FileDescriptor {
public:
    FileDescriptor() = default;
    // Takes ownership; a negative value owns nothing.
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            descriptor_ = other.release();
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return descriptor_; }
    bool isOpen() const { return descriptor_ >= 0; }
    explicit operator bool() const { return isOpen(); }
    // Hands the descriptor over to the caller, who closes it.
    int release() { return std::exchange(descriptor_, -1); }
    void reset();

private:
    int descriptor_ = -1;
};

} // namespace Platform
