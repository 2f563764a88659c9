// zlib wrappers: checksums and whole-buffer compression with bounded output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace nv {

// CRC-32 with the zlib polynomial (initial value all ones, final complement).
uint32_t Crc32(std::span<const uint8_t> data, uint32_t crc = 0);
uint32_t Crc32(std::string_view text, uint32_t crc = 0);

// Adler-32. Pack entries are checked with start value 1; named-node keys use
// start value 0.
uint32_t Adler32(std::span<const uint8_t> data, uint32_t start);
uint32_t Adler32(std::string_view text, uint32_t start);

// zlib stream at the given level (1 for save records).
std::vector<uint8_t> Compress(std::span<const uint8_t> data, int level);

// Inflates a zlib stream that must produce exactly `expectedSize` bytes.
// nullopt when the stream is damaged, ends early, or would produce more
// (an inflate bomb never allocates beyond expectedSize).
std::optional<std::vector<uint8_t>> UncompressExact(std::span<const uint8_t> stream,
                                                    size_t expectedSize);

}  // namespace nv
