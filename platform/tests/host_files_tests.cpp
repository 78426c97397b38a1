// Files on the host: length and stamp, deletion, safe copies, text files and their replacement.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "platform/HostPlatform.h"
#include "platform/tests/host_test_support.h"
#include "tests/support/TempDrive.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::TempDrives;

// Prepares files below a temporary drive C with host calls, runs HostPlatform operations on them
// through DOS paths such as C:\T\OLD.DLL, and checks what is then on the host's disk. The platform
// is created after the starting files and modes are in place, and failures are expected as
// PlatformError. Tests of permissions open the drive to everyone first and then give up root,
// since root would pass the mode checks they rely on. Sorted directory listings show whether an
// operation left an extra entry, such as a temporary file or a second name differing in case.
std::vector<std::string> NamesIn(const std::string& hostDir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(hostDir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class HostFilesTest : public ::testing::Test {
protected:
    // Takes a host path, so slashes and case count here: C("T/old.dll") names exactly that file,
    // while the same file is reached as C:\T\OLD.DLL through the platform.
    std::string C(const std::string& rel) const { return drives.DriveC() + "/" + rel; }

    // A member of the fixture, so it outlives the HostPlatform objects created in the test bodies.
    TempDrives drives;
};

TEST_F(HostFilesTest, LengthIsSixtyFourBit) {
    TempDrives::WriteFile(C("Big/huge.dat"), "");
    // 3221225489 bytes, past the signed 32-bit limit of 2147483647: a length kept in an int would
    // come back negative.
    const std::int64_t size = 3LL * 1024 * 1024 * 1024 + 17;
    ASSERT_EQ(truncate(C("Big/huge.dat").c_str(), size), 0);  // sparse: takes no space
    HostPlatform p(drives.Options());
    EXPECT_EQ(p.FileLength("C:\\BIG\\HUGE.DAT"), size);
    // A missing file and a directory both raise, so a caller cannot mistake either for an empty
    // file.
    EXPECT_THROW(p.FileLength("C:\\BIG\\MISSING.DAT"), PlatformError);
    EXPECT_THROW(p.FileLength("C:\\BIG"), PlatformError);
}

TEST_F(HostFilesTest, StampIsTheLocalModificationTime) {
    TempDrives::WriteFile(C("T/old.dll"), "x");
    std::tm local{};
    local.tm_year = 2001 - 1900;
    // Months count from 0 in std::tm, so 1 is February, while DateTime below counts them from 1.
    local.tm_mon = 1;
    local.tm_mday = 3;
    local.tm_hour = 4;
    local.tm_min = 5;
    local.tm_sec = 6;
    // Leaves it to mktime whether summer time held on that date; a fixed guess could shift the
    // hour by one in some time zones.
    local.tm_isdst = -1;
    // The first entry is the access time, the second the modification time.
    const timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, C("T/old.dll").c_str(), times, 0), 0);
    HostPlatform p(drives.Options());
    EXPECT_EQ(p.FileStamp("C:\\T\\OLD.DLL"), (DateTime{2001, 2, 3, 4, 5, 6}));
    EXPECT_THROW(p.FileStamp("C:\\T\\MISSING.DLL"), PlatformError);
}

TEST_F(HostFilesTest, DeleteRemovesTheFileAndRaisesWhenMissing) {
    TempDrives::WriteFile(C("T/Gone.dll"), "x");
    HostPlatform p(drives.Options());
    // The upper-case path must find Gone.dll, whose host name differs in case.
    p.DeleteFile("C:\\T\\GONE.DLL");
    EXPECT_FALSE(fs::exists(C("T/Gone.dll")));
    EXPECT_THROW(p.DeleteFile("C:\\T\\GONE.DLL"), PlatformError);
}

TEST_F(HostFilesTest, DeleteNeverRemovesADirectory) {
    // The directory is empty, so a removal that also accepted directories would succeed and show
    // up here.
    TempDrives::MakeDir(C("T/Dir.dll"));
    HostPlatform p(drives.Options());
    EXPECT_THROW(p.DeleteFile("C:\\T\\DIR.DLL"), PlatformError);
    EXPECT_TRUE(fs::is_directory(C("T/Dir.dll")));
}

