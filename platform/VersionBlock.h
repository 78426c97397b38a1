#pragma once

// The parts of a version resource both readers share: its little-endian fields, its limits, and
// the block itself brought to the 16-bit layout (VersionBlock.cpp). Only VersionResource.cpp and
// VersionBlock.cpp include this.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace corvane::versionblock {

// wLength is 16-bit: no version block, in either layout, is longer than this.
inline constexpr std::uint64_t kMaxBlock = 0xFFFF;
inline constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
inline constexpr std::uint32_t kFixedInfoSize = 52;
inline constexpr std::string_view kVersionKey = "VS_VERSION_INFO";
inline constexpr std::uint64_t kHeaderSize16 = 72;  // header + key + fixed info of the 16-bit block
inline constexpr std::uint64_t kHeaderSize32 = 92;  // the same in the 32-bit block (UTF-16 key)

inline constexpr std::uint16_t kNeVersionType = 0x8010;
inline constexpr std::uint16_t kNeVersionId = 0x8001;
inline constexpr std::uint32_t kPeVersionType = 16;
inline constexpr std::uint32_t kPeVersionName = 1;
inline constexpr std::uint16_t kPe32Magic = 0x10b;
inline constexpr std::uint16_t kPe32PlusMagic = 0x20b;
inline constexpr std::uint32_t kPeResourceDirectory = 2;
inline constexpr std::uint32_t kPeSubdirectoryBit = 0x80000000u;
// Real blocks nest four deep (root, StringFileInfo, StringTable, String); deeper ones are dropped.
inline constexpr int kMaxConvertDepth = 8;

inline std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void PutU16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value) {
    out[at] = static_cast<std::uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline std::size_t AlignUp4(std::size_t value) {
    return (value + 3) & ~static_cast<std::size_t>(3);
}

// A block as found in a file, 16-bit or 32-bit layout, as a 16-bit block; empty when malformed.
std::vector<std::uint8_t> To16BitLayout(std::vector<std::uint8_t> block);

}  // namespace corvane::versionblock
