// DOS paths over the host: the drive table, case-insensitive resolution, ambiguity, current
// directories and the program directory.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/HostPlatform.h"
#include "tests/support/TempDrive.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::TempDrives;

// Checks how HostPlatform maps DOS paths to host paths and back, and how it fails when a path
// cannot be mapped to one entry. Each test lays out files, directories and drive links through the
// fixture's TempDrives, then builds a HostPlatform from its options and compares the answers with
// literal paths. The layout is finished before the platform is constructed. Refusals are expected
// as PlatformError, while some queries answer a missing target with false or an empty list.
class HostPathsTest : public ::testing::Test {
protected:
    // Takes a path relative to drive C: in exact host case with forward slashes. The result serves
    // both to create entries and as the expected host path, so its case matters.
    std::string C(const std::string& rel) const { return drives.DriveC() + "/" + rel; }

    TempDrives drives;
};

TEST_F(HostPathsTest, MixedCaseNamesResolveToTheHostEntry) {
    TempDrives::WriteFile(C("Windows/System/Foo.Dll"), "abc");
    HostPlatform p(drives.Options());
    EXPECT_EQ(p.HostPathOf("C:\\WINDOWS\\SYSTEM\\FOO.DLL"), C("Windows/System/Foo.Dll"));
    EXPECT_EQ(p.HostPathOf("c:\\windows\\system\\foo.dll"), C("Windows/System/Foo.Dll"));
    EXPECT_EQ(p.FileLength("C:\\wInDoWs\\SYSTEM\\Foo.DLL"), 3);
    // A new name keeps the case it was given; the directories keep theirs.
    EXPECT_EQ(p.HostPathOf("C:\\WINDOWS\\New.Txt"), C("Windows/New.Txt"));
    // The way back upper-cases the whole path, so the host's own case cannot be recovered from the
    // DOS text.
    EXPECT_EQ(p.DosPathOf(C("Windows/System/Foo.Dll")), "C:\\WINDOWS\\SYSTEM\\FOO.DLL");
}

TEST_F(HostPathsTest, DriveTableIgnoresOtherEntriesAndGivesTheRootALetter) {
    const std::string d = drives.AddDrive('D');
    // None of these three names is one letter followed by a single colon, so none may add a drive
    // or redirect C:.
    fs::create_symlink("/dev/null", drives.Root() + "/prefix/dosdevices/com1");
    fs::create_directory_symlink(d, drives.Root() + "/prefix/dosdevices/c::");
    fs::create_directory_symlink(d, drives.Root() + "/prefix/dosdevices/dd:");
    HostPlatform p(drives.Options());
    // No entry in the prefix points at the host root here, so the platform supplies Z: for it.
    EXPECT_EQ(p.Drives(), (std::vector<std::string>{"C:", "D:", "Z:"}));
    EXPECT_EQ(p.HostPathOf("Z:"), "/");
    EXPECT_EQ(p.HostPathOf("D:\\"), d);
    // The longest root wins: a path on D: is not reported through Z:.
    EXPECT_EQ(p.DosPathOf(d + "/Sub/x.dll"), "D:\\SUB\\X.DLL");
    EXPECT_EQ(p.DosPathOf("/usr/lib"), "Z:\\USR\\LIB");
    // A drive root comes back as the bare letter and colon, unlike CurrentDirectory, which answers
    // a root with a trailing backslash.
    EXPECT_EQ(p.DosPathOf(drives.DriveC()), "C:");
}

TEST_F(HostPathsTest, RootKeepsTheLetterThePrefixGivesIt) {
    // Since Y: already leads to the root, no extra letter is added and Z: must be absent from the
    // list.
    drives.AddDriveAt('Y', "/");
    HostPlatform p(drives.Options());
    EXPECT_EQ(p.Drives(), (std::vector<std::string>{"C:", "Y:"}));
    EXPECT_EQ(p.DosPathOf("/etc"), "Y:\\ETC");
}

