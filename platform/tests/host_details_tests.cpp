// The details of found files read from the directories the listings read: the same answers as
// the single calls give at that moment, whatever changed on the disk since the listing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/HostPlatform.h"
#include "platform/tests/version_fixtures.h"
#include "tests/support/TempDrive.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::TempDrives;

std::string PeDll(std::uint16_t major, std::uint16_t minor) {
    const auto file =
        testing::BuildPe({{1, 0x409, testing::Block32(testing::Version(major, minor, 0, 7))}});
    return std::string(file.bytes.begin(), file.bytes.end());
}

struct Change {
    const char* name;
    std::function<void(const std::string& d)> apply;  // d: the drive's host root
    bool fromListings;                                // still read from the listings after it
    // Of the four files, those whose details read ahead with their directories still answer
    // after it (the rest lie in a directory whose watch told of the change, or below it).
    std::uint64_t readAheadLeft;
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

class HostDetailsTest : public ::testing::Test {
protected:
    TempDrives drives;
    std::string d = drives.AddDrive('D');
    const std::string dirs[3] = {"D:", "D:\\SUB", "D:\\SUB\\DEEP"};
    const std::string names[4] = {"A.DLL", "B.TXT", "C.DLL", "E.EXE"};
    std::vector<FileDetailRequest> requests;

    void SetUp() override {
        TempDrives::WriteFile(d + "/A.DLL", PeDll(1, 2));
        TempDrives::WriteFile(d + "/Sub/b.txt", "bbb");
        TempDrives::WriteFile(d + "/Sub/c.DLL", PeDll(3, 4));
        TempDrives::WriteFile(d + "/Sub/Deep/e.exe", "not an executable");
        requests = {{&dirs[0], &names[0], true},
                    {&dirs[1], &names[1], false},
                    {&dirs[1], &names[2], true},
                    {&dirs[2], &names[3], true}};
        // A change time this recent could not be told apart from a change right after it.
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }

    // Lists each directory as a search does, then reads the details.
    static void List(HostPlatform& p) {
        p.ListFiles("D:\\*.*", MaskFiles);
        p.ListFiles("D:\\SUB\\*.*", MaskFiles);
        p.ListFiles("D:\\SUB\\DEEP\\*.*", MaskFiles);
    }

    // The same as a tree walk whose read-ahead reads every file's details, a DLL's or an EXE's
    // version block too, with its directory (all read before the walk asks).
    static void Walk(HostPlatform& p) {
        p.BeginTreeWalk("D:", {{"*.*"}, [](std::string_view name) {
                                   return name.ends_with(".DLL") || name.ends_with(".EXE");
                               }});
        p.WaitForTreeWalk();
        List(p);
        p.EndTreeWalk();
    }
};

class HostDetailsChangeTest : public HostDetailsTest, public ::testing::WithParamInterface<Change> {
protected:
    // The change made, then the details p gives, checked against a fresh platform's.
    std::vector<FileDetailResult> ChangedAndRead(HostPlatform& p);
};

void ExpectSame(const std::vector<FileDetailResult>& got,
                const std::vector<FileDetailResult>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].ok, want[i].ok) << i;
        EXPECT_EQ(got[i].size, want[i].size) << i;
        EXPECT_EQ(got[i].stamp, want[i].stamp) << i;
        EXPECT_EQ(got[i].versionBlock, want[i].versionBlock) << i;
    }
}

TEST_F(HostDetailsTest, UnchangedDirectoriesAreReadFromTheirListings) {
    HostPlatform p(drives.Options());
    List(p);
    const auto got = p.ReadFileDetails(requests);
    EXPECT_EQ(p.DetailsFromListings(), 4u);
    ASSERT_TRUE(got[0].ok && got[1].ok && got[2].ok && got[3].ok);
    EXPECT_EQ(got[1].size, 3);
    EXPECT_TRUE(got[1].versionBlock.empty());
    ASSERT_GE(got[2].versionBlock.size(), 72u);
    EXPECT_EQ(testing::GetU32(got[2].versionBlock, 28), 0x00030004u);
    EXPECT_TRUE(got[3].versionBlock.empty());
    ExpectSame(got, p.Platform::ReadFileDetails(requests));
}