TEST_F(HostFilesTest, DeleteRefusesAReadOnlyFile) {
    // On the host, unlinking asks for write permission on the directory and not on the file, so
    // the refusal has to come from the platform looking at the file's own mode.
    TempDrives::WriteFile(C("T/ro.dll"), "x");
    chmod(C("T/ro.dll").c_str(), 0444);
    chmod(C("T").c_str(), 0777);  // the directory itself would allow the unlink
    testing::OpenToEveryone(drives.DriveC());
    // Root ignores mode bits, so the check means something only without its privileges. Where they
    // cannot be dropped, the test is skipped.
    testing::UnprivilegedScope user;
    if (!user.ok()) GTEST_SKIP() << "root cannot give up its privileges here";
    HostPlatform p(drives.Options());
    EXPECT_THROW(p.DeleteFile("C:\\T\\RO.DLL"), PlatformError);
    EXPECT_TRUE(fs::exists(C("T/ro.dll")));
}

TEST_F(HostFilesTest, CopyReplacesTheTargetWithAFullCopy) {
    std::string content(300000, 'n');
    // Every seventh byte gets a value from 0 to 250, starting with a zero byte at index 0; index
    // 252 gets 1. Zero bytes, line ends and values above 127 all occur, so a copy that treats the
    // content as text would differ.
    for (std::size_t i = 0; i < content.size(); i += 7) content[i] = static_cast<char>(i % 251);
    TempDrives::WriteFile(C("Src/x.dll"), content);
    TempDrives::WriteFile(C("Dst/X.Dll"), "old");
    // A time far in the past: equal stamps at the end then mean that the copy took over the
    // source's time, not that both files were written just now.
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, C("Src/x.dll").c_str(), times, 0), 0);
    HostPlatform p(drives.Options());
    p.CopyFile("C:\\SRC\\X.DLL", "C:\\DST\\X.DLL");
    // The existing entry is replaced, not joined by a second one differing in case.
    EXPECT_EQ(NamesIn(C("Dst")), std::vector<std::string>{"X.Dll"});
    EXPECT_EQ(TempDrives::ReadFile(C("Dst/X.Dll")), content);
    EXPECT_EQ(TempDrives::ReadFile(C("Src/x.dll")), content);
    EXPECT_EQ(p.FileStamp("C:\\DST\\X.DLL"), p.FileStamp("C:\\SRC\\X.DLL"));
}

// With no entry to match in the target directory, the new file gets the spelling of the DOS path,
// here upper case.
TEST_F(HostFilesTest, CopyToANewNameKeepsTheNameAsGiven) {
    TempDrives::WriteFile(C("Src/x.dll"), "abc");
    TempDrives::MakeDir(C("Dst"));
    HostPlatform p(drives.Options());
    p.CopyFile("C:\\SRC\\X.DLL", "C:\\DST\\NEW.DLL");
    EXPECT_EQ(NamesIn(C("Dst")), std::vector<std::string>{"NEW.DLL"});
    EXPECT_EQ(TempDrives::ReadFile(C("Dst/NEW.DLL")), "abc");
    // The four refusals are a missing source, a directory as source, a missing target directory
    // and a directory as target; the last does not mean copying into that directory.
    EXPECT_THROW(p.CopyFile("C:\\SRC\\MISSING.DLL", "C:\\DST\\M.DLL"), PlatformError);
    EXPECT_THROW(p.CopyFile("C:\\SRC", "C:\\DST\\DIR.DLL"), PlatformError);
    EXPECT_THROW(p.CopyFile("C:\\SRC\\X.DLL", "C:\\NODIR\\X.DLL"), PlatformError);
    EXPECT_THROW(p.CopyFile("C:\\SRC\\X.DLL", "C:\\DST"), PlatformError);
}

struct FailingWrite {
    // Bytes a copy may write before its writes start to fail.
    std::int64_t after;
};

// Not derived from HostFilesTest, so the test body makes its own drives.
class CopyFailureTest : public ::testing::TestWithParam<FailingWrite> {};

