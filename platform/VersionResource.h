#pragma once

// Version resources read from an executable's own bytes: a 16-bit NE file's block as it is, a
// 32- or 64-bit PE file's block converted to the 16-bit layout. Bounds-checked throughout: a
// malformed file gives an empty block, never a crash, a hang or a huge allocation.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace corvane {

// The version block in the 16-bit layout, empty when the file has none (or it is malformed).
std::vector<std::uint8_t> ExtractVersionBlock16(std::span<const std::uint8_t> fileBytes);
// Same, reading the file at hostPath (only the bytes the lookup needs).
std::vector<std::uint8_t> ReadVersionBlock16(const std::string& hostPath);
// Same, from a regular file already open for reading that is size bytes long.
std::vector<std::uint8_t> ReadVersionBlock16(int fd, std::uint64_t size);

}  // namespace corvane
