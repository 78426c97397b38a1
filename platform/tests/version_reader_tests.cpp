/*
 * Feeds NE and PE executables, mostly assembled in memory, to the version reader and checks that
 * it hands back a 16-bit version block or an empty one. The builders return the file's bytes
 * together with the offsets of its fields, so a test can patch one field of a good file and then
 * call ExtractVersionBlock16. HeadVersion and FindText16 decode the returned block on their own,
 * which keeps the expectations independent of the reader's parsing. Later tests put files on disk,
 * or use DLLs made by the build, and compare ReadVersionBlock16 with the same expectations or with
 * the in-memory result.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/VersionResource.h"
#include "platform/tests/version_fixtures.h"

namespace corvane {
namespace {

using testing::Block16;
using testing::Block32;
using testing::BuildNe;
using testing::BuildPe;
using testing::Bytes;
using testing::GetU16;
using testing::GetU32;
using testing::NeResource;
using testing::PeOptions;
using testing::PeVersion;
using testing::PutU16;
using testing::PutU32;
using testing::Version;
using testing::VersionContent;

struct FileVersion {
    std::uint32_t ms;
    std::uint32_t ls;
    // EXPECT_EQ needs this, also when it compares two std::optional<FileVersion>.
    bool operator==(const FileVersion&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, where hex
// keeps the two halves of each word readable.
void PrintTo(const FileVersion& v, std::ostream* os) {
    *os << std::hex << "0x" << v.ms << " 0x" << v.ls;
}

// The file version as a reader of the 72-byte head sees it; nothing when the block is empty.
std::optional<FileVersion> HeadVersion(const Bytes& block) {
    // An empty block is the reader's way to say "no version", so it is a result here and not a
    // failure.
    if (block.empty()) return std::nullopt;
    // EXPECT records the failure but does not leave the function; the return after it keeps the
    // fixed offsets below from reading past a short block.
    EXPECT_GE(block.size(), 72u);
    if (block.size() < 72) return std::nullopt;
    // The block's own length word must match the bytes returned, so padding of the resource or the
    // section must not come along.
    EXPECT_EQ(GetU16(block, 0), block.size());
    EXPECT_GE(GetU16(block, 2), 52);
    // The key is 15 characters and its NUL, at bytes 4 to 19. The explicit length 16 keeps the NUL
    // in the comparison, where a plain C string would stop before it.
    EXPECT_EQ(std::string(block.begin() + 4, block.begin() + 20),
              std::string("VS_VERSION_INFO\0", 16));
    // The 4-byte node header and 16-byte key put the fixed info at 20. The file version words are
    // its third and fourth fields, hence 28 and 32.
    EXPECT_EQ(GetU32(block, 20), 0xFEEF04BDu);
    return FileVersion{GetU32(block, 28), GetU32(block, 32)};
}

// Takes the in-memory path from file to version. Damage tests call it before patching, to prove
// that the file was good.
std::optional<FileVersion> VersionOf(const Bytes& file) {
    return HeadVersion(ExtractVersionBlock16(file));
}

FileVersion Words(const VersionContent& c) { return {c.fileVersionMs, c.fileVersionLs}; }

// The text value of the first node named key anywhere in a 16-bit block.
std::optional<std::string> FindText16(const Bytes& b, std::size_t pos, std::size_t end,
                                      const std::string& key) {
    // Walks the sibling nodes between pos and end; a node needs at least its two header words.
    // Offsets count from the start of the block, so rounding them to 4 gives the block's own
    // alignment.
    while (pos + 4 <= end) {
        const std::size_t length = GetU16(b, pos);
        const std::size_t valueLength = GetU16(b, pos + 2);
        // A length below 4 could leave pos where it is and loop forever, and one past end would
        // read the neighbour's bytes. Either one ends the search at this level.
        if (length < 4 || pos + length > end) return std::nullopt;
        std::size_t at = pos + 4;
        std::string name;
        while (at < pos + length && b[at] != 0) name += static_cast<char>(b[at++]);
        // Steps over the NUL and rounds up to 4. For VarFileInfo at 72 the key fills 76 to 86 and
        // its NUL is at 87, so the result is (87 + 4) & ~3 = 88.
        const std::size_t value = (at + 1 + 3) & ~std::size_t{3};
        if (name == key && valueLength > 0 && value + valueLength <= pos + length) {
            // The value length counts the closing NUL, and the -1 leaves it out of the returned
            // text. A node with value length 0 is passed over by the condition above, so an empty
            // text is not found.
            return std::string(b.begin() + static_cast<std::ptrdiff_t>(value),
                               b.begin() + static_cast<std::ptrdiff_t>(value + valueLength - 1));
        }
        // Children follow the value, again on a multiple of 4. In a leaf this lands at or past the
        // node's end, so the recursive call finds nothing and returns at once.
        const std::size_t children = (value + valueLength + 3) & ~std::size_t{3};
        // Depth first: a match inside this node wins over one in a later sibling.
        if (auto found = FindText16(b, children, pos + length, key)) return found;
        pos = (pos + length + 3) & ~std::size_t{3};
    }
    return std::nullopt;
}

std::optional<std::string> FindText16(const Bytes& block, const std::string& key) {
    return FindText16(block, 0, block.size(), key);
}

// Content with cases that a plain version lacks: a non-ASCII byte (0xA9), an empty value, and a
// FileVersion text that disagrees with the numbers, so a test on the words cannot pass by way of
// the text. The space after \xA9 also ends the hex escape.
VersionContent Rich(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    VersionContent content = Version(a, b, c, d);
    content.strings = {{"CompanyName", "Corvane fixtures \xA9 1995"},
                       {"FileVersion", "x.y"},
                       {"Comments", ""},
                       {"ProductName", "Odd"}};
    return content;
}

// --- NE ---------------------------------------------------------------------------------------

struct NeCase {
    VersionContent content;
    // Resource offsets and lengths count units of 1 << shift bytes: shift 0 is single bytes, shift
    // 9 is 512-byte units.
    unsigned shift;
};

class NeVersionTest : public ::testing::TestWithParam<NeCase> {};

TEST_P(NeVersionTest, BlockIsReturnedAsItIs) {
    const NeCase& c = GetParam();
    const Bytes block = Block16(c.content);
    // The other resource comes first with a different type, so the reader has to step over a whole
    // type group before it meets the version.
    const auto file = BuildNe({{0x8008, 1, Bytes(40, 7)}, {0x8010, 0x8001, block}}, c.shift);
    const Bytes got = ExtractVersionBlock16(file.bytes);
    // With shift 9 the resource is padded to a multiple of 512 bytes, yet the result must equal
    // the block byte for byte; its own length word decides where it ends.
    EXPECT_EQ(got, block);
    EXPECT_EQ(HeadVersion(got), Words(c.content));
}

INSTANTIATE_TEST_SUITE_P(Versions, NeVersionTest,
                         ::testing::Values(NeCase{Version(4, 0, 0, 950), 4},
                                           NeCase{Version(65535, 65535, 65535, 65535), 4},
                                           NeCase{Rich(3, 10, 0, 103), 9},
                                           NeCase{Version(1, 0, 0, 0), 0},
                                           NeCase{Rich(65535, 1, 2, 3), 1}),
                         [](const ::testing::TestParamInfo<NeCase>& row) {
                             // GoogleTest wants unique names of letters, digits and underscores.
                             // The first row becomes V4_0_0_950Shift4 and the last
                             // V65535_1_2_3WithStringsShift1.
                             const VersionContent& v = row.param.content;
                             return "V" + std::to_string(v.fileVersionMs >> 16) + "_" +
                                    std::to_string(v.fileVersionMs & 0xFFFF) + "_" +
                                    std::to_string(v.fileVersionLs >> 16) + "_" +
                                    std::to_string(v.fileVersionLs & 0xFFFF) +
                                    (v.strings.empty() ? "" : "WithStrings") + "Shift" +
                                    std::to_string(row.param.shift);
                         });

TEST(NeVersion, PrefersTheVersionInfoIdAmongSeveral) {
    const auto file = BuildNe({{0x8010, 0x8002, Block16(Version(9, 9, 9, 9))},
                               {0x8010, 0x8001, Block16(Version(4, 0, 0, 950))},
                               {0x8010, 0x8003, Block16(Version(8, 8, 8, 8))}});
    EXPECT_EQ(VersionOf(file.bytes), Words(Version(4, 0, 0, 950)));
}

TEST(NeVersion, TakesTheFirstVersionWhenNoneHasTheUsualId) {
    const auto file = BuildNe({{0x8010, 0x8005, Block16(Version(2, 5, 0, 1))},
                               {0x8010, 0x8007, Block16(Version(8, 8, 8, 8))}});
    EXPECT_EQ(VersionOf(file.bytes), Words(Version(2, 5, 0, 1)));
}

TEST(NeVersion, FileWithoutVersionResourceHasNone) {
    // Like the Wine font files: NE with only font resources.
    const auto file = BuildNe({{0x8007, 1, Bytes(30, 1)}, {0x8008, 0x8001, Bytes(300, 2)}});
    EXPECT_TRUE(ExtractVersionBlock16(file.bytes).empty());
}

// The layout is judged from the block and not from the kind of file around it. The result has to
// match the 16-bit builder's output for the same content, padding included.
TEST(NeVersion, ThirtyTwoBitBlockInNeFileIsConverted) {
    const auto content = Rich(4, 0, 0, 950);
    const auto file = BuildNe({{0x8010, 0x8001, Block32(content)}});
    EXPECT_EQ(ExtractVersionBlock16(file.bytes), Block16(content));
}

// Each case damages a good file in one way; every one must give no version.
struct NeDamage {
    const char* name;
    // Gets the whole NeFile, since the patches need the recorded offsets as well as the bytes. The
    // lambdas in the table capture nothing and so convert to this plain function pointer.
    void (*apply)(testing::NeFile&);
};

void PrintTo(const NeDamage& d, std::ostream* os) { *os << d.name; }

class NeDamageTest : public ::testing::TestWithParam<NeDamage> {};

TEST_P(NeDamageTest, GivesNoVersion) {
    auto file =
        BuildNe({{0x8008, 1, Bytes(40, 7)}, {0x8010, 0x8001, Block16(Version(4, 0, 0, 950))}});
    // Without this check a fixture that was broken from the start would pass each damage case for
    // the wrong reason.
    ASSERT_TRUE(VersionOf(file.bytes).has_value());
    GetParam().apply(file);
    EXPECT_TRUE(ExtractVersionBlock16(file.bytes).empty());
}

// Index 1 is the version resource in the file that NeDamageTest builds; at() throws if that order
// ever changes to a single resource.
std::size_t VersionRecord(const testing::NeFile& f) { return f.nameInfo.at(1); }

// The first word of a NAMEINFO record is the data offset in shift units. The shift is read back
// from the file, so call this before patching the shift: 0x20 with shift 4 means byte 0x200.
std::size_t BlockAt(const testing::NeFile& f) {
    return std::size_t{GetU16(f.bytes, VersionRecord(f))} << GetU16(f.bytes, f.table);
}

// Several values sit exactly one step outside a limit: byte 19 is the key's NUL, 71 is one below
// the 72-byte head, and 51 is one below the 52-byte fixed info. In the NE header, 0x26 holds the
// resident-name table's offset, which also bounds the resource table. Shifts 32 and 40 are at or
// past the width of a 32-bit integer, where shifting such a value is undefined in C++.
const NeDamage kNeDamage[] = {
    {"TruncatedInBlock", [](testing::NeFile& f) { f.bytes.resize(BlockAt(f) + 40); }},
    {"TruncatedInTable", [](testing::NeFile& f) { f.bytes.resize(f.table + 10); }},
    {"TruncatedInHeader", [](testing::NeFile& f) { f.bytes.resize(f.ne + 0x20); }},
    {"Shift40", [](testing::NeFile& f) { PutU16(f.bytes, f.table, 40); }},
    {"Shift32", [](testing::NeFile& f) { PutU16(f.bytes, f.table, 32); }},
    {"ShiftSendsBlockPastEnd", [](testing::NeFile& f) { PutU16(f.bytes, f.table, 20); }},
    {"CountPastTableEnd", [](testing::NeFile& f) { PutU16(f.bytes, f.table + 4, 300); }},
    {"RestabBeforeRsrctab", [](testing::NeFile& f) { PutU16(f.bytes, f.ne + 0x26, 0x20); }},
    {"RestabEqualsRsrctab", [](testing::NeFile& f) { PutU16(f.bytes, f.ne + 0x26, 0x40); }},
    {"NoTerminator",
     [](testing::NeFile& f) {
         // Ends the resource table right before its zero type word, so the list of types runs into
         // the table's end without being closed. The field counts from the NE header, hence the
         // subtraction.
         PutU16(f.bytes, f.ne + 0x26, static_cast<std::uint16_t>(f.terminator - f.ne));
     }},
    {"TerminatorReplaced", [](testing::NeFile& f) { PutU16(f.bytes, f.terminator, 0x8006); }},
    {"OffsetZero", [](testing::NeFile& f) { PutU16(f.bytes, VersionRecord(f), 0); }},
    {"LengthZero", [](testing::NeFile& f) { PutU16(f.bytes, VersionRecord(f) + 2, 0); }},
    {"LengthPastEnd", [](testing::NeFile& f) { PutU16(f.bytes, VersionRecord(f) + 2, 0xFFFF); }},
    {"OffsetPastEnd", [](testing::NeFile& f) { PutU16(f.bytes, VersionRecord(f), 0xFFF0); }},
    {"LfanewPastEnd", [](testing::NeFile& f) { PutU32(f.bytes, 0x3C, 0xFFFFFFFF); }},
    {"LfanewAtEnd",
     [](testing::NeFile& f) {
         // One byte is left at this offset, too few for the two-byte signature.
         PutU32(f.bytes, 0x3C, static_cast<std::uint32_t>(f.bytes.size() - 1));
     }},
    {"LinearExecutable",
     [](testing::NeFile& f) {
         // Turns the signature "NE" into "LE", another executable format that also follows an MZ
         // header.
         f.bytes[f.ne + 1] = 'E';
         f.bytes[f.ne] = 'L';
     }},
    {"NotMz", [](testing::NeFile& f) { f.bytes[0] = 'Z'; }},
    {"WrongKey", [](testing::NeFile& f) { f.bytes[BlockAt(f) + 7] = 'X'; }},
    {"KeyWithoutNul", [](testing::NeFile& f) { f.bytes[BlockAt(f) + 19] = 'X'; }},
    {"WrongSignature", [](testing::NeFile& f) { f.bytes[BlockAt(f) + 20] = 0; }},
    {"LengthBeyondResource", [](testing::NeFile& f) { PutU16(f.bytes, BlockAt(f), 0x4000); }},
    {"LengthBelowHeader", [](testing::NeFile& f) { PutU16(f.bytes, BlockAt(f), 71); }},
    {"ValueLengthBelowFixedInfo", [](testing::NeFile& f) { PutU16(f.bytes, BlockAt(f) + 2, 51); }},
};

INSTANTIATE_TEST_SUITE_P(Malformed, NeDamageTest, ::testing::ValuesIn(kNeDamage),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(NeVersion, BlockLongerThanTheResourceIsRejected) {
    // The record says 5 units of 16 bytes, the block claims 88 bytes.
    auto file = BuildNe({{0x8010, 0x8001, Block16(Version(1, 2, 3, 4))}});
    Bytes& b = file.bytes;
    // 5 units make 80 bytes. The block itself is 108 bytes long: a 72-byte head, 16 for
    // VarFileInfo and 20 for its Var.
    PutU16(b, file.nameInfo[0] + 2, 5);
    const std::size_t at = std::size_t{GetU16(b, file.nameInfo[0])} << 4;
    PutU16(b, at, 88);
    EXPECT_TRUE(ExtractVersionBlock16(b).empty());
    // 80 is exactly the resource's size and is accepted. It cuts through the VarFileInfo node at
    // 72 to 87, so a block already in the 16-bit layout comes back by its length even when a child
    // is incomplete.
    PutU16(b, at, 80);
    EXPECT_EQ(ExtractVersionBlock16(b).size(), 80u);
}

TEST(NeVersion, ResourceLongerThanAnyBlockIsReadUpToTheBlockLimit) {
    // 200 units of 512 bytes: 100 KiB claimed, but a block cannot pass 65535 bytes.
    const Bytes block = Block16(Rich(4, 0, 0, 950));
    auto file = BuildNe({{0x8010, 0x8001, block}}, 9);
    PutU16(file.bytes, file.nameInfo[0] + 2, 200);
    const std::size_t at = std::size_t{GetU16(file.bytes, file.nameInfo[0])} << 9;
    // Makes the file really as long as the record claims, so that a failure here cannot come from
    // a length past the end of the file. The 0xCC filler would show up in the comparison if bytes
    // behind the block were returned.
    file.bytes.resize(at + 200 * 512, 0xCC);
    EXPECT_EQ(ExtractVersionBlock16(file.bytes), block);
    // A block that says it is 65535 bytes long is read whole.
    PutU16(file.bytes, at, 0xFFFF);
    // 0xFFFF is the largest value of the 16-bit length word and still lies within the 102400 bytes
    // of the resource.
    EXPECT_EQ(ExtractVersionBlock16(file.bytes).size(), 0xFFFFu);
}

TEST(NeVersion, EveryTruncationGivesNoneOrTheWholeBlock) {
    const auto file =
        BuildNe({{0x8008, 1, Bytes(40, 7)}, {0x8010, 0x8001, Block16(Rich(4, 0, 0, 950))}});
    const Bytes whole = ExtractVersionBlock16(file.bytes);
    ASSERT_FALSE(whole.empty());
    // Starts at the full size, which the loop itself does not try, so it stays there unless some
    // shorter prefix yields a block.
    std::size_t firstGood = file.bytes.size();
    for (std::size_t n = 0; n < file.bytes.size(); ++n) {
        const Bytes got = ExtractVersionBlock16(std::span(file.bytes).first(n));
        if (!got.empty()) {
            EXPECT_EQ(got, whole) << n;
            firstGood = std::min(firstGood, n);
        }
    }
    // The resource is rounded up to the shift unit and the file ends with it: any cut loses it.
    EXPECT_EQ(firstGood, file.bytes.size());
}

// --- PE built in code ------------------------------------------------------------------------

class PeKindTest : public ::testing::TestWithParam<bool> {};

// The parameter is true for PE32+ and false for PE32. Their optional headers differ in length,
// which moves the data directories that lead to the resources.
TEST_P(PeKindTest, BlockIsConvertedToTheSixteenBitLayout) {
    const auto content = Rich(4, 0, 0, 950);
    PeOptions options;
    options.pe32Plus = GetParam();
    const auto file = BuildPe({{1, 0x409, Block32(content)}}, options);
    const Bytes got = ExtractVersionBlock16(file.bytes);
    EXPECT_EQ(got, Block16(content));
    EXPECT_EQ(HeadVersion(got), Words(content));
    // The sign travels as U+00A9 in the UTF-16 block and must come back as the single byte 0xA9.
    EXPECT_EQ(FindText16(got, "CompanyName"), "Corvane fixtures \xA9 1995");
    EXPECT_EQ(FindText16(got, "ProductName"), "Odd");
}

TEST_P(PeKindTest, AlignmentCountsFromTheBlockNotTheImage) {
    const auto content = Rich(65535, 1, 2, 3);
    PeOptions options;
    options.pe32Plus = GetParam();
    options.dataMisalign = 2;
    const auto file = BuildPe({{1, 0x409, Block32(content)}}, options);
    // Makes sure that the fixture really is off by two. Otherwise a reader that aligned nodes by
    // file offset or RVA would pass unnoticed.
    ASSERT_EQ(GetU32(file.bytes, file.dataEntries[0]) % 4, 2u);
    EXPECT_EQ(ExtractVersionBlock16(file.bytes), Block16(content));
}

TEST_P(PeKindTest, PrefersNameOneAndTakesTheFirstLanguage) {
    PeOptions options;
    options.pe32Plus = GetParam();
    const auto file = BuildPe({{0, 0x409, Block32(Version(9, 9, 9, 9))},
                               {1, 0x407, Block32(Version(5, 6, 7, 8))},
                               {1, 0x409, Block32(Version(1, 2, 3, 4))},
                               {2, 0x409, Block32(Version(7, 7, 7, 7))}},
                              options);
    EXPECT_EQ(VersionOf(file.bytes), Words(Version(5, 6, 7, 8)));
}

TEST_P(PeKindTest, TakesTheFirstNameWhenThereIsNoNameOne) {
    PeOptions options;
    options.pe32Plus = GetParam();
    const auto file = BuildPe(
        {{0, 0x409, Block32(Version(9, 9, 9, 9))}, {2, 0x409, Block32(Version(7, 7, 7, 7))}},
        options);
    EXPECT_EQ(VersionOf(file.bytes), Words(Version(9, 9, 9, 9)));
}

TEST_P(PeKindTest, FindsTheVersionTypeInAnUnsortedRoot) {
    PeOptions options;
    options.pe32Plus = GetParam();
    // Gives the root order 24, 3, 14, 16. A binary search, or a scan that stops at the first type
    // above 16, would miss the version.
    options.otherTypesFirst = {24, 3, 14};
    const auto file = BuildPe({{1, 0x409, Block32(Version(1, 0, 0, 0))}}, options);
    EXPECT_EQ(VersionOf(file.bytes), Words(Version(1, 0, 0, 0)));
}

TEST_P(PeKindTest, SixteenBitBlockInPeFilePassesThrough) {
    PeOptions options;
    options.pe32Plus = GetParam();
    const Bytes block = Block16(Rich(3, 10, 0, 103));
    const auto file = BuildPe({{1, 0x409, block}}, options);
    EXPECT_EQ(ExtractVersionBlock16(file.bytes), block);
}

TEST_P(PeKindTest, EveryTruncationGivesNoneOrTheWholeBlock) {
    PeOptions options;
    options.pe32Plus = GetParam();
    const auto file = BuildPe({{1, 0x409, Block32(Rich(4, 0, 0, 950))}}, options);
    const Bytes whole = ExtractVersionBlock16(file.bytes);
    ASSERT_FALSE(whole.empty());
    // End of the block in the file: RVA minus the section's RVA plus its raw offset, then plus the
    // size. With a section at RVA 0x1000 and raw offset 0x200, an RVA of 0x1100 is file offset
    // 0x300.
    const std::size_t blockEnd = GetU32(file.bytes, file.dataEntries[0]) - file.sectionRva +
                                 file.sectionRaw + GetU32(file.bytes, file.dataEntries[0] + 4);
    for (std::size_t n = 0; n < file.bytes.size(); ++n) {
        const Bytes got = ExtractVersionBlock16(std::span(file.bytes).first(n));
        // Bytes after the block are not needed, so a file cut there still gives its version even
        // though the section claims more than is left. An NE resource behaves otherwise: its
        // padding is part of the recorded length.
        if (n < blockEnd) {
            EXPECT_TRUE(got.empty()) << n;
        } else {
            EXPECT_EQ(got, whole) << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pe32AndPe32Plus, PeKindTest, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "Pe32Plus" : "Pe32"; });

TEST(PeVersion, EuroSignBecomesItsWindowsByte) {
    VersionContent content = Version(1, 0, 0, 0);
    content.strings = {{"Price", "E"}};
    Bytes block = Block32(content);
    // The value's 'E' (UTF-16 0x0045) becomes U+20AC.
    bool patched = false;
    // 92 is where the children start in the 32-bit layout: 6 bytes of header and 32 of key, padded
    // to 40, then 52 of fixed info. Starting here also keeps i - 2 inside the block.
    for (std::size_t i = 92; i + 4 <= block.size(); i += 2) {
        // A zero unit on both sides means that the text is just "E". The E in the table key
        // 040904E4 has a digit on each side and is left alone.
        if (GetU16(block, i) == 'E' && GetU16(block, i + 2) == 0 && GetU16(block, i - 2) == 0) {
            PutU16(block, i, 0x20AC);
            patched = true;
            break;
        }
    }
    ASSERT_TRUE(patched);
    const auto file = BuildPe({{1, 0x409, block}});
    // 0x80 is the euro sign in Windows-1252; in Latin-1 that byte is a control code, so a plain
    // Latin-1 conversion cannot pass.
    EXPECT_EQ(FindText16(ExtractVersionBlock16(file.bytes), "Price"), "\x80");
}

TEST(PeVersion, TextLengthCountedInBytesIsCutAtTheNode) {
    // Some linkers wrote a String's value length in bytes; the head must still come through.
    VersionContent content = Version(4, 0, 0, 950);
    content.strings = {{"FileVersion", "4.0"}, {"ProductName", "Odd"}};
    Bytes block = Block32(content);
    // Past the fixed info, the value lengths of both texts ("4.0", "Odd" and NUL) are 4.
    std::size_t patched = 0;
    for (std::size_t i = 92; i + 2 < block.size(); i += 2) {
        // The word after the value length is the type, and 1 means text. The Translation value is
        // also 4 long but binary, so it is not patched; the count of 2 below confirms that.
        if (GetU16(block, i) == 4 && GetU16(block, i + 2) == 1) {
            // "4.0" and its NUL are 4 UTF-16 units or 8 bytes. Read as units, 8 would reach 16
            // bytes from the start of the value and past the node.
            PutU16(block, i, 8);
            ++patched;
        }
    }
    ASSERT_EQ(patched, 2u);
    const auto file = BuildPe({{1, 0x409, block}});
    const Bytes got = ExtractVersionBlock16(file.bytes);
    EXPECT_EQ(HeadVersion(got), Words(content));
    EXPECT_EQ(FindText16(got, "FileVersion"), "4.0");
}

TEST(PeVersion, MalformedChildKeepsTheHead) {
    const auto content = Rich(4, 0, 0, 950);
    Bytes block = Block32(content);
    // A sibling's position follows from the length of the node before it, so after this one
    // VarFileInfo cannot be found either. What remains is the bare 72-byte head.
    PutU16(block, 92, 0xFFF0);  // the StringFileInfo node claims more than its parent holds
    const auto file = BuildPe({{1, 0x409, block}});
    const Bytes got = ExtractVersionBlock16(file.bytes);
    EXPECT_EQ(got.size(), 72u);
    EXPECT_EQ(HeadVersion(got), Words(content));
}

TEST(PeVersion, CharacterWithoutAWindowsByteBecomesQuestionMark) {
    VersionContent content = Version(1, 0, 0, 0);
    content.strings = {{"Name", "x~x"}};
    Bytes block = Block32(content);
    std::size_t patched = 0;
    for (std::size_t i = 92; i + 2 <= block.size(); i += 2) {
        if (GetU16(block, i) == '~') {
            // U+4E2D is a Chinese character, which Windows-1252 cannot hold. The tilde is just a
            // marker that is easy to find, and the count below proves that it stood in one place.
            PutU16(block, i, 0x4E2D);
            ++patched;
        }
    }
    ASSERT_EQ(patched, 1u);
    const auto file = BuildPe({{1, 0x409, block}});
    EXPECT_EQ(FindText16(ExtractVersionBlock16(file.bytes), "Name"), "x?x");
}

// Unlike a bad child of the root, a bad node one level down costs its own bytes and leaves its
// parent in the result.
TEST(PeVersion, MalformedGrandchildIsDroppedAlone) {
    // Without strings the block is: the head (92 bytes), VarFileInfo at 92, its Var at 124.
    const auto content = Version(4, 0, 0, 950);
    const Bytes good = Block16(content);
    const std::size_t var16 =
        20;  // the Var node in the 16-bit layout: 16 bytes of header, 4 of value
    // A node length of 10 leaves 4 bytes after the 6-byte header, room for two characters of the
    // key and no NUL. A value length of 200 is far more than the node holds.
    for (const auto& [field, value] : {std::pair<std::size_t, std::uint16_t>{124, 10},  // key cut
                                       {126, 200}}) {  // value past the node
        Bytes block = Block32(content);
        // Checks the hand-computed offset: 126 must be the Var's value length, 4 bytes for a
        // language and a code page.
        ASSERT_EQ(GetU16(block, 126), 4u);
        PutU16(block, field, value);
        const auto file = BuildPe({{1, 0x409, block}});
        const Bytes got = ExtractVersionBlock16(file.bytes);
        // 108 - 20 = 88 bytes. HeadVersion then compares this size with the root's length word, so
        // that word must have been written after the Var was dropped.
        EXPECT_EQ(got.size(), good.size() - var16) << field;
        EXPECT_EQ(HeadVersion(got), Words(content));
        // VarFileInfo itself stays, now without children.
        EXPECT_EQ(GetU16(got, 72), 16u);
        EXPECT_EQ(std::string(got.begin() + 76, got.begin() + 88),
                  std::string("VarFileInfo\0", 12));
    }
}

TEST(PeVersion, DataSizeBeyondTheFileIsClamped) {
    auto file = BuildPe({{1, 0x409, Block32(Version(4, 0, 0, 950))}});
    // The size in a PE data entry is cut down to what is there, and the block's own length then
    // decides. The same excess in an NE record makes the resource invalid, as LengthPastEnd shows.
    PutU32(file.bytes, file.dataEntries[0] + 4, 0xFFFFFFFF);
    EXPECT_EQ(VersionOf(file.bytes), Words(Version(4, 0, 0, 950)));
}

struct PeDamage {
    const char* name;
    void (*apply)(testing::PeFile&);
};

void PrintTo(const PeDamage& d, std::ostream* os) { *os << d.name; }

class PeDamageTest : public ::testing::TestWithParam<PeDamage> {};

TEST_P(PeDamageTest, GivesNoVersion) {
    // Built with the default options, so the file is PE32+; offsets in the table such as 112 for
    // the start of the data directories hold for that kind.
    auto file = BuildPe({{1, 0x409, Block32(Rich(4, 0, 0, 950))}});
    ASSERT_TRUE(VersionOf(file.bytes).has_value());
    GetParam().apply(file);
    EXPECT_TRUE(ExtractVersionBlock16(file.bytes).empty());
}

// An optional header of 112 + 16 bytes ends right before directory 2, the resources. Fields are
// reached from the recorded offsets: pe + 6 is the section count, pe + 20 the optional header's
// size, sectionTable + 16 and + 20 the raw size and raw offset. A resource directory has a 16-byte
// header, so + 20 is the offset word of its first entry.
const PeDamage kPeDamage[] = {
    {"TwoDataDirectories", [](testing::PeFile& f) { PutU32(f.bytes, f.directoryCount, 2); }},
    {"OptionalHeaderTooShort", [](testing::PeFile& f) { PutU16(f.bytes, f.pe + 20, 112 + 16); }},
    {"UnknownMagic", [](testing::PeFile& f) { PutU16(f.bytes, f.optionalHeader, 0x107); }},
    {"NoSections", [](testing::PeFile& f) { PutU16(f.bytes, f.pe + 6, 0); }},
    {"SectionTablePastEnd", [](testing::PeFile& f) { PutU16(f.bytes, f.pe + 6, 0xFFFF); }},
    {"NoResourceDirectory", [](testing::PeFile& f) { PutU32(f.bytes, f.resourceDirectory, 0); }},
    {"RootInNoSection",
     [](testing::PeFile& f) { PutU32(f.bytes, f.resourceDirectory, 0x7000000); }},
    {"RawDataPastEnd",
     [](testing::PeFile& f) { PutU32(f.bytes, f.sectionTable + 20, 0x7FFFFFF0); }},
    {"RawSizeZero", [](testing::PeFile& f) { PutU32(f.bytes, f.sectionTable + 16, 0); }},
    {"DataRvaPastSection",
     [](testing::PeFile& f) { PutU32(f.bytes, f.dataEntries[0], 0x1000 + 0x4000); }},
    {"DataRvaTakenAsRootOffset",
     [](testing::PeFile& f) {
         // Leaves the distance from the section's start. The field is an RVA, and read as one it
         // now points below the section.
         PutU32(f.bytes, f.dataEntries[0], GetU32(f.bytes, f.dataEntries[0]) - 0x1000);
     }},
    {"DataSizeZero", [](testing::PeFile& f) { PutU32(f.bytes, f.dataEntries[0] + 4, 0); }},
    {"DataSizeBelowBlockLength",
     [](testing::PeFile& f) { PutU32(f.bytes, f.dataEntries[0] + 4, 100); }},
    {"TypeEntryIsNoDirectory",
     [](testing::PeFile& f) {
         // Bit 31 of an entry's offset word marks a subdirectory. With it cleared, the type entry
         // claims to lead straight to data, two levels too early.
         PutU32(f.bytes, f.rootEntries + 4, GetU32(f.bytes, f.rootEntries + 4) & 0x7FFFFFFF);
     }},
    {"LanguageEntryIsADirectory",
     [](testing::PeFile& f) { PutU32(f.bytes, f.languageDirectory + 20, 0x80000000u); }},
    {"NameLoopsToRoot",
     [](testing::PeFile& f) { PutU32(f.bytes, f.nameDirectory + 20, 0x80000000u); }},
    {"LanguageLoopsToItsDirectory",
     [](testing::PeFile& f) {
         // The language entry points back to the directory that holds it. Offsets in the tree
         // count from the root, hence the subtraction. A reader that followed subdirectories to
         // any depth would go round forever.
         PutU32(f.bytes, f.languageDirectory + 20,
                0x80000000u | static_cast<std::uint32_t>(f.languageDirectory - f.root));
     }},
    {"SubdirectoryFarAway",
     [](testing::PeFile& f) { PutU32(f.bytes, f.rootEntries + 4, 0xFFFFFFFF); }},
    {"HugeCountsInEmptySpace",
     [](testing::PeFile& f) {
         // Named and numbered entries are counted separately, and the two counts add up to 131070,
         // more than 16 bits can hold and far more than the section has room for.
         PutU16(f.bytes, f.root + 12, 0xFFFF);
         PutU16(f.bytes, f.root + 14, 0xFFFF);
         // The only entry left that names type 16 is gone.
         PutU32(f.bytes, f.rootEntries, 0x8000FFFF);
     }},
    {"TypeIsNamed", [](testing::PeFile& f) { PutU32(f.bytes, f.rootEntries, 0x80000010u); }},
    {"LfanewPastEnd", [](testing::PeFile& f) { PutU32(f.bytes, 0x3C, 0x80000000u); }},
    {"PeSignatureIncomplete", [](testing::PeFile& f) { f.bytes[f.pe + 2] = 'X'; }},
    {"BlockKeyWrong",
     [](testing::PeFile& f) {
         // 0x1000 and 0x200 are the section's RVA and raw offset, so this is the block's place in
         // the file. Byte 6 is the low byte of the key's first character, after the length, value
         // length and type words.
         f.bytes[GetU32(f.bytes, f.dataEntries[0]) - 0x1000 + 0x200 + 6] = 'W';
     }},
    {"BlockSignatureWrong",
     [](testing::PeFile& f) {
         // The key ends at 6 + 32 = 38 and the fixed info starts at the next multiple of 4, which
         // is 40. The byte there is the lowest of the signature, normally 0xBD.
         f.bytes[GetU32(f.bytes, f.dataEntries[0]) - 0x1000 + 0x200 + 40] = 0xBE;
     }},
    {"BlockValueLengthShort",
     [](testing::PeFile& f) {
         PutU16(f.bytes, GetU32(f.bytes, f.dataEntries[0]) - 0x1000 + 0x200 + 2, 48);
     }},
    {"BlockTypeIsText",
     [](testing::PeFile& f) {
         // The word at 4 is the type, 0 for binary and 1 for text. The root's value is the binary
         // fixed info, so text is refused.
         PutU16(f.bytes, GetU32(f.bytes, f.dataEntries[0]) - 0x1000 + 0x200 + 4, 1);
     }},
};

INSTANTIATE_TEST_SUITE_P(Malformed, PeDamageTest, ::testing::ValuesIn(kPeDamage),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(PeVersion, HugeCountsAreBoundedByTheSection) {
    auto file = BuildPe({{1, 0x409, Block32(Version(4, 0, 0, 950))}});
    // An excessive count alone does not spoil the file: the search is limited to what the section
    // holds, and the good entry lies within it. HugeCountsInEmptySpace is the counterpart with no
    // such entry.
    PutU16(file.bytes, file.root + 14, 0xFFFF);  // the type-16 entry is still the first
    EXPECT_EQ(VersionOf(file.bytes), Words(Version(4, 0, 0, 950)));
}

// --- Files on disk ---------------------------------------------------------------------------

std::string WriteTemp(const QTemporaryDir& dir, const std::string& name, const Bytes& bytes) {
    // The file lives in dir, which removes its contents when it is destroyed, so the caller must
    // keep dir until it has read the path.
    std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // The stream is flushed and closed as the function returns, before the caller can open the
    // path.
    return path;
}

TEST(ReadVersionBlock, ReadsTheSameBlockFromDisk) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto ne = BuildNe({{0x8010, 0x8001, Block16(Version(4, 0, 0, 950))}});
    const auto pe = BuildPe({{1, 0x409, Block32(Rich(65535, 1, 2, 3))}});
    EXPECT_EQ(ReadVersionBlock16(WriteTemp(dir, "NE.DLL", ne.bytes)),
              ExtractVersionBlock16(ne.bytes));
    EXPECT_EQ(HeadVersion(ReadVersionBlock16(WriteTemp(dir, "PE.DLL", pe.bytes))),
              Words(Version(65535, 1, 2, 3)));
}

// The file is read a window at a time: blocks across a window's end, and one larger than a
// window, come out as from the whole file in memory.
TEST(ReadVersionBlock, BlocksAcrossTheReadWindows) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    VersionContent big = Version(7, 6, 5, 4);
    // 20000 characters take 40000 bytes in UTF-16, large but still within the 65535 that a node's
    // length word can express.
    big.strings = {{"Comments", std::string(20000, 'c')}, {"FileVersion", "7.6.5.4"}};
    const struct {
        // Bytes placed before the block; they move it through the file so that its start or its
        // middle meets the end of a read window.
        std::size_t misalign;
        bool large;
    } cases[] = {{0, false},     {16300, false}, {16382, false},
                 {40000, false}, {100, true},    {16000, true}};
    int n = 0;
    for (const auto& c : cases) {
        PeOptions options;
        options.dataMisalign = c.misalign;
        const auto pe = BuildPe({{1, 0x409, Block32(c.large ? big : Rich(1, 2, 3, 4))}}, options);
        const Bytes expected = ExtractVersionBlock16(pe.bytes);
        // Two empty blocks would compare equal below and prove nothing.
        ASSERT_FALSE(expected.empty()) << c.misalign;
        const std::string name = "W" + std::to_string(n++) + ".DLL";
        EXPECT_EQ(ReadVersionBlock16(WriteTemp(dir, name, pe.bytes)), expected)
            << c.misalign << (c.large ? " large" : "");
    }
}

TEST(ReadVersionBlock, OnlyRegularFilesAreRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string fifo = dir.filePath(QStringLiteral("PIPE.DLL")).toStdString();
    // GoogleTest's ASSERT leaves the test here if no FIFO can be made, since the next check would
    // then pass merely because the file is missing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody writes to the FIFO: a reader that opened it for reading would block here.
    EXPECT_TRUE(ReadVersionBlock16(fifo).empty());
    EXPECT_TRUE(ReadVersionBlock16(dir.path().toStdString()).empty());
    // A device that gives zeros without end, so reading it until the end of the file would not
    // finish.
    EXPECT_TRUE(ReadVersionBlock16("/dev/zero").empty());
    EXPECT_TRUE(
        ReadVersionBlock16(dir.filePath(QStringLiteral("MISSING.DLL")).toStdString()).empty());
    EXPECT_TRUE(ReadVersionBlock16(WriteTemp(dir, "EMPTY.DLL", {})).empty());

    // A symbolic link to a regular file is followed.
    const auto ne = BuildNe({{0x8010, 0x8001, Block16(Version(4, 0, 0, 950))}});
    const std::string target = WriteTemp(dir, "REAL.DLL", ne.bytes);
    const std::string link = dir.filePath(QStringLiteral("LINK.DLL")).toStdString();
    // The kind of file is judged by what the link leads to, not by the link itself.
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(HeadVersion(ReadVersionBlock16(link)), Words(Version(4, 0, 0, 950)));
}

TEST(ReadVersionBlock, BlockFarIntoAHugeSparseFile) {
    // Shift 24 puts the block at 0x10000 << 24 = 1 TiB: the offset needs 64 bits, and a reader
    // that loaded the whole file could not get there.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Bytes block = Block16(Version(4, 0, 0, 950));
    // Built with shift 0 and a zero-filled resource of the right size, so the small file holds no
    // valid block near its start. A version can come only from the copy written far away.
    auto ne = BuildNe({{0x8010, 0x8001, Bytes(block.size(), 0)}}, 0);
    const std::size_t record = ne.nameInfo[0];
    PutU16(ne.bytes, ne.table, 24);
    // 0xFFFF is the largest offset word. Shifted by 24 it is 1 TiB less 16 MiB, and the single
    // unit of 16 MiB in the length word then ends exactly at 1 TiB.
    PutU16(ne.bytes, record, 0x10000 - 1);
    PutU16(ne.bytes, record + 2, 1);
    const std::uint64_t at = std::uint64_t{0xFFFF} << 24;
    const std::string path = WriteTemp(dir, "SPARSE.DLL", ne.bytes);
    // Opened without O_TRUNC, so the headers that WriteTemp has just written stay in place.
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // The file is extended first, so that the whole 16 MiB unit lies inside it; the block is
    // written only if that worked. The gap between is a hole that takes hardly any disk space
    // where sparse files are supported.
    const bool extended = ::ftruncate(fd, static_cast<off_t>(at + (1u << 24))) == 0 &&
                          ::pwrite(fd, block.data(), block.size(), static_cast<off_t>(at)) ==
                              static_cast<ssize_t>(block.size());
    ::close(fd);
    // GTEST_SKIP returns from the test, so it comes after the descriptor is closed. A file
    // system's size limit is no failure of the reader.
    if (!extended) GTEST_SKIP() << "the file system holds no sparse file of 1 TiB";
    EXPECT_EQ(HeadVersion(ReadVersionBlock16(path)), Words(Version(4, 0, 0, 950)));
}

// --- PE files made by the mingw tools at build time ------------------------------------------

struct BuiltDll {
    const char* file;
    // Expected words of the fixed info, checked apart from the text in fileVersionText because the
    // two are stored in different parts of the block.
    FileVersion version;
    const char* fileVersionText;
};

void PrintTo(const BuiltDll& dll, std::ostream* os) { *os << dll.file; }

class BuiltDllTest : public ::testing::TestWithParam<BuiltDll> {};

TEST_P(BuiltDllTest, FileVersionAndStrings) {
#ifndef CORVANE_VERSION_FIXTURES
    GTEST_SKIP() << "the mingw-w64 binutils were not found when this test was built";
#else
    const std::string path = std::string(CORVANE_VERSION_FIXTURES) + "/" + GetParam().file;
    // A missing DLL would give an empty block and a confusing mismatch; this names the path
    // instead.
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
    const Bytes block = ReadVersionBlock16(path);
    EXPECT_EQ(HeadVersion(block), GetParam().version);
    EXPECT_EQ(FindText16(block, "FileVersion"), GetParam().fileVersionText);
    EXPECT_EQ(FindText16(block, "CompanyName"), "Corvane fixtures \xA9 1995");
    // The whole file in memory gives the same.
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first argument keep the compiler from taking this line for
    // a function declaration.
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(ExtractVersionBlock16(bytes), block);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Mingw, BuiltDllTest,
    ::testing::Values(BuiltDll{"ver4-x64.dll", {0x00040000, 0x000003b6}, "4.0.0.950"},
                      BuiltDll{"ver4-x86.dll", {0x00040000, 0x000003b6}, "4.0.0.950"},
                      BuiltDll{"ver65535-x64.dll", {0xFFFF0001, 0x00020003}, "65535.1.2.3"},
                      BuiltDll{"ver65535-x86.dll", {0xFFFF0001, 0x00020003}, "65535.1.2.3"},
                      BuiltDll{"verchoice-x64.dll", {0x00050006, 0x00070008}, "5.6.7.8"},
                      BuiltDll{"verchoice-x86.dll", {0x00050006, 0x00070008}, "5.6.7.8"}),
    [](const auto& row) {
        std::string name = row.param.file;
        // Test names may not hold '-' or '.', so ver4-x64.dll becomes ver4x64dll. The cast is
        // needed because isalnum is undefined for negative char values.
        std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
        return name;
    });

TEST(BuiltDll, WithoutVersionResource) {
#ifndef CORVANE_VERSION_FIXTURES
    GTEST_SKIP() << "the mingw-w64 binutils were not found when this test was built";
#else
    for (const char* name : {"nover-x64.dll", "nover-x86.dll"}) {
        const std::string path = std::string(CORVANE_VERSION_FIXTURES) + "/" + name;
        // The reader also returns an empty block for a file that does not exist, so without this
        // check a missing fixture would pass as a DLL with no version.
        ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
        EXPECT_TRUE(ReadVersionBlock16(path).empty()) << name;
    }
#endif
}

}  // namespace
}  // namespace corvane
