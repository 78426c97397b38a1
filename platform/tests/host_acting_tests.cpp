// Acting on files on a disk that others change: every operation that changes, removes or
// creates a file finds its way from the drive root at that moment and follows no link, and its
// errors name DOS paths only.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/HostPlatform.h"
#include "tests/support/TempDrive.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::TempDrives;

// One operation that changes, removes or creates C:\T\SUB\X.DLL.
struct ActingCase {
    // Becomes the suffix of the test's name through PrintActing. The letters "New" in it also
    // decide which cases AFileReplacedByALinkIsNotActedOn skips.
    const char* name;
    std::function<void(HostPlatform&)> act;
};

// Sorted because directory_iterator gives no fixed order, so the result can be compared with a
// literal list.
std::vector<std::string> NamesIn(const std::string& hostDir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(hostDir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string PrintActing(const ::testing::TestParamInfo<ActingCase>& info) {
    return info.param.name;
}

const std::vector<ActingCase>& ActingCases() {
    static const std::vector<ActingCase> cases = {
        {"Delete", [](HostPlatform& p) { p.DeleteFile("C:\\T\\SUB\\X.DLL"); }},
        {"MoveToTrash", [](HostPlatform& p) { p.MoveToTrash("C:\\T\\SUB\\X.DLL"); }},
        {"CopyOver", [](HostPlatform& p) { p.CopyFile("C:\\SRC\\X.DLL", "C:\\T\\SUB\\X.DLL"); }},
        {"CopyNew", [](HostPlatform& p) { p.CopyFile("C:\\SRC\\X.DLL", "C:\\T\\SUB\\NEW.DLL"); }},
        {"Append",
         [](HostPlatform& p) {
             // No text is written between opening and closing, so the contents alone might not
             // show an append through a link; the expected PlatformError does.
             p.CloseFile(p.OpenTextFile("C:\\T\\SUB\\X.DLL", TextMode::Append));
         }},
        {"Write",
         [](HostPlatform& p) {
             p.CloseFile(p.OpenTextFile("C:\\T\\SUB\\X.DLL", TextMode::Write));
         }},
        {"AppendNew",
         [](HostPlatform& p) {
             // NEW.DLL does not exist beforehand, so a followed directory link would show as a
             // second name in the outside directory.
             p.CloseFile(p.OpenTextFile("C:\\T\\SUB\\NEW.DLL", TextMode::Append));
         }},
        {"Replace", [](HostPlatform& p) { p.ReplaceTextFile("C:\\T\\SUB\\X.DLL", {"new"}); }},
    };
    return cases;
}

class HostActingTest : public ::testing::TestWithParam<ActingCase> {
protected:
    void SetUp() override {
        outside = drives.Root() + "/outside";  // on no drive
        // The outside file bears the same name as the one in SUB, so a followed link would find a
        // real target. The three texts differ, which tells a copied or overwritten file from an
        // untouched one.
        TempDrives::WriteFile(outside + "/X.DLL", "outside");
        TempDrives::WriteFile(drives.DriveC() + "/T/SUB/X.DLL", "inside");
        TempDrives::WriteFile(drives.DriveC() + "/SRC/X.DLL", "source");
    }
    void ExpectOutsideUntouched() {
        // The names show a file added or removed, the contents below one overwritten in place.
        EXPECT_EQ(NamesIn(outside), std::vector<std::string>{"X.DLL"});
        EXPECT_EQ(TempDrives::ReadFile(outside + "/X.DLL"), "outside");
    }

    TempDrives drives;
    std::string outside;
};

// The search listed C:\T\SUB; then SUB was replaced by a link to a directory on no drive.
TEST_P(HostActingTest, ADirectoryReplacedByALinkAfterTheListingLeadsNowhere) {
    HostPlatform p(drives.Options());
    // The same platform object answers before and after the swap, so whatever it kept from these
    // calls is out of date when the operation runs.
    ASSERT_EQ(p.ListFiles("C:\\T\\SUB\\*.*", MaskFiles), std::vector<std::string>{"X.DLL"});
    ASSERT_EQ(p.FileAttributes("C:\\T\\SUB\\X.DLL"), 0);
    fs::rename(drives.DriveC() + "/T/SUB", drives.DriveC() + "/T/SUB.OLD");
    fs::create_directory_symlink(outside, drives.DriveC() + "/T/SUB");

    EXPECT_THROW(GetParam().act(p), PlatformError);
    ExpectOutsideUntouched();
}

// The file itself replaced by a link to a file on no drive: not written through, not removed.
TEST_P(HostActingTest, AFileReplacedByALinkIsNotActedOn) {
    // CopyNew and AppendNew act on NEW.DLL, which the link at X.DLL does not stand in the way of,
    // so no error could be expected of them.
    if (std::string(GetParam().name).find("New") != std::string::npos) {
        GTEST_SKIP() << "creates another name";
    }
    HostPlatform p(drives.Options());
    // "inside" has 6 bytes and "outside" 7, so this length proves the real file was seen before
    // the swap.
    ASSERT_EQ(p.FileLength("C:\\T\\SUB\\X.DLL"), 6);
    fs::remove(drives.DriveC() + "/T/SUB/X.DLL");
    fs::create_symlink(outside + "/X.DLL", drives.DriveC() + "/T/SUB/X.DLL");

    EXPECT_THROW(GetParam().act(p), PlatformError);
    ExpectOutsideUntouched();
    // is_symlink looks at the link itself. This catches a delete that takes the link away, or a
    // replacement put over it, both of which leave the outside file as it was.
    EXPECT_TRUE(fs::is_symlink(drives.DriveC() + "/T/SUB/X.DLL"));
}

INSTANTIATE_TEST_SUITE_P(Operations, HostActingTest, ::testing::ValuesIn(ActingCases()),
                         PrintActing);

TEST(HostActingTreeTest, ADirectoryReplacedByALinkIsNotListed) {
    TempDrives drives;
    const std::string outside = drives.Root() + "/outside";
    TempDrives::WriteFile(outside + "/FAR.DLL", "far");
    TempDrives::WriteFile(drives.DriveC() + "/T/SUB/NEAR.DLL", "near");
    HostPlatform p(drives.Options());
    ASSERT_EQ(p.ListFiles("C:\\T\\SUB\\*.DLL", MaskFiles), std::vector<std::string>{"NEAR.DLL"});
    fs::rename(drives.DriveC() + "/T/SUB", drives.DriveC() + "/T/SUB.OLD");
    fs::create_directory_symlink(outside, drives.DriveC() + "/T/SUB");
    // Listing gives an empty result here rather than an error. NEAR.DLL would mean an old answer,
    // FAR.DLL a followed link.
    EXPECT_TRUE(p.ListFiles("C:\\T\\SUB\\*.DLL", MaskFiles).empty());
    // Not even "." is given.
    EXPECT_EQ(p.FirstEntry("C:\\T\\SUB\\*.*", MaskDirectoriesAndHidden), "");
    // Nor through a link higher up.
    TempDrives::WriteFile(outside + "/DEEP/FAR.DLL", "far");
    // DEEP is a real directory inside the outside one, so the only link on this path is T, one
    // level above the directory listed.
    fs::rename(drives.DriveC() + "/T", drives.DriveC() + "/T.OLD");
    fs::create_directory_symlink(outside, drives.DriveC() + "/T");
    EXPECT_TRUE(p.ListFiles("C:\\T\\DEEP\\*.DLL", MaskFiles).empty());
}

TEST(HostActingMessagesTest, AFailedCopyNamesDosPathsOnly) {
    TempDrives drives;
    const std::string mountPoint = drives.Root() + "/ro";
    TempDrives::MakeDir(mountPoint);
    // Mounting needs privileges the test process may lack, hence a skip and not a failure.
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a read-only file system here";
    }
    drives.AddDriveAt('R', mountPoint);
    TempDrives::WriteFile(drives.DriveC() + "/SRC/X.DLL", "source");
    std::string message;
    {
        // The inner scope ends the platform before the unmount, since a file still open on the
        // mount would keep it busy.
        HostPlatform p(drives.Options());
        try {
            p.CopyFile("C:\\SRC\\X.DLL", "R:\\X.DLL");
        } catch (const PlatformError& e) {
            message = e.what();
        }
    }
    umount(mountPoint.c_str());
    // If the copy raised nothing, the message is still empty and this check fails.
    EXPECT_NE(message.find("R:"), std::string::npos) << message;
    EXPECT_EQ(message.find(drives.Root()), std::string::npos) << message;
    // A DOS path is written with backslashes, so any slash would betray a host path, even one
    // outside the temporary root.
    EXPECT_EQ(message.find('/'), std::string::npos) << message;
}

}  // namespace
}  // namespace corvane
