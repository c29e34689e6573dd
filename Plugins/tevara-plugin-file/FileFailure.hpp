#pragma once

#include "TEVFileError.hpp"

#include <string>
#include <system_error>

// What a failed system call meant, in the terms the file error codes are chosen by.
enum class FileFailure { NoSuchFile, NoPermission, OutOfSpace, TooLarge, ReadFailed, Other };

FileFailure fileFailureFromErrno(int error);
inline FileFailure fileFailureFrom(const std::error_code& error) {
    return fileFailureFromErrno(error.value());
}

// The code a failed copy or move answers.
TEVFileError copyErrorCode(FileFailure failure);
// The code a failed removal answers.
TEVFileError removeErrorCode(FileFailure failure);
