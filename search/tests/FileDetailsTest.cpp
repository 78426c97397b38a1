#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/AppTitle.h"
#include "platform/HostPlatform.h"
#include "platform/testing/ScriptedPrompt.h"
#include "search/FileDetails.h"
#include "tests/support/TempDrive.h"

namespace corvane {
namespace {

using testing::ScriptedPrompt;
using testing::TempDrives;

constexpr char DetailsFailedText[] = "Error getting file info";
const std::string Blank15(15, ' ');

// The 72-byte head of a version block in the 16-bit layout with the given file version.
std::vector<std::uint8_t> VersionBlock(std::uint16_t a, std::uint16_t b, std::uint16_t c,
                                       std::uint16_t d, std::size_t size = 72) {
    std::vector<std::uint8_t> block(size, 0);
    auto put32 = [&block](std::size_t at, std::uint32_t v) {
        for (int n = 0; n < 4 && at + static_cast<std::size_t>(n) < block.size(); ++n) {
            block[at + static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(v >> (8 * n));
        }
    };
    if (size >= 4) {
        block[0] = static_cast<std::uint8_t>(size & 0xFF);
        block[1] = static_cast<std::uint8_t>(size >> 8);
        block[2] = 52;
    }
    const char key[] = "VS_VERSION_INFO";
    for (std::size_t n = 0; n < sizeof key && 4 + n < size; ++n)
        block[4 + n] = static_cast<std::uint8_t>(key[n]);
    put32(20, 0xFEEF04BD);
    put32(24, 0x00010000);
    put32(28, static_cast<std::uint32_t>(a) << 16 | b);
    put32(32, static_cast<std::uint32_t>(c) << 16 | d);
    return block;
}

// A minimal 16-bit NE executable whose resource table holds one version resource: the bytes
// the platform's own reader parses.
std::string NeExecutable(const std::vector<std::uint8_t>& versionBlock) {
    std::vector<std::uint8_t> f(0x100, 0);
    auto put16 = [&f](std::size_t at, std::uint16_t v) {
        f[at] = static_cast<std::uint8_t>(v & 0xFF);
        f[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    f[0] = 'M';
    f[1] = 'Z';
    f[0x3C] = 0x40;  // e_lfanew
    const std::size_t ne = 0x40;
    f[ne] = 'N';
    f[ne + 1] = 'E';
    f[ne + 0x36] = 2;  // Windows
    const std::uint16_t rsrctab = 0x40;
    const std::size_t table = ne + rsrctab;
    put16(table, 4);           // alignment shift
    put16(table + 2, 0x8010);  // type: version
    put16(table + 4, 1);       // one resource
    const std::size_t info = table + 10;
    const std::size_t dataAt = 0xC0;
    put16(info, static_cast<std::uint16_t>(dataAt >> 4));
    put16(info + 2, static_cast<std::uint16_t>((versionBlock.size() + 15) >> 4));
    put16(info + 4, 0x30);
    put16(info + 6, 0x8001);
    put16(info + 12, 0);  // end of the types
    put16(ne + 0x24, rsrctab);
    put16(ne + 0x26, static_cast<std::uint16_t>(info + 14 - ne));  // resident names follow
    f.resize(dataAt + ((versionBlock.size() + 15) & ~std::size_t{15}), 0);
    std::copy(versionBlock.begin(), versionBlock.end(),
              f.begin() + static_cast<std::ptrdiff_t>(dataAt));
    return std::string(f.begin(), f.end());
}

// The host platform with a version block of the test's choosing, since no real file can carry
// every number; everything else is the real platform.
class BlockPlatform : public HostPlatform {
public:
    using HostPlatform::HostPlatform;
    std::vector<std::uint8_t> block;
    bool readFails = false;
    bool sizeRaises = false;
    int sizeCalls = 0;
    std::string stampFailsFor;  // a path whose stamp raises as an unready drive would

    DateTime FileStamp(const std::string& path) override {
        if (!stampFailsFor.empty() && path == stampFailsFor) throw PlatformError("not ready");
        return HostPlatform::FileStamp(path);
    }

    std::uint32_t VersionInfoSize(const std::string&, std::uint32_t& handle) override {
        ++sizeCalls;
        if (sizeRaises) throw PlatformError("unreadable");
        handle = 77;
        return static_cast<std::uint32_t>(block.size());
    }
    bool VersionInfo(const std::string&, std::uint32_t handle, std::uint32_t size,
                     std::uint8_t* buffer) override {
        if (readFails || handle != 77 || size != block.size()) return false;
        std::memcpy(buffer, block.data(), block.size());
        return true;
    }
    // The details through the single calls, so that the block above is the one read.
    std::vector<FileDetailResult> ReadFileDetails(
        const std::vector<FileDetailRequest>& requests) override {
        return Platform::ReadFileDetails(requests);
    }
};

class SearchDetails : public ::testing::Test {
protected:
    TempDrives drives;
    std::string d = drives.AddDrive('D');
    BlockPlatform platform{drives.Options()};
    ScriptedPrompt prompt;
    FileTable table;
    bool failed = false;

    // Adds D:\<dir>\<name> to the table (and to the disk with contents, unless nullptr).
    void Add(const std::string& dir, const std::string& name, const char* contents) {
        if (contents != nullptr) {
            std::string host = d;
            if (!dir.empty()) host += "/" + dir;
            TempDrives::WriteFile(host + "/" + name, contents);
        }
        table.AddFoundFile(dir.empty() ? "D:" : "D:\\" + dir, name);
    }
    void Identity() {
        table.SortOrder.assign(static_cast<std::size_t>(table.FileCount) + 1, 0);
        for (int k = 1; k <= table.FileCount; ++k)
            table.SortOrder[static_cast<std::size_t>(k)] = static_cast<TablePosition>(k);
    }
    static void SetModified(const std::string& host, const DateTime& t) {
        std::tm tm{};
        tm.tm_year = t.year - 1900;
        tm.tm_mon = t.month - 1;
        tm.tm_mday = t.day;
        tm.tm_hour = t.hour;
        tm.tm_min = t.minute;
        tm.tm_sec = t.second;
        tm.tm_isdst = -1;
        const std::time_t when = std::mktime(&tm);
        utimbuf times{when, when};
        ASSERT_EQ(utime(host.c_str(), &times), 0);
    }
};

TEST_F(SearchDetails, VersionTextFormats) {
    struct Case {
        std::uint16_t a, b, c, d;
        const char* text;
        const char* field;
    };
    const Case cases[] = {
        {4, 0, 0, 950, "4.00.00.950", "4.00.00.950    "},
        {3, 10, 0, 103, "3.10.00.103", "3.10.00.103    "},
        {1, 0, 0, 0, "1.00.00.00", "1.00.00.00     "},
        {0, 0, 0, 0, "0.00.00.00", "0.00.00.00     "},
        // Longer than the field: kept whole, the build number of today's libraries included.
        {65535, 65535, 65535, 65535, "65535.65535.65535.65535", "65535.65535.65535.65535"},
        {10000, 10000, 10000, 10000, "10000.10000.10000.10000", "10000.10000.10000.10000"},
        {10, 0, 10240, 16384, "10.00.10240.16384", "10.00.10240.16384"},
        {10, 9, 99, 100, "10.09.99.100", "10.09.99.100   "},
    };
    Add("", "V.DLL", "x");
    Identity();
    for (const Case& c : cases) {
        platform.block = VersionBlock(c.a, c.b, c.c, c.d);
        EXPECT_EQ(VersionText(platform, "D:\\V.DLL"), c.text);
        GetCompleteInfo(table, platform, prompt, failed);
        EXPECT_EQ(table.AtDisplay(1).Version, c.field);
    }
    // A longer block: only its head counts.
    platform.block = VersionBlock(2, 1, 0, 7, 400);
    EXPECT_EQ(VersionText(platform, "D:\\V.DLL"), "2.01.00.07");
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_FALSE(failed);
}

TEST_F(SearchDetails, NoVersionWhenTheBlockIsMissingUnreadableOrShort) {
    platform.block.clear();
    EXPECT_EQ(VersionText(platform, "D:\\V.DLL"), "(n/a)");
    platform.block = VersionBlock(1, 2, 3, 4);
    platform.readFails = true;
    EXPECT_EQ(VersionText(platform, "D:\\V.DLL"), "(n/a)");
    platform.readFails = false;
    platform.block = VersionBlock(1, 2, 3, 4, 71);
    EXPECT_EQ(VersionText(platform, "D:\\V.DLL"), "(n/a)");
    platform.sizeRaises = true;
    EXPECT_EQ(VersionText(platform, "D:\\V.DLL"), "(n/a)");
}

TEST_F(SearchDetails, OnlyProgramFilesAreLookedInto) {
    struct Case {
        const char* name;
        bool looked;
    };
    const Case cases[] = {{"A.DLL", true},    {"A.VBX", true},  {"A.EXE", true}, {"A.VXD", true},
                          {"NODOTDLL", true}, {"A.TXT", false}, {"A.DL", false}, {"L V", false},
                          {"X E", false},     {"A.D", false}};
    EXPECT_FALSE(HasVersionedExtension("a.dll"));
    EXPECT_FALSE(HasVersionedExtension("LL"));
    for (const Case& c : cases) {
        EXPECT_EQ(HasVersionedExtension(std::string("D:\\") + c.name), c.looked) << c.name;
    }
    platform.block = VersionBlock(5, 6, 7, 8);
    for (const Case& c : cases) Add("", c.name, "data");
    // A lower-case name on disk is found by its DOS name; its path ends in lower case here.
    TempDrives::WriteFile(d + "/lower.dll", "z");
    table.AddFoundFile("D:", "lower.dll");
    Identity();
    GetCompleteInfo(table, platform, prompt, failed);
    ASSERT_FALSE(failed) << ::testing::PrintToString(prompt.Texts());
    int looked = 0;
    for (const Case& c : cases) looked += c.looked ? 1 : 0;
    EXPECT_EQ(platform.sizeCalls, looked);
    for (int k = 1; k <= table.FileCount; ++k) {
        const FoundFile& f = table.AtDisplay(k);
        const bool program = HasVersionedExtension(f.Path + "\\" + f.Name);
        EXPECT_EQ(f.Version, program ? "5.06.07.08     " : "(n/a)          ") << f.Name;
    }
}

TEST_F(SearchDetails, FillsSizeStampAndVersion) {
    Add("SUB", "PROG.EXE", "0123456789");
    Add("", "NOTES.TXT", "abc");
    platform.block.clear();
    SetModified(d + "/SUB/PROG.EXE", {1995, 3, 15, 14, 5, 9});
    SetModified(d + "/NOTES.TXT", {2023, 11, 30, 0, 0, 59});
    table.SortOrder = {0, 2, 1};
    GetCompleteInfo(table, platform, prompt, failed);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(prompt.messages.empty());
    const FoundFile& prog = table.FoundFiles[1];
    EXPECT_EQ(prog.Size, 10);
    EXPECT_EQ(prog.Stamp, "1995-03-15 14:05:09");
    EXPECT_EQ(prog.Version, "(n/a)          ");
    const FoundFile& notes = table.FoundFiles[2];
    EXPECT_EQ(notes.Size, 3);
    EXPECT_EQ(notes.Stamp, "2023-11-30 00:00:59");
    EXPECT_EQ(table.DisplayLine(2).substr(table.DisplayLine(2).size() - 8), "14:05:09");
}

TEST_F(SearchDetails, SizeAbove4GiB) {
    const std::string host = d + "/HUGE.ISO";
    TempDrives::WriteFile(host, "");
    std::filesystem::resize_file(host, 5'000'000'123LL);  // sparse: no disk space used
    table.AddFoundFile("D:", "HUGE.ISO");
    Identity();
    GetCompleteInfo(table, platform, prompt, failed);
    ASSERT_FALSE(failed);
    EXPECT_EQ(table.AtDisplay(1).Size, 5'000'000'123LL);
    EXPECT_NE(table.DisplayLine(1).find("\t5,000,000,123\t"), std::string::npos);
}

// A file gone since the search found it is dropped; the rest are read, and nothing is said.
TEST_F(SearchDetails, VanishedFileIsDroppedAndTheRestAreRead) {
    Add("", "A.TXT", "1");
    Add("", "B.TXT", "22");
    Add("", "C.TXT", "333");
    Add("", "D.TXT", "4444");
    Identity();
    std::filesystem::remove(d + "/B.TXT");
    GetCompleteInfo(table, platform, prompt, failed);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(prompt.Texts().empty());
    ASSERT_EQ(table.FoundFileCount(), 3);
    const std::vector<std::pair<std::string, std::int64_t>> expected{
        {"A.TXT", 1}, {"C.TXT", 3}, {"D.TXT", 4}};
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(table.AtDisplay(k).Name, expected[static_cast<std::size_t>(k - 1)].first);
        EXPECT_EQ(table.AtDisplay(k).Size, expected[static_cast<std::size_t>(k - 1)].second);
        EXPECT_NE(table.AtDisplay(k).Stamp, "") << k;
    }
}

// Any other failure still stops the step once: the failing file and all after it keep what
// they had.
TEST_F(SearchDetails, AFailureOtherThanAVanishStopsTheStepOnce) {
    Add("", "A.TXT", "1");
    Add("", "B.TXT", "22");
    Add("", "C.TXT", "333");
    Add("", "D.TXT", "4444");
    Identity();
    platform.stampFailsFor = "D:\\B.TXT";
    GetCompleteInfo(table, platform, prompt, failed);
    EXPECT_TRUE(failed);
    ASSERT_EQ(prompt.Texts(), std::vector<std::string>{DetailsFailedText});
    EXPECT_EQ(prompt.messages[0].caption, AppTitle);
    EXPECT_EQ(prompt.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(table.FoundFileCount(), 4);
    EXPECT_EQ(table.AtDisplay(1).Size, 1);
    EXPECT_NE(table.AtDisplay(1).Stamp, "");
    for (int k = 2; k <= 4; ++k) {
        EXPECT_EQ(table.AtDisplay(k).Size, 0) << k;
        EXPECT_EQ(table.AtDisplay(k).Stamp, "") << k;
        EXPECT_EQ(table.AtDisplay(k).Version, Blank15) << k;
    }
}

// The files are read in table order, several at once; what is stored and reported follows the
// display order: the first file in display order that fails is the one that stops the step.
TEST_F(SearchDetails, TheFirstFailureInDisplayOrderStopsTheStep) {
    Add("X", "A.TXT", "1");
    Add("Y", "B.TXT", "22");
    Add("Z", "C.TXT", "333");
    Add("X", "D.TXT", "4444");
    table.SortOrder = {0, 3, 4, 2, 1};  // C, D, B, A
    HostPlatform real(drives.Options());
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    for (const char* dir : {"D:", "D:\\X", "D:\\Y", "D:\\Z"}) {
        real.ListFiles(std::string(dir) + "\\*.*", MaskFiles);
    }
    std::filesystem::remove(d + "/X/A.TXT");        // first in the table, last shown: gone
    TempDrives::WriteFile(d + "/Y/b.txt", "twin");  // third shown: no longer one file
    GetCompleteInfo(table, real, prompt, failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{DetailsFailedText});
    ASSERT_EQ(table.FoundFileCount(), 3);  // A.TXT dropped
    EXPECT_EQ(table.AtDisplay(1).Size, 3);
    EXPECT_EQ(table.AtDisplay(2).Size, 4);
    EXPECT_NE(table.AtDisplay(2).Stamp, "");
    EXPECT_EQ(table.AtDisplay(2).Version, "(n/a)          ");
    EXPECT_EQ(table.AtDisplay(3).Name, "B.TXT");
    EXPECT_EQ(table.AtDisplay(3).Size, 0);
    EXPECT_EQ(table.AtDisplay(3).Stamp, "");
    EXPECT_EQ(table.AtDisplay(3).Version, Blank15);
    EXPECT_EQ(real.DetailsFromListings(), 1u);  // C.TXT: its directory is unchanged
}

TEST_F(SearchDetails, VersionOfANeExecutableReadByThePlatform) {
    TempDrives::WriteFile(d + "/OLD.DLL", NeExecutable(VersionBlock(3, 10, 0, 103)));
    TempDrives::WriteFile(d + "/PLAIN.DLL", "not an executable");
    HostPlatform real(drives.Options());
    EXPECT_EQ(VersionText(real, "D:\\OLD.DLL"), "3.10.00.103");
    EXPECT_EQ(VersionText(real, "D:\\PLAIN.DLL"), "(n/a)");
    table.AddFoundFile("D:", "OLD.DLL");
    table.AddFoundFile("D:", "PLAIN.DLL");
    Identity();
    GetCompleteInfo(table, real, prompt, failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(table.AtDisplay(1).Version, "3.10.00.103    ");
    EXPECT_EQ(table.AtDisplay(2).Version, "(n/a)          ");
}

// Files whose details take a tenth of a millisecond each on a clock of the test's own, as on a
// slow disk, and the times at which the pending events ran.
class SlowDetailsPlatform : public HostPlatform {
public:
    using HostPlatform::HostPlatform;
    std::chrono::steady_clock::time_point clock{};
    std::vector<std::chrono::steady_clock::time_point> eventsRan;
    std::chrono::microseconds perCall{0};  // besides the tenth of a millisecond per file
    int calls = 0;
    std::vector<FileDetailResult> ReadFileDetails(
        const std::vector<FileDetailRequest>& requests) override {
        ++calls;
        clock += perCall;
        std::vector<FileDetailResult> results(requests.size());
        for (FileDetailResult& r : results) {
            clock += std::chrono::microseconds(100);
            r.ok = true;
            r.size = static_cast<std::int64_t>(requests.size());
            r.stamp = {1995, 3, 15, 14, 5, 9};
        }
        return results;
    }
    void LetEventsRun() override { eventsRan.push_back(clock); }
};

TEST_F(SearchDetails, SlowFilesAreReadInBatchesSmallEnoughForTheEventsToRunInTime) {
    SlowDetailsPlatform slow(drives.Options());
    constexpr int Files = 6000;  // 600 ms of reading
    for (int n = 0; n < Files; ++n) table.AddFoundFile("D:", "F" + std::to_string(n) + ".DLL");
    Identity();
    EventPacer pacer([&slow] { slow.LetEventsRun(); }, [&slow] { return slow.clock; });
    GetCompleteInfo(table, slow, prompt, failed, {}, &pacer);
    EXPECT_FALSE(failed);
    ASSERT_GE(slow.eventsRan.size(), 11u);
    auto last = std::chrono::steady_clock::time_point{};
    for (auto at : slow.eventsRan) {
        EXPECT_LE(at - last, EventInterval);
        last = at;
    }
    EXPECT_LE(slow.clock - last, EventInterval);
    // Every file got its details, whatever the batch it was read in.
    for (int k = 1; k <= Files; ++k) {
        EXPECT_EQ(table.AtDisplay(k).Stamp, "1995-03-15 14:05:09");
        ASSERT_GT(table.AtDisplay(k).Size, 0);
    }
    // The batches grew no larger than the time allows: at most a sixth of the reading at once.
    std::int64_t largest = 0;
    for (int k = 1; k <= Files; ++k) largest = std::max(largest, table.AtDisplay(k).Size);
    EXPECT_LE(largest, Files / 6);
}

TEST_F(SearchDetails, WhereEachCallCostsMoreThanItsFilesBatchesDoNotShrinkToNoAvail) {
    // 60 ms a call whatever it asks for: no batch can be quick, and smaller ones only add calls.
    SlowDetailsPlatform slow(drives.Options());
    slow.perCall = std::chrono::milliseconds(60);
    constexpr int Files = 40'000;
    for (int n = 0; n < Files; ++n) table.AddFoundFile("D:", "F" + std::to_string(n) + ".DLL");
    Identity();
    EventPacer pacer([&slow] { slow.LetEventsRun(); }, [&slow] { return slow.clock; });
    GetCompleteInfo(table, slow, prompt, failed, {}, &pacer);
    EXPECT_FALSE(failed);
    // Two small batches show that halving does not help; the rest go 2,048 at a time.
    EXPECT_LE(slow.calls, 2 + (Files - 256 - 128) / 2048 + 1);
    EXPECT_EQ(table.AtDisplay(Files).Stamp, "1995-03-15 14:05:09");
}

TEST_F(SearchDetails, EmptyTableShowsNothing) {
    table.SortOrder = {0};
    GetCompleteInfo(table, platform, prompt, failed);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(prompt.messages.empty());
}

}  // namespace
}  // namespace corvane