TEST_P(CopyFailureTest, FailedWriteLeavesTheOldTargetAndNoTemporaryFile) {
    TempDrives drives;
    const std::string c = drives.DriveC();
    // 3145728 bytes, so that the largest failing point, 3145727, still falls one byte short of a
    // full copy.
    TempDrives::WriteFile(c + "/Src/x.dll", std::string(3 << 20, 's'));
    TempDrives::WriteFile(c + "/Dst/x.dll", "old");
    HostPlatform p(drives.Options());
    // The setting stays in force until it is changed: the copy to NEW.DLL further down fails by it
    // too.
    p.FailCopyWritesAfter(GetParam().after);
    EXPECT_THROW(p.CopyFile("C:\\SRC\\X.DLL", "C:\\DST\\X.DLL"), PlatformError);
    EXPECT_EQ(TempDrives::ReadFile(c + "/Dst/x.dll"), "old");
    EXPECT_EQ(NamesIn(c + "/Dst"), std::vector<std::string>{"x.dll"});
    // A new target is not left behind half written either.
    EXPECT_THROW(p.CopyFile("C:\\SRC\\X.DLL", "C:\\DST\\NEW.DLL"), PlatformError);
    EXPECT_EQ(NamesIn(c + "/Dst"), std::vector<std::string>{"x.dll"});
    // -1 turns the failure off. The same platform object must then copy normally, so the failed
    // attempts may leave nothing behind that blocks a later one.
    p.FailCopyWritesAfter(-1);
    p.CopyFile("C:\\SRC\\X.DLL", "C:\\DST\\X.DLL");
    EXPECT_EQ(TempDrives::ReadFile(c + "/Dst/x.dll").size(), std::size_t{3 << 20});
}

// The points lie before the first byte, early in the file, at 1048576 bytes, and just before the
// last byte.
INSTANTIATE_TEST_SUITE_P(Points, CopyFailureTest,
                         ::testing::Values(FailingWrite{0}, FailingWrite{1000},
                                           FailingWrite{1 << 20}, FailingWrite{(3 << 20) - 1}),
                         [](const ::testing::TestParamInfo<FailingWrite>& row) {
                             // Gives names such as After1000Bytes; the framework wants them unique
                             // and made of letters, digits and underscores.
                             return "After" + std::to_string(row.param.after) + "Bytes";
                         });

TEST_F(HostFilesTest, CopyIntoAReadOnlyDirectoryFailsAndLeavesTheTarget) {
    TempDrives::WriteFile(C("Src/x.dll"), "new");
    TempDrives::WriteFile(C("Dst/x.dll"), "old");
    // Without write permission on the directory, no temporary file can be created in it and no
    // entry replaced.
    chmod(C("Dst").c_str(), 0555);
    testing::OpenToEveryone(drives.DriveC());
    {
        // The inner block ends the unprivileged part, so the checks and the chmod after it run
        // with the test's own rights again.
        testing::UnprivilegedScope user;
        if (!user.ok()) GTEST_SKIP() << "root cannot give up its privileges here";
        HostPlatform p(drives.Options());
        EXPECT_THROW(p.CopyFile("C:\\SRC\\X.DLL", "C:\\DST\\X.DLL"), PlatformError);
    }
    EXPECT_EQ(TempDrives::ReadFile(C("Dst/x.dll")), "old");
    EXPECT_EQ(NamesIn(C("Dst")), std::vector<std::string>{"x.dll"});
    // An ordinary user could not remove the directory's entries while it lacks write permission.
    chmod(C("Dst").c_str(), 0755);
}

TEST_F(HostFilesTest, CopyRefusesToReplaceAReadOnlyTarget) {
    TempDrives::WriteFile(C("Src/x.dll"), "new");
    TempDrives::WriteFile(C("Dst/x.dll"), "old");
    chmod(C("Dst/x.dll").c_str(), 0444);
    // The writable directory would allow a rename over the target, so only the target's own mode
    // can be the reason for the refusal.
    chmod(C("Dst").c_str(), 0777);
    testing::OpenToEveryone(drives.DriveC());
    {
        testing::UnprivilegedScope user;
        if (!user.ok()) GTEST_SKIP() << "root cannot give up its privileges here";
        HostPlatform p(drives.Options());
        EXPECT_THROW(p.CopyFile("C:\\SRC\\X.DLL", "C:\\DST\\X.DLL"), PlatformError);
    }
    EXPECT_EQ(TempDrives::ReadFile(C("Dst/x.dll")), "old");
}

