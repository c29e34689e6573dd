#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

// Writes `size` random bytes (a multiple of 4) to `path`, making its folders; answers the
// checksum the bench page computes over what it reads (FNV-1a over little-endian 32-bit words),
// or nothing when the file could not be written.
std::optional<std::uint32_t> writeRandomFile(const std::filesystem::path& path, std::size_t size);
