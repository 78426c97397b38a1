#pragma once

// Executables assembled byte by byte for the version-reader tests and the fuzzer's seeds: a
// 16-bit NE file with a resource table, a PE32/PE32+ file with a resource tree, and version
// blocks in both layouts.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvane::testing {

using Bytes = std::vector<std::uint8_t>;

void PutU16(Bytes& bytes, std::size_t at, std::uint16_t value);
void PutU32(Bytes& bytes, std::size_t at, std::uint32_t value);
std::uint16_t GetU16(const Bytes& bytes, std::size_t at);
std::uint32_t GetU32(const Bytes& bytes, std::size_t at);

// What a version block holds; the same content gives the same tree in both layouts.
struct VersionContent {
    std::uint32_t fileVersionMs = 0;
    std::uint32_t fileVersionLs = 0;
    // String-table entries (key, value) of one table "040904E4"; Latin-1 text. None: no
    // StringFileInfo.
    std::vector<std::pair<std::string, std::string>> strings;
    bool translation = true;  // a VarFileInfo with Translation 0x0409, 1252
};

// Version "a.b.c.d" as the two fixed-info words.
VersionContent Version(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d);

// The 16-bit layout (8-bit keys and texts).
Bytes Block16(const VersionContent& content);
// The 32-bit layout (UTF-16 keys and texts, a wType field).
Bytes Block32(const VersionContent& content);

struct NeResource {
    std::uint16_t type = 0x8010;
    std::uint16_t id = 0x8001;
    Bytes data;
};

struct NeFile {
    Bytes bytes;
    std::size_t ne = 0;        // offset of the NE header
    std::size_t table = 0;     // offset of the resource table (shift word)
    std::size_t tableEnd = 0;  // offset of the resident-name table
    std::size_t terminator = 0;
    // Offset of each resource's NAMEINFO record, in the order given.
    std::vector<std::size_t> nameInfo;
};

// Resources of the same type are grouped in order of first appearance; data is placed at
// multiples of 1 << shift.
NeFile BuildNe(const std::vector<NeResource>& resources, unsigned shift = 4);

struct PeVersion {
    std::uint32_t name = 1;  // 0: a named entry "FOO" (named entries come first)
    std::uint16_t language = 0x409;
    Bytes data;
};

struct PeOptions {
    bool pe32Plus = true;
    // Bytes put in the section before each block, so a DataRVA need not be DWORD-aligned.
    std::size_t dataMisalign = 0;
    // Extra types placed in the root directory before 16 (unsorted on purpose if wanted).
    std::vector<std::uint32_t> otherTypesFirst;
};

struct PeFile {
    Bytes bytes;
    std::size_t pe = 0;  // "PE\0\0"
    std::size_t optionalHeader = 0;
    std::size_t directoryCount = 0;     // NumberOfRvaAndSizes
    std::size_t resourceDirectory = 0;  // data directory 2 {RVA, Size}
    std::size_t sectionTable = 0;
    std::size_t root = 0;                  // file offset of the resource root directory
    std::size_t rootEntries = 0;           // its first entry
    std::size_t nameDirectory = 0;         // file offset of the RT_VERSION name directory
    std::size_t languageDirectory = 0;     // of the first name's language directory
    std::vector<std::size_t> dataEntries;  // file offsets, in the order of the versions
    std::uint32_t sectionRva = 0;
    std::size_t sectionRaw = 0;
};

// Versions are grouped by name in order of first appearance (give them sorted as a linker would).
PeFile BuildPe(const std::vector<PeVersion>& versions, const PeOptions& options = {});

}  // namespace corvane::testing