TEST_F(HostFilesTest, TextLinesRoundTripWithCrLf) {
    TempDrives::MakeDir(C("T"));
    HostPlatform p(drives.Options());
    const int out = p.OpenTextFile("C:\\T\\LOG.TXT", TextMode::Write);
    EXPECT_EQ(out, 1);
    p.WriteLine(out, "one");
    // Each line is with the system at once, before the file is closed.
    EXPECT_EQ(TempDrives::ReadFile(C("T/LOG.TXT")), "one\r\n");
    // An empty line is written as its line end alone.
    p.WriteLine(out, "");
    p.WriteLine(out, "three\tTabbed");
    p.CloseFile(out);
    EXPECT_EQ(TempDrives::ReadFile(C("T/LOG.TXT")), "one\r\n\r\nthree\tTabbed\r\n");

    // The file was created as LOG.TXT; opening it for reading ignores case as well.
    const int in = p.OpenTextFile("C:\\T\\log.txt", TextMode::Read);
    EXPECT_FALSE(p.AtEndOfFile(in));
    EXPECT_EQ(p.ReadLine(in), "one");
    EXPECT_EQ(p.ReadLine(in), "");
    EXPECT_EQ(p.ReadLine(in), "three\tTabbed");
    // The end is known as soon as the last line has been read, without a failing read first.
    EXPECT_TRUE(p.AtEndOfFile(in));
    EXPECT_THROW(p.ReadLine(in), PlatformError);
    p.Rewind(in);
    EXPECT_FALSE(p.AtEndOfFile(in));
    EXPECT_EQ(p.ReadLine(in), "one");
    // A handle opened for reading refuses writes, and once closed it refuses reads too.
    EXPECT_THROW(p.WriteLine(in, "no"), PlatformError);
    p.CloseFile(in);
    EXPECT_THROW(p.ReadLine(in), PlatformError);
}

TEST_F(HostFilesTest, AppendCreatesAndAddsWriteEmpties) {
    TempDrives::MakeDir(C("T"));
    HostPlatform p(drives.Options());
    int h = p.OpenTextFile("C:\\T\\DELETED.LST", TextMode::Append);
    p.WriteLine(h, "first");
    p.CloseFile(h);
    h = p.OpenTextFile("C:\\T\\DELETED.LST", TextMode::Append);
    p.WriteLine(h, "second");
    p.CloseFile(h);
    EXPECT_EQ(TempDrives::ReadFile(C("T/DELETED.LST")), "first\r\nsecond\r\n");
    // Opening for writing empties the file at once, even if no line follows.
    h = p.OpenTextFile("C:\\T\\DELETED.LST", TextMode::Write);
    p.CloseFile(h);
    EXPECT_EQ(TempDrives::ReadFile(C("T/DELETED.LST")), "");
    EXPECT_THROW(p.OpenTextFile("C:\\T\\MISSING.TXT", TextMode::Read), PlatformError);
    EXPECT_THROW(p.OpenTextFile("C:\\NODIR\\NEW.TXT", TextMode::Append), PlatformError);
}

TEST_F(HostFilesTest, ReadAcceptsBareLineFeedsAndALastLineWithoutEnd) {
    // Four lines: "a" ends in a bare line feed, "b" in CR LF, the third is empty and "last" has no
    // end. No carriage return may show up in the results.
    TempDrives::WriteFile(C("T/unix.txt"), "a\nb\r\n\nlast");
    HostPlatform p(drives.Options());
    const int h = p.OpenTextFile("C:\\T\\UNIX.TXT", TextMode::Read);
    EXPECT_EQ(p.ReadLine(h), "a");
    EXPECT_EQ(p.ReadLine(h), "b");
    EXPECT_EQ(p.ReadLine(h), "");
    EXPECT_EQ(p.ReadLine(h), "last");
    EXPECT_TRUE(p.AtEndOfFile(h));
    p.CloseFile(h);
}

TEST_F(HostFilesTest, HandlesAreSmallNumbersReusedAfterClosing) {
    TempDrives::WriteFile(C("T/a.txt"), "a");
    HostPlatform p(drives.Options());
    const int a = p.OpenTextFile("C:\\T\\A.TXT", TextMode::Read);
    const int b = p.OpenTextFile("C:\\T\\A.TXT", TextMode::Read);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    p.CloseFile(a);
    // The lowest free number is given out, so this is 1 again and not 3, while handle 2 is still
    // open.
    EXPECT_EQ(p.OpenTextFile("C:\\T\\A.TXT", TextMode::Read), 1);
}