TEST_F(HostPathsTest, WithoutAPrefixTheOnlyDriveIsTheFileSystemRoot) {
    HostPlatformOptions o = drives.Options();
    // This directory is never created, so there is no drive table to read and the root takes C:
    // instead of Z:.
    o.winePrefix = drives.Root() + "/no-prefix-here";
    HostPlatform p(o);
    EXPECT_EQ(p.Drives(), (std::vector<std::string>{"C:"}));
    EXPECT_EQ(p.HostPathOf("C:\\"), "/");
    EXPECT_EQ(p.DosPathOf("/usr/lib"), "C:\\USR\\LIB");
}

TEST_F(HostPathsTest, MissingDriveRootIsNotReady) {
    // The target does not exist. The drive must still be listed, because being in the table and
    // being ready are separate questions.
    drives.AddDriveAt('E', drives.Root() + "/nowhere");
    HostPlatform p(drives.Options());
    const auto list = p.Drives();
    EXPECT_NE(std::find(list.begin(), list.end(), "E:"), list.end());
    EXPECT_FALSE(p.DriveReady("E:"));
    EXPECT_TRUE(p.DriveReady("C:"));
    // A letter that is not in the table answers false here, although path operations on it raise.
    EXPECT_FALSE(p.DriveReady("Q:"));
    EXPECT_THROW(p.FirstEntry("E:\\*.*", MaskDirectoriesAndHidden), PlatformError);
    EXPECT_THROW(p.ChangeDirectory("E:\\"), PlatformError);
    // ListFiles gives an empty list for a drive that is listed but not ready, while FirstEntry
    // raises. For a letter not in the table, ListFiles raises too.
    EXPECT_TRUE(p.ListFiles("E:\\*.*", MaskFiles).empty());
    EXPECT_THROW(p.FileAttributes("E:\\X.DLL"), PlatformError);
}

TEST_F(HostPathsTest, UnknownDriveRaises) {
    HostPlatform p(drives.Options());
    EXPECT_THROW(p.FileAttributes("Q:\\X.DLL"), PlatformError);
    EXPECT_THROW(p.ListFiles("Q:\\*.*", MaskFiles), PlatformError);
    EXPECT_THROW(p.CurrentDirectory("Q:"), PlatformError);
}

// Every operation that takes a path refuses a name that two host entries share in the DOS view.
struct PathOperation {
    // Printed when the expectation fails, since the loop's one EXPECT_THROW line would not tell
    // which operation broke.
    const char* name;
    std::function<void(HostPlatform&)> call;
};

