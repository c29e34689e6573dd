#pragma once

#include "TEVFileError.hpp"

#include <string>
#include <system_error>

// What a failed system call meant, in the terms the file error codes are chosen by.
enum class FileFailure {
    NoSuchFile,
    NoPermission,
    OutOfSpace,
    TooLarge,
    ReadFailed,
    NotAFile,
    Other
};
// What the page asked for when a file could not be opened, read, written or truncated.
enum class FileAccess { Reading, Writing };

FileFailure fileFailureFromErrno(int error);
inline FileFailure fileFailureFrom(const std::error_code& error) {
    return fileFailureFromErrno(error.value());
}

// The code a failed copy or move answers.
TEVFileError copyErrorCode(FileFailure failure);
// The code a failed removal answers.
TEVFileError removeErrorCode(FileFailure failure);
// The code a failed open, read, write or truncation answers: missing is NOT_FOUND_ERR; no
// permission or a read-only volume is NO_MODIFICATION_ALLOWED_ERR for writing and
// NOT_READABLE_ERR for reading; no space or over the file-size limit is QUOTA_EXCEEDED_ERR; a
// folder where a file was meant is TYPE_MISMATCH_ERR; anything else INVALID_STATE_ERR.
TEVFileError accessErrorCode(FileFailure failure, FileAccess access);
inline TEVFileError accessErrorCodeFromErrno(int error, FileAccess access) {
    return accessErrorCode(fileFailureFromErrno(error), access);
}
