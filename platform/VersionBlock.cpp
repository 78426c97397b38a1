// A version block brought to the 16-bit layout: a 16-bit block checked and cut to its length, a
// 32-bit one converted (UTF-16 keys and texts to ANSI, the lengths and alignment recomputed).

#include "platform/VersionBlock.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

namespace corvane::versionblock {
namespace {

// A 16-bit block is accepted as it stands when its head is sound; cut to its own wLength.
std::vector<std::uint8_t> Checked16(std::vector<std::uint8_t> block) {
    if (block.size() < kHeaderSize16) return {};
    const std::uint16_t length = U16(block.data());
    const std::uint16_t valueLength = U16(block.data() + 2);
    if (length < kHeaderSize16 || length > block.size()) return {};
    if (valueLength < kFixedInfoSize) return {};
    // The key and its NUL fill the 16 bytes at 4 exactly, so the fixed info starts at 20.
    if (std::memcmp(block.data() + 4, kVersionKey.data(), kVersionKey.size()) != 0 ||
        block[4 + kVersionKey.size()] != 0) {
        return {};
    }
    if (U32(block.data() + 20) != kFixedInfoSignature) return {};
    block.resize(length);
    return block;
}

// UTF-16 code unit to the Western Windows code page; anything it lacks becomes '?'.
std::uint8_t ToAnsi(std::uint16_t unit) {
    // Code points of the bytes 0x80-0x9F (0 where the code page has no character).
    static constexpr std::array<std::uint16_t, 32> kHighControls = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<std::uint8_t>(unit);
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == unit && unit != 0) return static_cast<std::uint8_t>(0x80 + i);
    }
    return '?';
}

// Converts the 32-bit node at in[pos, end) and appends it to out in the 16-bit layout. Positions
// are DWORD-aligned from the start of each block. False when the node is malformed; out is then
// left as it was.
bool ConvertNode(std::span<const std::uint8_t> in, std::size_t pos, std::size_t end,
                 std::vector<std::uint8_t>& out, int depth) {
    if (pos + 6 > end) return false;
    const std::size_t length = U16(in.data() + pos);
    const std::size_t valueLength = U16(in.data() + pos + 2);
    const std::uint16_t type = U16(in.data() + pos + 4);
    if (length < 6 || length > end - pos) return false;
    const std::size_t nodeEnd = pos + length;

    const std::size_t start = out.size();
    out.resize(start + 4);  // wLength and wValueLength, filled in below

    // Key: UTF-16 up to its NUL, which must lie inside the node.
    std::size_t at = pos + 6;
    for (;;) {
        if (at + 2 > nodeEnd) {
            out.resize(start);
            return false;
        }
        const std::uint16_t unit = U16(in.data() + at);
        at += 2;
        if (unit == 0) break;
        out.push_back(ToAnsi(unit));
    }
    out.push_back(0);
    out.resize(AlignUp4(out.size()));

    const std::size_t valuePos = AlignUp4(at);
    std::uint16_t valueLength16 = 0;
    std::size_t valueEnd = std::min(valuePos, nodeEnd);
    if (type == 1) {
        // Text: wValueLength counts characters. Some linkers wrote the byte count instead, so the
        // text is cut at the node's end rather than rejected.
        const std::size_t available = valuePos < nodeEnd ? (nodeEnd - valuePos) / 2 : 0;
        const std::size_t units = std::min(valueLength, available);
        if (units > 0) {
            std::size_t written = 0;
            for (std::size_t i = 0; i < units; ++i) {
                const std::uint16_t unit = U16(in.data() + valuePos + 2 * i);
                if (unit == 0) break;
                out.push_back(ToAnsi(unit));
                ++written;
            }
            out.push_back(0);
            valueLength16 = static_cast<std::uint16_t>(written + 1);
        }
        valueEnd = valuePos + 2 * units;
    } else if (valueLength > 0) {
        if (valuePos > nodeEnd || valueLength > nodeEnd - valuePos) {
            out.resize(start);
            return false;
        }
        out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(valuePos),
                   in.begin() + static_cast<std::ptrdiff_t>(valuePos + valueLength));
        valueLength16 = static_cast<std::uint16_t>(valueLength);
        valueEnd = valuePos + valueLength;
    }

    // Children: the well-formed ones are kept; a malformed one ends the list.
    if (depth < kMaxConvertDepth) {
        std::size_t child = AlignUp4(valueEnd);
        while (child + 6 <= nodeEnd) {
            const std::size_t childLength = U16(in.data() + child);
            const std::size_t mark = out.size();
            out.resize(AlignUp4(out.size()));
            if (!ConvertNode(in, child, nodeEnd, out, depth + 1)) {
                out.resize(mark);
                break;
            }
            child = AlignUp4(child + childLength);
        }
    }

    PutU16(out, start, static_cast<std::uint16_t>(out.size() - start));
    PutU16(out, start + 2, valueLength16);
    return true;
}

// A 32-bit block is checked at its head and converted to the 16-bit layout.
std::vector<std::uint8_t> Converted32(const std::vector<std::uint8_t>& block) {
    if (block.size() < kHeaderSize32) return {};
    const std::uint16_t length = U16(block.data());
    const std::uint16_t valueLength = U16(block.data() + 2);
    if (length < kHeaderSize32 || length > block.size()) return {};
    if (valueLength < kFixedInfoSize || U16(block.data() + 4) != 0) return {};
    for (std::size_t i = 0; i <= kVersionKey.size(); ++i) {
        const std::uint16_t expected = i < kVersionKey.size() ? kVersionKey[i] : 0;
        if (U16(block.data() + 6 + 2 * i) != expected) return {};
    }
    if (U32(block.data() + 40) != kFixedInfoSignature) return {};

    // Every part of the 16-bit layout is no longer than its 32-bit original.
    std::vector<std::uint8_t> out;
    out.reserve(length);
    if (!ConvertNode(std::span(block).first(length), 0, length, out, 0)) return {};
    if (out.size() > kMaxBlock) return {};
    return Checked16(std::move(out));
}

}  // namespace

// Byte 4 is the key's first letter in a 16-bit block and the low byte of wType (0 or 1) in a
// 32-bit one.
std::vector<std::uint8_t> To16BitLayout(std::vector<std::uint8_t> block) {
    if (block.size() < 5) return {};
    if (block[4] >= 0x20) return Checked16(std::move(block));
    return Converted32(block);
}

}  // namespace corvane::versionblock