TEST_F(HostPathsTest, AmbiguousNameIsRefusedByEveryPathOperation) {
    // The two names differ only in case, so the test needs a case-sensitive host file system. Both
    // read as C:\DUP\A.DLL.
    TempDrives::WriteFile(C("Dup/a.dll"), "lower");
    TempDrives::WriteFile(C("Dup/A.DLL"), "upper");
    TempDrives::WriteFile(C("Dup/other.dll"), "other");
    // Only Twin holds sub, yet C:\TWIN\SUB must be refused: a shared name in the middle of a path
    // is not settled by looking at which directory has the child.
    TempDrives::MakeDir(C("Twin/sub"));
    TempDrives::MakeDir(C("twin"));
    const std::string amb = "C:\\DUP\\A.DLL";
    // The unambiguous partner for operations with two paths, so that a refusal there comes from
    // the ambiguous one.
    const std::string fine = "C:\\DUP\\OTHER.DLL";
    std::uint8_t buffer[16];
    const std::vector<PathOperation> operations = {
        {"FileAttributes", [&](HostPlatform& p) { p.FileAttributes(amb); }},
        {"FileLength", [&](HostPlatform& p) { p.FileLength(amb); }},
        {"FileStamp", [&](HostPlatform& p) { p.FileStamp(amb); }},
        {"DeleteFile", [&](HostPlatform& p) { p.DeleteFile(amb); }},
        {"CopyFile source", [&](HostPlatform& p) { p.CopyFile(amb, "C:\\COPY.DLL"); }},
        {"CopyFile target", [&](HostPlatform& p) { p.CopyFile(fine, amb); }},
        {"SameEntry", [&](HostPlatform& p) { p.SameEntry(amb, fine); }},
        {"OpenTextFile read", [&](HostPlatform& p) { p.OpenTextFile(amb, TextMode::Read); }},
        {"OpenTextFile append", [&](HostPlatform& p) { p.OpenTextFile(amb, TextMode::Append); }},
        {"OpenTextFile write", [&](HostPlatform& p) { p.OpenTextFile(amb, TextMode::Write); }},
        {"ReplaceTextFile", [&](HostPlatform& p) { p.ReplaceTextFile(amb, {"x"}); }},
        {"VersionInfoSize",
         [&](HostPlatform& p) {
             std::uint32_t h = 0;
             p.VersionInfoSize(amb, h);
         }},
        {"VersionInfo", [&](HostPlatform& p) { p.VersionInfo(amb, 0, sizeof buffer, buffer); }},
        {"StartProgram", [&](HostPlatform& p) { p.StartProgram(amb + " argument"); }},
        {"HostPathOf", [&](HostPlatform& p) { p.HostPathOf(amb); }},
        {"ChangeDirectory", [&](HostPlatform& p) { p.ChangeDirectory("C:\\TWIN"); }},
        {"ListFiles", [&](HostPlatform& p) { p.ListFiles("C:\\TWIN\\*.*", MaskFiles); }},
        {"FirstEntry", [&](HostPlatform& p) { p.FirstEntry("C:\\TWIN\\*.*", 18); }},
        {"path through it", [&](HostPlatform& p) { p.FileAttributes("C:\\TWIN\\SUB"); }},
    };
    HostPlatform p(drives.Options());
    for (const PathOperation& op : operations) {
        EXPECT_THROW(op.call(p), PlatformError) << op.name;
    }
    // A refusal has to come before any change: neither file may be deleted, overwritten or
    // appended to.
    EXPECT_EQ(TempDrives::ReadFile(C("Dup/a.dll")), "lower");
    EXPECT_EQ(TempDrives::ReadFile(C("Dup/A.DLL")), "upper");
    EXPECT_FALSE(fs::exists(C("COPY.DLL")));
    // The three entries are a.dll, A.DLL and other.dll. A fourth would mean that a refused write
    // or copy left something behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(C("Dup")), fs::directory_iterator()), 3);
    // A listing offers only the names that can be addressed.
    EXPECT_EQ(p.ListFiles("C:\\DUP\\*.*", MaskFiles), std::vector<std::string>{"OTHER.DLL"});
}

TEST_F(HostPathsTest, EachDriveKeepsItsOwnCurrentDirectory) {
    TempDrives::WriteFile(C("Windows/System/Foo.Dll"), "abc");
    const std::string d = drives.AddDrive('D');
    TempDrives::MakeDir(d + "/Games");
    HostPlatform p(drives.Options());
    EXPECT_EQ(p.CurrentDirectory("D:"), "D:\\");
    // Changing directory also makes the path's drive the current one.
    p.ChangeDirectory("c:\\windows\\system");
    EXPECT_EQ(p.CurrentDrive(), "C:");
    EXPECT_EQ(p.CurrentDirectory("C:"), "C:\\WINDOWS\\SYSTEM");
    // Names without a directory are looked up in the current directory.
    EXPECT_EQ(p.FirstEntry("FOO.*", MaskFiles), "FOO.DLL");
    EXPECT_EQ(p.FileLength("foo.dll"), 3);
    p.ChangeDirectory("D:\\GAMES\\");
    EXPECT_EQ(p.CurrentDrive(), "D:");
    EXPECT_EQ(p.CurrentDirectory("D:"), "D:\\GAMES");
    EXPECT_EQ(p.CurrentDirectory("C:"), "C:\\WINDOWS\\SYSTEM");
    // With no backslash after the colon the name is relative to C:'s own directory, even though D:
    // is current. It resolves to C:\WINDOWS\SYSTEM\FOO.DLL, the three-byte file.
    EXPECT_EQ(p.FileLength("C:FOO.DLL"), 3);
    p.ChangeDirectory("D:\\GAMES\\..");
    EXPECT_EQ(p.CurrentDirectory("D:"), "D:\\");
    EXPECT_THROW(p.ChangeDirectory("C:\\MISSING"), PlatformError);
    EXPECT_THROW(p.ChangeDirectory("C:\\WINDOWS\\SYSTEM\\FOO.DLL"), PlatformError);
    // The two failed changes, one to a missing directory and one to a file, must leave the earlier
    // state in place.
    EXPECT_EQ(p.CurrentDirectory("D:"), "D:\\");
}

