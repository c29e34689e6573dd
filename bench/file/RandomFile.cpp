/*
 * Fills a file with random words block by block and folds each word into a running checksum on the
 * way, so the sum is known without reading the file back.
 */
#include "RandomFile.hpp"

#include <algorithm>
#include <bit>
#include <fstream>
#include <random>
#include <vector>

std::optional<std::uint32_t> writeRandomFile(const std::filesystem::path& path, std::size_t size) {
    if (size % 4 != 0)
        return std::nullopt;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (error || !file)
        return std::nullopt;

    std::mt19937 generator(std::random_device{}());
    std::vector<std::uint32_t> words(256 * 1024);
    std::uint32_t hash = 0x811c9dc5;
    for (std::size_t written = 0; written < size;) {
        // The last block may be short: 1.5 MiB takes 262144 words, then 131072.
        const std::size_t count = std::min(words.size(), (size - written) / 4);
        for (std::size_t i = 0; i < count; ++i) {
            words[i] = generator();
            hash = (hash ^ words[i]) * 0x01000193u;
        }
        // The page reads the words little-endian, as the file is written on this machine.
        static_assert(std::endian::native == std::endian::little);
        file.write(reinterpret_cast<const char*>(words.data()),
                   static_cast<std::streamsize>(count * 4));
        written += count * 4;
    }
    // Closing flushes the rest, and an earlier write error stays set, so one test afterwards
    // covers every block.
    file.close();
    if (!file)
        return std::nullopt;
    return hash;
}
