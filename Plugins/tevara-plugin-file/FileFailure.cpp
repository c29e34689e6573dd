/*
 * Sorts errno values into a few kinds of failure, then maps each kind to a file error code by the
 * operation that failed. The same kind can answer differently: OutOfSpace is QUOTA_EXCEEDED_ERR
 * for a copy but ABORT_ERR for a removal. A change to the errno table therefore reaches all three
 * mappings.
 */
#include "FileFailure.hpp"

#include <cerrno>

FileFailure fileFailureFromErrno(int error) {
    switch (error) {
    case ENOENT:
    // ENOTDIR means a parent in the path is not a folder, so nothing can exist below it.
    case ENOTDIR:
        return FileFailure::NoSuchFile;
    case EACCES:
    case EPERM:
    case EROFS:
        return FileFailure::NoPermission;
    case ENOSPC:
    case EDQUOT:
        return FileFailure::OutOfSpace;
    case EFBIG:
    case EOVERFLOW:
        return FileFailure::TooLarge;
    case EIO:
        return FileFailure::ReadFailed;
    case EISDIR:
        return FileFailure::NotAFile;
    default:
        return FileFailure::Other;
    }
}

TEVFileError copyErrorCode(FileFailure failure) {
    switch (failure) {
    case FileFailure::ReadFailed:
    case FileFailure::TooLarge:
        return NOT_READABLE_ERR;
    case FileFailure::OutOfSpace:
        return QUOTA_EXCEEDED_ERR;
    case FileFailure::NoPermission:
        return NO_MODIFICATION_ALLOWED_ERR;
    // A missing file lands here too: ENOENT from a copy answers INVALID_MODIFICATION_ERR, not
    // NOT_FOUND_ERR.
    default:
        return INVALID_MODIFICATION_ERR;
    }
}

TEVFileError removeErrorCode(FileFailure failure) {
    switch (failure) {
    case FileFailure::NoSuchFile:
        return NOT_FOUND_ERR;
    case FileFailure::NoPermission:
        return NO_MODIFICATION_ALLOWED_ERR;
    default:
        return ABORT_ERR;
    }
}

TEVFileError accessErrorCode(FileFailure failure, FileAccess access) {
    const bool reading = access == FileAccess::Reading;
    switch (failure) {
    case FileFailure::NoSuchFile:
        return NOT_FOUND_ERR;
    case FileFailure::NoPermission:
        return reading ? NOT_READABLE_ERR : NO_MODIFICATION_ALLOWED_ERR;
    case FileFailure::OutOfSpace:
    case FileFailure::TooLarge:
        return reading ? NOT_READABLE_ERR : QUOTA_EXCEEDED_ERR;
    case FileFailure::ReadFailed:
        // EIO, for example, gives NOT_READABLE_ERR when reading and INVALID_STATE_ERR when
        // writing.
        return reading ? NOT_READABLE_ERR : INVALID_STATE_ERR;
    case FileFailure::NotAFile:
        return TYPE_MISMATCH_ERR;
    case FileFailure::Other:
        break;
    }
    return INVALID_STATE_ERR;
}