TEST_F(HostFilesTest, ReplaceTextFileSwapsTheWholeFile) {
    TempDrives::WriteFile(C("Prog/corvan.fil"), "old content\r\n");
    // A mode unlike the usual 0644, so that its survival shows it was carried over to the new
    // content.
    chmod(C("Prog/corvan.fil").c_str(), 0640);
    HostPlatform p(drives.Options());
    p.ReplaceTextFile("C:\\PROG\\CORVAN.FIL", {".main", "", "1"});
    EXPECT_EQ(TempDrives::ReadFile(C("Prog/corvan.fil")), ".main\r\n\r\n1\r\n");
    EXPECT_EQ(NamesIn(C("Prog")), std::vector<std::string>{"corvan.fil"});
    struct stat st {};
    ASSERT_EQ(stat(C("Prog/corvan.fil").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No lines give an empty file, and a target that does not exist yet is created under the name
    // given.
    p.ReplaceTextFile("C:\\PROG\\NEW.FIL", {});
    EXPECT_EQ(TempDrives::ReadFile(C("Prog/NEW.FIL")), "");
    EXPECT_THROW(p.ReplaceTextFile("C:\\NODIR\\X.FIL", {"x"}), PlatformError);
}

// A text file far larger than any the program writes (sparse: it takes no space) is read up to a
// bound and ends there: the lines before the bound are all read, nothing waits on the rest.
TEST_F(HostFilesTest, AHugeTextFileEndsAtABoundFarAboveItsOwnFiles) {
    TempDrives::WriteFile(C("Prog/corvan.fil"), ".main\r\nfirst\r\nsecond\r\n");
    // 8589934592 bytes; after the 22 bytes of text the file reads as zeros.
    const std::int64_t huge = 8LL << 30;
    ASSERT_EQ(truncate(C("Prog/corvan.fil").c_str(), huge), 0);
    HostPlatform p(drives.Options());
    const int h = p.OpenTextFile("C:\\PROG\\CORVAN.FIL", TextMode::Read);
    EXPECT_EQ(p.ReadLine(h), ".main");
    EXPECT_EQ(p.ReadLine(h), "first");
    EXPECT_EQ(p.ReadLine(h), "second");
    const std::string rest = p.ReadLine(h);  // zero bytes without a line end, cut at the bound
    // The bound itself is not fixed here, just its range: from 1048576 bytes up to, but not
    // including, 1073741824.
    EXPECT_GE(rest.size(), std::size_t{1} << 20);
    EXPECT_LT(rest.size(), std::size_t{1} << 30);
    EXPECT_TRUE(p.AtEndOfFile(h));
    EXPECT_THROW(p.ReadLine(h), PlatformError);
    // A rewind starts again from the first line.
    p.Rewind(h);
    EXPECT_EQ(p.ReadLine(h), ".main");
    p.CloseFile(h);
}

TEST_F(HostFilesTest, LongLinesAndManyLinesReadBackWhole) {
    const std::string longLine(3 << 20, 'L');  // many reads' worth without a line end
    std::string content = longLine + "\r\n";
    // These lines end in bare line feeds after a first line ending in CR LF, so both kinds occur
    // in one file.
    for (int i = 0; i < 100000; ++i) content += std::to_string(i) + "\n";
    content += "last";
    TempDrives::WriteFile(C("T/lines.txt"), content);
    HostPlatform p(drives.Options());
    const int h = p.OpenTextFile("C:\\T\\LINES.TXT", TextMode::Read);
    EXPECT_EQ(p.ReadLine(h), longLine);
    // ASSERT stops at the first wrong line; EXPECT could report up to 100000 failures after a
    // single slip.
    for (int i = 0; i < 100000; ++i) ASSERT_EQ(p.ReadLine(h), std::to_string(i));
    EXPECT_EQ(p.ReadLine(h), "last");
    EXPECT_TRUE(p.AtEndOfFile(h));
    p.CloseFile(h);
}

}  // namespace
}  // namespace corvane