TEST_F(HostPathsTest, CurrentDirectoryStartsAtTheProcessWorkingDirectory) {
    TempDrives::MakeDir(C("Work/Here"));
    const fs::path saved = fs::current_path();
    fs::current_path(C("Work/Here"));
    HostPlatform p(drives.Options());
    // Restored before the questions are asked, so the answers show that the starting directory was
    // taken when the platform was built.
    fs::current_path(saved);
    EXPECT_EQ(p.CurrentDrive(), "C:");
    EXPECT_EQ(p.CurrentDirectory("C:"), "C:\\WORK\\HERE");
}

TEST_F(HostPathsTest, ProgramDirectoryIsADosPath) {
    HostPlatform p(drives.Options());
    EXPECT_EQ(p.ProgramDirectory(), "C:\\CORVANE");
}

TEST_F(HostPathsTest, ProgramDirectoryAtADriveRootEndsWithOneBackslash) {
    const std::string d = drives.AddDrive('D');
    TempDrives::WriteFile(d + "/corvane", "");
    HostPlatformOptions o = drives.Options();
    o.programHostPath = d + "/corvane";
    HostPlatform p(o);
    // The backslash belongs to the root itself; elsewhere the program directory has none at its
    // end, as in C:\CORVANE.
    EXPECT_EQ(p.ProgramDirectory(), "D:\\");
}

TEST_F(HostPathsTest, SameEntryFollowsDifferentTextsToOneFile) {
    TempDrives::WriteFile(C("Lib/One.dll"), "1");
    TempDrives::WriteFile(C("Lib/Two.dll"), "2");
    // L: leads to the same host directory as C:\LIB, which gives each file in it two DOS names.
    drives.AddDriveAt('L', C("Lib"));
    HostPlatform p(drives.Options());
    EXPECT_TRUE(p.SameEntry("C:\\LIB\\ONE.DLL", "L:\\one.dll"));
    EXPECT_TRUE(p.SameEntry("C:\\LIB", "L:"));
    EXPECT_FALSE(p.SameEntry("C:\\LIB\\ONE.DLL", "L:\\TWO.DLL"));
    // A missing entry makes the answer false, whereas an ambiguous name raises.
    EXPECT_FALSE(p.SameEntry("C:\\LIB\\ONE.DLL", "L:\\MISSING.DLL"));
}

TEST_F(HostPathsTest, InvalidPathsRaise) {
    HostPlatform p(drives.Options());
    EXPECT_THROW(p.FileAttributes(""), PlatformError);
    EXPECT_THROW(p.FileAttributes("C:\\A/B"), PlatformError);
    // The explicit length of 6 keeps the zero byte and the B after it. Built from the literal
    // alone, the string would stop at C:\A and be a valid path.
    EXPECT_THROW(p.FileAttributes(std::string("C:\\A\0B", 6)), PlatformError);
    EXPECT_THROW(p.FileAttributes("C:\\TAB\tNAME"), PlatformError);
}

}  // namespace
}  // namespace corvane
