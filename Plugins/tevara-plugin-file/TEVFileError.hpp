#pragma once

#include <cstdint>

// The numeric file error codes the page receives as the message of a failed file operation.
enum TEVFileError : std::int32_t {
    TEVFileNoError = 0,
    NOT_FOUND_ERR = 1,
    SECURITY_ERR = 2,
    ABORT_ERR = 3,
    NOT_READABLE_ERR = 4,
    ENCODING_ERR = 5,
    NO_MODIFICATION_ALLOWED_ERR = 6,
    // A file that could not be opened, read, written or truncated for a reason none of the
    // other codes names.
    INVALID_STATE_ERR = 7,
    INVALID_MODIFICATION_ERR = 9,
    QUOTA_EXCEEDED_ERR = 10,
    TYPE_MISMATCH_ERR = 11,
    PATH_EXISTS_ERR = 12
};