// Enough directories and files for their checks and their reading to be shared out among threads;
// and the same with so few descriptors left to the process that the checks and the reading run
// out of them (a desktop's usual limit is 1,024).
TEST_F(HostDetailsTest, ManyFilesReadOnSeveralThreadsAnswerAsTheSingleCalls) {
    std::vector<std::string> dirTexts;
    std::vector<std::string> fileNames;
    // Files in every directory, also those on the way (the root holds the fixture's A.DLL).
    const std::string root = "D:";
    const std::string topNames[6] = {"S0.DLL", "S1.DLL", "S2.DLL", "S3.DLL", "S4.DLL", "S5.DLL"};
    std::vector<std::string> topDirs;
    for (int n = 0; n < 6; ++n) {
        topDirs.push_back("D:\\S" + std::to_string(n));
        TempDrives::WriteFile(d + "/S" + std::to_string(n) + "/" + topNames[n], PeDll(90, n));
    }
    for (int n = 0; n < 80; ++n) {
        const std::string sub = "/S" + std::to_string(n % 6) + "/T" + std::to_string(n);
        dirTexts.push_back("D:\\S" + std::to_string(n % 6) + "\\T" + std::to_string(n));
        for (int f = 0; f < 4; ++f) {
            const std::string name = "F" + std::to_string(f) + (f % 2 == 0 ? ".DLL" : ".TXT");
            TempDrives::WriteFile(d + sub + "/" + name,
                                  f % 2 == 0 ? PeDll(n, f) : std::string(n + f, 'x'));
            fileNames.push_back(name);
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    for (const bool fewDescriptors : {false, true}) {
        SCOPED_TRACE(fewDescriptors ? "few descriptors" : "descriptors enough");
        HostPlatform p(drives.Options());
        // Listed as a search lists them: every directory on the way too.
        p.ListFiles("D:\\*.*", MaskFiles);
        for (int n = 0; n < 6; ++n) p.ListFiles("D:\\S" + std::to_string(n) + "\\*.*", MaskFiles);
        std::vector<FileDetailRequest> many;
        many.push_back({&root, &names[0], true});
        for (int n = 0; n < 6; ++n) many.push_back({&topDirs[n], &topNames[n], true});
        for (std::size_t n = 0; n < dirTexts.size(); ++n) {
            p.ListFiles(dirTexts[n] + "\\*.*", MaskFiles);
            for (std::size_t f = 0; f < 4; ++f) {
                many.push_back({&dirTexts[n], &fileNames[n * 4 + f], f % 2 == 0});
            }
        }
        rlimit before{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
        if (fewDescriptors) {
            std::size_t open = 0;
            for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++open;
            rlimit few = before;
            few.rlim_cur = open + 30;  // fewer than the directories to check
            ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
        }
        const auto got = p.ReadFileDetails(many);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
        if (!fewDescriptors) {
            EXPECT_EQ(p.DetailsFromListings(), many.size());
        }
        ExpectSame(got, p.Platform::ReadFileDetails(many));
        ASSERT_GE(got[9].versionBlock.size(), 72u);
        EXPECT_EQ(testing::GetU32(got[9].versionBlock, 28), 0x00000002u);  // the first T's F2
    }
}

// A chain of directories deeper than the descriptors a group may hold, its files asked in no
// order of their directories: each answer is the one the single calls give, in the order asked.
TEST_F(HostDetailsTest, AChainDeeperThanTheDescriptorsAnswersInTheOrderAsked) {
    constexpr int Depth = 300;
    std::vector<std::string> dirTexts{"D:"};
    std::string host = d;
    for (int n = 1; n < Depth; ++n) {
        host += "/c";
        dirTexts.push_back(dirTexts.back() + "\\C");
        TempDrives::WriteFile(host + "/L" + std::to_string(n) + ".DLL", PeDll(7, n));
    }
    std::vector<std::string> fileNames;
    for (int n = 0; n < Depth; ++n) fileNames.push_back("L" + std::to_string(n) + ".DLL");
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    HostPlatform p(drives.Options());
    for (const std::string& dir : dirTexts) p.ListFiles(dir + "\\*.*", MaskFiles);
    std::vector<FileDetailRequest> asked;
    for (int n = 1; n < Depth; ++n) {
        const int k = (n * 37) % (Depth - 1) + 1;  // every level once, far from its neighbours
        asked.push_back({&dirTexts[k], &fileNames[k], true});
    }
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    std::size_t open = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++open;
    rlimit few = before;
    few.rlim_cur = open + 200;  // a group holds a quarter: fewer directories than the chain's
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
    const auto got = p.ReadFileDetails(asked);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
    EXPECT_EQ(p.DetailsFromListings(), asked.size());
    ExpectSame(got, p.Platform::ReadFileDetails(asked));
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const int k = static_cast<int>((i + 1) * 37 % (Depth - 1) + 1);
        ASSERT_GE(got[i].versionBlock.size(), 72u) << i;
        EXPECT_EQ(testing::GetU32(got[i].versionBlock, 28), 0x00070000u + k) << i;
    }
}

TEST_F(HostDetailsTest, WithoutListingsEachFileIsAskedAlone) {
    HostPlatform p(drives.Options());
    const auto got = p.ReadFileDetails(requests);
    EXPECT_EQ(p.DetailsFromListings(), 0u);
    ExpectSame(got, p.Platform::ReadFileDetails(requests));
    EXPECT_TRUE(got[0].ok && got[3].ok);
}

// A drive whose root is the file system's: its root's host path has as many slashes as those of
// the directories in it, and the root must still be checked before them.
TEST_F(HostDetailsTest, FilesOfADirectoryInTheFileSystemRootAreReadFromItsListing) {
    drives.AddDriveAt('E', "/");
    HostPlatform p(drives.Options());
    p.ListFiles("E:\\*.*", MaskFiles);
    const std::string dir = "E:\\ETC";
    const std::vector<std::string> found = p.ListFiles(dir + "\\*.*", MaskFiles);
    if (found.empty()) GTEST_SKIP() << "/etc holds no file here";
    const std::vector<FileDetailRequest> some = {{&dir, &found.front(), false},
                                                 {&dir, &found.back(), false}};
    const auto got = p.ReadFileDetails(some);
    ExpectSame(got, p.Platform::ReadFileDetails(some));
}

// Names asked out of listing order are looked up in the listing's own index, which a listing of
// the same number of other names must replace.
TEST_F(HostDetailsTest, NamesOutOfListingOrderAreFoundInTheLatestListing) {
    for (int n = 0; n < 6; ++n) {
        TempDrives::WriteFile(d + "/Many/N" + std::to_string(n) + ".DLL", std::string(n + 1, 'n'));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    HostPlatform p(drives.Options());
    const std::string dir = "D:\\MANY";
    std::uint64_t fromListings = 0;
    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "after two renames" : "first listing");
        if (renamed) {
            fs::rename(d + "/Many/N0.DLL", d + "/Many/Z9.DLL");
            fs::rename(d + "/Many/N1.DLL", d + "/Many/A0.DLL");
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
        }
        p.ListFiles("D:\\*.*", MaskFiles);
        std::vector<std::string> found = p.ListFiles(dir + "\\*.*", MaskFiles);
        ASSERT_EQ(found.size(), 6u);
        std::reverse(found.begin(), found.end());
        std::vector<FileDetailRequest> some;
        for (const std::string& name : found) some.push_back({&dir, &name, false});
        const auto got = p.ReadFileDetails(some);
        fromListings += found.size();
        EXPECT_EQ(p.DetailsFromListings(), fromListings);
        ExpectSame(got, p.Platform::ReadFileDetails(some));
        for (const auto& r : got) EXPECT_TRUE(r.ok);
    }
}

TEST_F(HostDetailsTest, FilesReadAheadWithTheirDirectoriesAnswerAsTheSingleCalls) {
    HostPlatform p(drives.Options());
    Walk(p);
    const auto got = p.ReadFileDetails(requests);
    EXPECT_EQ(p.DetailsReadAhead(), 4u);
    EXPECT_EQ(p.DetailsFromListings(), 4u);
    ASSERT_GE(got[2].versionBlock.size(), 72u);
    EXPECT_EQ(testing::GetU32(got[2].versionBlock, 28), 0x00030004u);
    ExpectSame(got, p.Platform::ReadFileDetails(requests));
    // Asked again, and asked without the version blocks: the same answers, none read again.
    const auto again = p.ReadFileDetails(requests);
    EXPECT_EQ(p.DetailsReadAhead(), 8u);
    ExpectSame(again, got);
    std::vector<FileDetailRequest> plain = requests;
    for (FileDetailRequest& r : plain) r.version = false;
    const auto noBlocks = p.ReadFileDetails(plain);
    for (const FileDetailResult& r : noBlocks) EXPECT_TRUE(r.versionBlock.empty());
    ExpectSame(noBlocks, p.Platform::ReadFileDetails(plain));
    // What a walk read is not kept for the next one (whose listings are kept already, so it
    // reads none of them again): its details are read from the listings then.
    const std::uint64_t before = p.DetailsReadAhead();
    Walk(p);
    ExpectSame(p.ReadFileDetails(requests), got);
    EXPECT_EQ(p.DetailsReadAhead(), before);
}

// A file with another name elsewhere (a link to it, a second hard link) may be written through
// that name, which the watch of its directory does not see: its details are read when asked.
TEST_F(HostDetailsTest, FilesWithAnotherNameAreReadWhenAsked) {
    fs::create_directories(d + "/Other");
    TempDrives::WriteFile(d + "/Other/target.dll", "target");
    fs::create_symlink(d + "/Other/target.dll", d + "/Sub/link.dll");
    fs::create_hard_link(d + "/Other/target.dll", d + "/Sub/hard.dll");
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    HostPlatform p(drives.Options());
    Walk(p);
    TempDrives::WriteFile(d + "/Other/target.dll", "written through the other name");
    const std::string link = "LINK.DLL";
    const std::string hard = "HARD.DLL";
    const std::vector<FileDetailRequest> asked = {{&dirs[1], &link, true}, {&dirs[1], &hard, true}};
    const auto got = p.ReadFileDetails(asked);
    ASSERT_TRUE(got[0].ok && got[1].ok);
    EXPECT_EQ(got[0].size, 30);
    EXPECT_EQ(got[1].size, 30);
    EXPECT_EQ(p.DetailsReadAhead(), 0u);
    HostPlatform fresh(drives.Options());
    ExpectSame(got, fresh.Platform::ReadFileDetails(asked));
}

// A search started below the drive's root lists nothing above its start: a name there that
// gets a twin of another case makes the start's DOS path ambiguous, though its directory stays.
TEST_F(HostDetailsTest, ATwinAboveTheFirstListedDirectoryIsSeen) {
    HostPlatform p(drives.Options());
    p.ListFiles("D:\\SUB\\*.*", MaskFiles);
    p.ListFiles("D:\\SUB\\DEEP\\*.*", MaskFiles);
    fs::create_directory(d + "/SUB");
    const std::vector<FileDetailRequest> below(requests.begin() + 1, requests.end());
    const auto got = p.ReadFileDetails(below);
    HostPlatform fresh(drives.Options());
    ExpectSame(got, fresh.Platform::ReadFileDetails(below));
    for (const FileDetailResult& r : got) EXPECT_FALSE(r.ok);
}

std::vector<FileDetailResult> HostDetailsChangeTest::ChangedAndRead(HostPlatform& p) {
    GetParam().apply(d);
    std::vector<FileDetailResult> got = p.ReadFileDetails(requests);
    HostPlatform fresh(drives.Options());
    ExpectSame(got, fresh.Platform::ReadFileDetails(requests));
    return got;
}

TEST_P(HostDetailsChangeTest, AnswersAsTheSingleCallsAfterAWalkReadThemAhead) {
    HostPlatform p(drives.Options());
    Walk(p);
    ChangedAndRead(p);
    EXPECT_EQ(p.DetailsReadAhead(), GetParam().readAheadLeft);
}

TEST_P(HostDetailsChangeTest, AnswersAsTheSingleCallsAfter) {
    HostPlatform p(drives.Options());
    List(p);
    const auto got = ChangedAndRead(p);
    ExpectSame(got, p.Platform::ReadFileDetails(requests));
    if (GetParam().fromListings) {
        EXPECT_EQ(p.DetailsFromListings(), 4u);
    } else {
        EXPECT_LT(p.DetailsFromListings(), 4u);
    }
}

void Write(const std::string& path, const std::string& text) { TempDrives::WriteFile(path, text); }

const Change kChanges[] = {
    {"a_file_grows", [](const std::string& d) { Write(d + "/Sub/b.txt", "bbbbbbbbbb"); }, true, 2},
    {"a_file_gets_another_date",
     [](const std::string& d) {
         const timespec t[2] = {{1000000000, 0}, {1000000000, 0}};
         ASSERT_EQ(utimensat(AT_FDCWD, (d + "/Sub/c.DLL").c_str(), t, 0), 0);
     },
     true, 2},
    {"a_file_vanishes", [](const std::string& d) { fs::remove(d + "/Sub/b.txt"); }, false, 2},
    {"a_file_is_renamed_in_another_case",
     [](const std::string& d) { fs::rename(d + "/Sub/c.DLL", d + "/Sub/C.dll"); }, false, 2},
    {"a_second_file_of_the_same_dos_name",
     [](const std::string& d) { Write(d + "/Sub/C.dll", "twin"); }, false, 2},
    {"a_file_becomes_a_directory",
     [](const std::string& d) {
         fs::remove(d + "/Sub/b.txt");
         fs::create_directory(d + "/Sub/b.txt");
     },
     false, 2},
    {"a_file_becomes_a_link_to_another",
     [](const std::string& d) {
         fs::remove(d + "/Sub/b.txt");
         Write(d + "/other.txt", "other text");
         fs::create_symlink(d + "/other.txt", d + "/Sub/b.txt");
     },
     false, 1},
    {"the_directory_is_replaced",
     [](const std::string& d) {
         fs::rename(d + "/Sub", d + "/Old");
         Write(d + "/Sub/b.txt", "new b");
         Write(d + "/Sub/c.DLL", PeDll(9, 9));
     },
     false, 0},
    {"a_directory_above_gets_a_twin",
     [](const std::string& d) { fs::create_directory(d + "/SUB"); }, false, 0},
    {"a_directory_above_is_renamed",
     [](const std::string& d) { fs::rename(d + "/Sub", d + "/Moved"); }, false, 0},
};

INSTANTIATE_TEST_SUITE_P(Changes, HostDetailsChangeTest, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& change) {
                             return std::string(change.param.name);
                         });

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// The attributes of a directory's entries asked all at once: what each single call gives now,
// raising where the first failing one would (a name gone gives 0), also after a change on the
// way to the directory.
TEST(HostListedAttributesOf, AsTheSingleCallsNow) {
    TempDrives drives;
    const std::string d = drives.AddDrive('D');
    TempDrives::WriteFile(d + "/V/one.dll", "1");
    TempDrives::MakeDir(d + "/V/Sub");
    TempDrives::MakeDir(d + "/V/.hid");
    fs::create_directory_symlink(d + "/V/Sub", d + "/V/linksub");
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    HostPlatform p(drives.Options());
    p.ListFiles("D:\\V\\*.*", MaskFiles);
    const std::vector<std::string> names = {"ONE.DLL", "SUB", ".HID"};
    const std::vector<int> got = p.ListedAttributesOf("D:\\V", names);
    ASSERT_EQ(got.size(), names.size());
    HostPlatform fresh(drives.Options());
    for (std::size_t n = 0; n < names.size(); ++n) {
        EXPECT_EQ(got[n], fresh.ListedAttributes("D:\\V\\" + names[n])) << names[n];
    }
    EXPECT_EQ(got, (std::vector<int>{0, AttrDirectory, AttrDirectory | AttrHidden}));
    EXPECT_TRUE(p.ListedAttributesOf("D:\\V", {}).empty());
    // A name no longer there (vanished since it was enumerated, or its directory did) is no
    // directory to go into: 0, where the single call raises that it is not found.
    EXPECT_THROW(fresh.ListedAttributes("D:\\V\\MISSING"), NotFoundError);
    EXPECT_EQ(p.ListedAttributesOf("D:\\V", {"SUB", "MISSING"}),
              (std::vector<int>{AttrDirectory, 0}));
    EXPECT_THROW(p.ListedAttributesOf("D:\\V", {"LINKSUB"}), PlatformError);
    EXPECT_EQ(p.ListedAttributesOf("D:\\GONE", {"SUB"}), std::vector<int>{0});

    // A twin of the directory appears beside it: no name below it can be resolved any more.
    TempDrives::MakeDir(d + "/v");
    EXPECT_THROW(fresh.ListedAttributes("D:\\V\\SUB"), PlatformError);
    EXPECT_THROW(p.ListedAttributesOf("D:\\V", {"SUB"}), PlatformError);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// A tree search going down finds each directory through the one above it, which is watched
// from then on: after any change on the way, the listings give what a fresh platform gives.
struct WayChange {
    const char* name;
    std::function<void(const std::string& d)> apply;
};

void PrintTo(const WayChange& c, std::ostream* os) { *os << c.name; }

class HostWayDownTest : public ::testing::TestWithParam<WayChange> {};

TEST_P(HostWayDownTest, ListingsAsAFreshPlatformGivesThem) {
    TempDrives drives;
    const std::string d = drives.AddDrive('D');
    TempDrives::WriteFile(d + "/A/B/C/one.dll", "1");
    TempDrives::WriteFile(d + "/A/B/two.dll", "2");
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    HostPlatform p(drives.Options());
    const std::vector<std::string> dirs = {"D:", "D:\\A", "D:\\A\\B", "D:\\A\\B\\C"};
    // Down the way as the search goes, twice, so that every directory above is watched.
    for (int pass = 0; pass < 2; ++pass) {
        for (const std::string& dir : dirs) {
            p.ListFiles(dir + "\\*.DLL", MaskFiles);
            std::vector<std::string> entries;
            for (std::string e = p.FirstEntry(dir + "\\*.*", MaskDirectoriesAndHidden); !e.empty();
                 e = p.NextEntry()) {
                if (e != "." && e != "..") entries.push_back(e);
            }
            p.ListedAttributesOf(dir, entries);
        }
    }
    GetParam().apply(d);
    HostPlatform fresh(drives.Options());
    // The names, or that the listing raised.
    const auto outcome = [](HostPlatform& platform, const std::string& spec) {
        try {
            return platform.ListFiles(spec, MaskFiles);
        } catch (const PlatformError&) {
            return std::vector<std::string>{"(raised)"};
        }
    };
    for (const std::string& dir : dirs) {
        EXPECT_EQ(outcome(p, dir + "\\*.DLL"), outcome(fresh, dir + "\\*.DLL")) << dir;
    }
}

const WayChange kWayChanges[] = {
    {"a_twin_above", [](const std::string& d) { TempDrives::MakeDir(d + "/a"); }},
    {"a_twin_in_the_middle", [](const std::string& d) { TempDrives::MakeDir(d + "/A/b"); }},
    {"the_middle_renamed", [](const std::string& d) { fs::rename(d + "/A/B", d + "/A/X"); }},
    {"the_middle_replaced",
     [](const std::string& d) {
         fs::rename(d + "/A/B", d + "/A/X");
         TempDrives::WriteFile(d + "/A/B/C/three.dll", "3");
     }},
    {"a_file_added_below",
     [](const std::string& d) { TempDrives::WriteFile(d + "/A/B/C/new.dll", "n"); }},
};

INSTANTIATE_TEST_SUITE_P(Changes, HostWayDownTest, ::testing::ValuesIn(kWayChanges),
                         [](const ::testing::TestParamInfo<WayChange>& change) {
                             return std::string(change.param.name);
                         });

}  // namespace
}  // namespace corvane
