/*
 * Runs PerformArchive against real files in temporary host directories that stand for DOS drives,
 * and DirectoryPart against a table of paths. Each archive test puts files in place through host
 * paths, makes the call with DOS paths, and then checks three things: the returned string, the
 * messages the scripted prompt recorded, and the bytes and names left on the host. A successful
 * result is a letter, C for copied or M for moved, followed by the DOS path of the target. An
 * empty result goes with a refusal, a declined question or a failed copy, after which source and
 * target must be as they were.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>

#include "fileops/Archive.h"
#include "fileops/tests/FileOpsTesting.h"
#include "platform/testing/ScriptedPrompt.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDrive.h"

namespace corvane {
namespace {

using testing::Exists;
using testing::MapHolder;
using testing::NamesIn;
using testing::ObservedPlatform;
using testing::ScriptedPrompt;
using testing::TempDrives;

// The expected texts are spelled out here, so a changed wording in the program fails these tests.
const std::string SameDirectory = "Source and destination directories must be different";
const std::string InUse = "File is currently in use";

struct DirectoryPartCase {
    const char* path;
    const char* part;
};

class FileOpsDirectoryPartTest : public ::testing::TestWithParam<DirectoryPartCase> {};

TEST_P(FileOpsDirectoryPartTest, CutsAfterTheLastBackslash) {
    EXPECT_EQ(DirectoryPart(GetParam().path), GetParam().part);
}

// The edge cases are a path that already ends in a backslash, which comes back whole, and a name
// with no backslash or an empty path, which both give an empty part.
INSTANTIATE_TEST_SUITE_P(
    Paths, FileOpsDirectoryPartTest,
    ::testing::Values(DirectoryPartCase{"C:\\WINDOWS\\SAMPLE.DLL", "C:\\WINDOWS\\"},
                      DirectoryPartCase{"C:\\SAMPLE.DLL", "C:\\"},
                      DirectoryPartCase{"C:\\A\\B\\C.DLL", "C:\\A\\B\\"},
                      DirectoryPartCase{"C:\\A\\B\\", "C:\\A\\B\\"},
                      DirectoryPartCase{"SAMPLE.DLL", ""}, DirectoryPartCase{"", ""}),
    [](const ::testing::TestParamInfo<DirectoryPartCase>& row) {
        // GoogleTest wants a unique name of letters, digits and underscores for each row, so the
        // raw path cannot serve as one.
        return corvane::testing::CaseIdentifier(row.param.path);
    });

class FileOpsArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        source = drives.DriveC() + "/WIN/SAMPLE.DLL";
        TempDrives::WriteFile(source, sourceBytes);
    }

    // Declared first because the members below are built from it in this order; it is also
    // destroyed last, after the platform that uses its directories.
    TempDrives drives;
    // Before the platform, which reads the drive table once.
    std::string driveD = drives.AddDrive('D');
    std::string source;
    // 5014 bytes in all. The different ending makes a copy that lost its tail show up in a
    // comparison.
    const std::string sourceBytes = std::string(5000, 'S') + "end of library";
    ObservedPlatform platform{drives.Options()};
    ScriptedPrompt prompt;
};

// With move false the source must survive; the leading C and the DOS path of the new file come
// back as one string.
TEST_F(FileOpsArchiveTest, CopyLeavesTheSourceAndReportsC) {
    TempDrives::MakeDir(driveD + "/KEEP");
    auto result = PerformArchive("C:\\WIN\\SAMPLE.DLL", "D:\\KEEP", false, platform, prompt);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "CD:\\KEEP\\SAMPLE.DLL");
    EXPECT_EQ(TempDrives::ReadFile(driveD + "/KEEP/SAMPLE.DLL"), sourceBytes);
    EXPECT_EQ(TempDrives::ReadFile(source), sourceBytes);
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(FileOpsArchiveTest, CopyIntoADriveRootJoinsWithOneBackslash) {
    // The directory already ends in a backslash, so a plain join would give D:\\\\SAMPLE.DLL with
    // two of them.
    auto result = PerformArchive("C:\\WIN\\SAMPLE.DLL", "D:\\", false, platform, prompt);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "CD:\\SAMPLE.DLL");
    EXPECT_EQ(TempDrives::ReadFile(driveD + "/SAMPLE.DLL"), sourceBytes);
}

// The question before a file of the same name is replaced.
void ExpectReplaceQuestion(const MessageRequest& m, const std::string& upperTarget) {
    // The question shows the target in upper case however the directory was typed: D:\\old is
    // asked about as D:\\OLD\\SAMPLE.DLL.
    EXPECT_EQ(m.text, upperTarget + " already exists. Replace it ?");
    EXPECT_EQ(m.caption, "Corvane 3.40");
    EXPECT_EQ(m.icon, MessageIcon::Question);
    EXPECT_EQ(m.buttons, MessageButtons::YesNo);
    EXPECT_EQ(m.defaultButton, MessageAnswer::No);
}

TEST_F(FileOpsArchiveTest, CopyOverAFileOfTheSameNameReplacesItOnlyWhenTheUserSaysYes) {
    const std::string old = "an older, longer version of the library";
    // The mixed case on the host shows that an existing file is found by its DOS name, regardless
    // of case.
    TempDrives::WriteFile(driveD + "/Old/Sample.dll", old);
    for (bool move : {false, true}) {
        // No, and the default (the box closed): nothing changes, the dialog stays open.
        for (std::optional<MessageAnswer> answer :
             {std::optional<MessageAnswer>(MessageAnswer::No), std::optional<MessageAnswer>()}) {
            prompt.messages.clear();
            // With no value in answer nothing is queued, and the prompt has to fall back on the
            // default button, which is No.
            if (answer) prompt.messageAnswers.push_back(*answer);
            EXPECT_FALSE(PerformArchive("C:\\WIN\\SAMPLE.DLL", "D:\\old", move, platform, prompt));
            ASSERT_EQ(prompt.messages.size(), 1u);
            ExpectReplaceQuestion(prompt.messages[0], "D:\\OLD\\SAMPLE.DLL");
            EXPECT_EQ(TempDrives::ReadFile(driveD + "/Old/Sample.dll"), old);
            EXPECT_EQ(TempDrives::ReadFile(source), sourceBytes);
        }
    }
    prompt.messages.clear();
    prompt.messageAnswers.push_back(MessageAnswer::Yes);
    auto result = PerformArchive("C:\\WIN\\SAMPLE.DLL", "D:\\OLD", false, platform, prompt);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "CD:\\OLD\\SAMPLE.DLL");
    EXPECT_EQ(TempDrives::ReadFile(driveD + "/Old/Sample.dll"), sourceBytes);
    // The replaced file keeps its host spelling, and no second SAMPLE.DLL appears beside it, which
    // a case-sensitive host would allow.
    EXPECT_EQ(NamesIn(driveD + "/Old"), std::vector<std::string>{"Sample.dll"});
    ASSERT_EQ(prompt.messages.size(), 1u);
    ExpectReplaceQuestion(prompt.messages[0], "D:\\OLD\\SAMPLE.DLL");
}

// Two duplicates of one name archived by Move into one directory: the second never silently
// destroys the first.
TEST_F(FileOpsArchiveTest, SecondDuplicateMovedIntoTheSameDirectoryAsksAndKeepsTheFirst) {
    TempDrives::WriteFile(drives.DriveC() + "/WIN2/SAMPLE.DLL", "the second duplicate");
    TempDrives::MakeDir(driveD + "/ARC");
    // The first move meets an empty directory and asks nothing. It is an ASSERT because the second
    // call only means something once this file is in place.
    ASSERT_EQ(PerformArchive("C:\\WIN\\SAMPLE.DLL", "D:\\ARC", true, platform, prompt),
              "MD:\\ARC\\SAMPLE.DLL");
    EXPECT_TRUE(prompt.messages.empty());
    // No answer is queued, so the default No applies and the second file must stay where it is.
    EXPECT_FALSE(PerformArchive("C:\\WIN2\\SAMPLE.DLL", "D:\\ARC", true, platform, prompt));
    ASSERT_EQ(prompt.messages.size(), 1u);
    ExpectReplaceQuestion(prompt.messages[0], "D:\\ARC\\SAMPLE.DLL");
    EXPECT_EQ(TempDrives::ReadFile(driveD + "/ARC/SAMPLE.DLL"), sourceBytes);
    EXPECT_EQ(TempDrives::ReadFile(drives.DriveC() + "/WIN2/SAMPLE.DLL"), "the second duplicate");
}

TEST_F(FileOpsArchiveTest, MoveDeletesTheSourceAndReportsM) {
    auto result = PerformArchive("C:\\WIN\\SAMPLE.DLL", "D:\\", true, platform, prompt);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "MD:\\SAMPLE.DLL");
    // A move is a copy followed by the removal of the source, so both the missing source and the
    // full target are checked.
    EXPECT_FALSE(Exists(source));
    EXPECT_EQ(TempDrives::ReadFile(driveD + "/SAMPLE.DLL"), sourceBytes);
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(FileOpsArchiveTest, MoveOfALoadedLibraryIsReportedAsACopy) {
    // The holder has to live until the call has returned, as it is what keeps the source in use.
    MapHolder holder(source);
    ASSERT_TRUE(holder.Ready());
    auto result = PerformArchive("C:\\WIN\\SAMPLE.DLL", "D:\\", true, platform, prompt);
    ASSERT_TRUE(result);
    // The copy succeeds and only the removal is refused, so the result starts with C although a
    // move was asked for. ArchiveSelectedFiles relies on that letter to list the file as copied,
    // not moved.
    EXPECT_EQ(*result, "CD:\\SAMPLE.DLL");
    EXPECT_EQ(TempDrives::ReadFile(source), sourceBytes);
    EXPECT_EQ(TempDrives::ReadFile(driveD + "/SAMPLE.DLL"), sourceBytes);
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{InUse});
}

TEST_F(FileOpsArchiveTest, SameDirectoryAtADriveRootIsRefused) {
    const std::string atRoot = drives.DriveC() + "/ROOT.DLL";
    TempDrives::WriteFile(atRoot, "root library");
    // Comparing the listing before and after also catches a temporary file left behind in the
    // root.
    const auto before = NamesIn(drives.DriveC());
    for (bool move : {false, true}) {
        // The prompt is shared by both rounds, so messages of the first would otherwise be counted
        // in the second.
        prompt.messages.clear();
        EXPECT_FALSE(PerformArchive("C:\\ROOT.DLL", "C:\\", move, platform, prompt));
        ASSERT_EQ(prompt.Texts(), std::vector<std::string>{SameDirectory});
        EXPECT_EQ(prompt.messages[0].caption, "Corvane 3.40");
    }
    EXPECT_EQ(TempDrives::ReadFile(atRoot), "root library");
    EXPECT_EQ(NamesIn(drives.DriveC()), before);
}

TEST_F(FileOpsArchiveTest, SameDirectoryWithATrailingBackslashIsRefused) {
    EXPECT_FALSE(PerformArchive("C:\\WIN\\SAMPLE.DLL", "C:\\WIN\\", true, platform, prompt));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{SameDirectory});
    EXPECT_EQ(TempDrives::ReadFile(source), sourceBytes);
}

// Another drive on the same host directory spells the source's directory differently; a move
// there would copy the file over itself and then delete the only copy.
TEST_F(FileOpsArchiveTest, SameHostDirectoryUnderAnotherDriveIsRefused) {
    drives.AddDriveAt('E', drives.DriveC() + "/WIN");
    // The fixture's platform read the drive table before E was added, so a new one is needed to
    // see that drive.
    ObservedPlatform withE(drives.Options());
    // The root is tried with and without its backslash, as both spellings reach the same host
    // directory.
    for (const char* dir : {"E:\\", "E:"}) {
        prompt.messages.clear();
        EXPECT_FALSE(PerformArchive("C:\\WIN\\SAMPLE.DLL", dir, true, withE, prompt)) << dir;
        EXPECT_EQ(prompt.Texts(), std::vector<std::string>{SameDirectory}) << dir;
    }
    EXPECT_EQ(TempDrives::ReadFile(source), sourceBytes);
    EXPECT_EQ(NamesIn(drives.DriveC() + "/WIN"), std::vector<std::string>{"SAMPLE.DLL"});
}

TEST_F(FileOpsArchiveTest, SameHostDirectoryThroughALinkedDirectoryIsRefused) {
    // D:\\LINK and C:\\WIN have nothing in common as text; only a comparison of the directories
    // they lead to can tell that they are one.
    std::filesystem::create_directory_symlink(drives.DriveC() + "/WIN", driveD + "/LINK");
    EXPECT_FALSE(PerformArchive("C:\\WIN\\SAMPLE.DLL", "D:\\LINK", true, platform, prompt));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{SameDirectory});
    EXPECT_EQ(TempDrives::ReadFile(source), sourceBytes);
}

// The copy-failed message names both files and the reason.
// An existing target is first asked about (and the test answers Yes).
void ExpectCopyFailed(const ScriptedPrompt& prompt, const std::string& target) {
    // A failed ASSERT leaves this helper only, and the calling test runs on. The lower bound
    // protects the call of back() below.
    ASSERT_GE(prompt.messages.size(), 1u);
    ASSERT_LE(prompt.messages.size(), 2u);
    if (prompt.messages.size() == 2) ExpectReplaceQuestion(prompt.messages[0], target);
    const std::string& text = prompt.messages.back().text;
    // rfind with position 0 tests for a prefix: it gives 0 when the text starts with this string
    // and npos otherwise.
    EXPECT_EQ(text.rfind("Unable to copy C:\\WIN\\SAMPLE.DLL to " + target + "\r", 0), 0u) << text;
    // Something must follow the line break, so a message with an empty reason fails.
    EXPECT_GT(text.size(), ("Unable to copy C:\\WIN\\SAMPLE.DLL to " + target + "\r").size());
    EXPECT_EQ(prompt.messages.back().caption, "Corvane 3.40");
}

TEST_F(FileOpsArchiveTest, InterruptedCopyLeavesBothFilesAsTheyWere) {
    TempDrives::WriteFile(driveD + "/OLD/SAMPLE.DLL", "old version");
    TempDrives::MakeDir(driveD + "/EMPTY");
    // Makes the copy fail after it has begun, which is when a partly written target could replace
    // or stand beside the old file.
    platform.FailCopyWritesAfter(1000);
    for (bool move : {false, true}) {
        prompt.messages.clear();
        // Used up by the question about D:\\OLD. The call for D:\\EMPTY finds no file to replace
        // and asks nothing.
        prompt.messageAnswers.push_back(MessageAnswer::Yes);
        EXPECT_FALSE(PerformArchive("C:\\WIN\\SAMPLE.DLL", "D:\\OLD", move, platform, prompt));
        ExpectCopyFailed(prompt, "D:\\OLD\\SAMPLE.DLL");
        // ExpectCopyFailed accepts one or two messages; here both the question and the failure
        // must have come.
        EXPECT_EQ(prompt.messages.size(), 2u);
        prompt.messages.clear();
        EXPECT_FALSE(PerformArchive("C:\\WIN\\SAMPLE.DLL", "D:\\EMPTY", move, platform, prompt));
        ExpectCopyFailed(prompt, "D:\\EMPTY\\SAMPLE.DLL");
    }
    EXPECT_EQ(TempDrives::ReadFile(source), sourceBytes);
    EXPECT_EQ(TempDrives::ReadFile(driveD + "/OLD/SAMPLE.DLL"), "old version");
    // The single name shows that no partial or temporary file stays behind in the directory.
    EXPECT_EQ(NamesIn(driveD + "/OLD"), std::vector<std::string>{"SAMPLE.DLL"});
    EXPECT_TRUE(NamesIn(driveD + "/EMPTY").empty());

    // With the failure switched off the same move goes through, so the failed attempts left
    // nothing that blocks a retry.
    platform.FailCopyWritesAfter(-1);
    prompt.messages.clear();
    prompt.messageAnswers.push_back(MessageAnswer::Yes);
    EXPECT_EQ(PerformArchive("C:\\WIN\\SAMPLE.DLL", "D:\\OLD", true, platform, prompt),
              "MD:\\OLD\\SAMPLE.DLL");
}

TEST_F(FileOpsArchiveTest, CopyIntoAReadOnlyDirectoryFails) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    TempDrives::WriteFile(driveD + "/RO/SAMPLE.DLL", "old version");
    prompt.messageAnswers.push_back(MessageAnswer::Yes);
    // Set only after the old file is written, since without the write right no entry can be
    // created in the directory.
    std::filesystem::permissions(
        driveD + "/RO", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(PerformArchive("C:\\WIN\\SAMPLE.DLL", "D:\\RO", true, platform, prompt));
    ExpectCopyFailed(prompt, "D:\\RO\\SAMPLE.DLL");
    // Given back so that the directory's contents can be removed later. The checks before this
    // line do not end the test when they fail, so it is reached in that case too.
    std::filesystem::permissions(driveD + "/RO", std::filesystem::perms::owner_all);
    EXPECT_EQ(TempDrives::ReadFile(source), sourceBytes);
    EXPECT_EQ(TempDrives::ReadFile(driveD + "/RO/SAMPLE.DLL"), "old version");
    EXPECT_EQ(NamesIn(driveD + "/RO"), std::vector<std::string>{"SAMPLE.DLL"});
}

// A real small file system that fills up during the copy (needs the right to mount).
class FileOpsFullDiskTest : public FileOpsArchiveTest {
protected:
    void SetUp() override {
        // The base fixture has to run first: it creates the source file that is overwritten
        // further down.
        FileOpsArchiveTest::SetUp();
        mountPoint = drives.Root() + "/small";
        TempDrives::MakeDir(mountPoint);
        // The 64 KiB limit is a quarter of the 256 KiB source written below, so the copy must run
        // out of space.
        if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
            GTEST_SKIP() << "cannot mount a small file system here";
        }
        mounted = true;
        // The fixture's platform already exists at this point, so the test builds its own to get
        // drive F.
        drives.AddDriveAt('F', mountPoint);
        TempDrives::WriteFile(source, std::string(256 * 1024, 'B'));
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a skip in SetUp, hence the flag. The unmount comes
        // before drives is destroyed, while the mount still lies inside its directory.
        if (mounted) umount(mountPoint.c_str());
    }
    std::string mountPoint;
    bool mounted = false;
};

TEST_F(FileOpsFullDiskTest, CopyThatFillsTheDiskLeavesBothFilesAsTheyWere) {
    ObservedPlatform withF(drives.Options());
    TempDrives::WriteFile(mountPoint + "/SAMPLE.DLL", "old version");
    // SetUp replaced the source with a larger file, so sourceBytes no longer describes it.
    const std::string bigSource = TempDrives::ReadFile(source);

    prompt.messageAnswers.push_back(MessageAnswer::Yes);
    EXPECT_FALSE(PerformArchive("C:\\WIN\\SAMPLE.DLL", "F:\\", true, withF, prompt));
    ExpectCopyFailed(prompt, "F:\\SAMPLE.DLL");
    EXPECT_EQ(TempDrives::ReadFile(source), bigSource);
    EXPECT_EQ(TempDrives::ReadFile(mountPoint + "/SAMPLE.DLL"), "old version");
    // A partial copy left here would also go on filling the small disk.
    EXPECT_EQ(NamesIn(mountPoint), std::vector<std::string>{"SAMPLE.DLL"});
}

TEST_F(FileOpsArchiveTest, NamesDifferingOnlyInCaseAreNotTouched) {
    // Two candidates for the destination file.
    TempDrives::WriteFile(driveD + "/TWO/sample.dll", "lower");
    TempDrives::WriteFile(driveD + "/TWO/SAMPLE.DLL", "upper");
    // No Yes is queued, so the failure has to come without the replace question: a defaulted No
    // would leave that question as the last message and fail the next check.
    EXPECT_FALSE(PerformArchive("C:\\WIN\\SAMPLE.DLL", "D:\\TWO", true, platform, prompt));
    ExpectCopyFailed(prompt, "D:\\TWO\\SAMPLE.DLL");
    EXPECT_EQ(TempDrives::ReadFile(driveD + "/TWO/sample.dll"), "lower");
    EXPECT_EQ(TempDrives::ReadFile(driveD + "/TWO/SAMPLE.DLL"), "upper");
    EXPECT_EQ(TempDrives::ReadFile(source), sourceBytes);

    // Two candidates for the source file.
    TempDrives::WriteFile(drives.DriveC() + "/WIN/sample.dll", "twin");
    prompt.messages.clear();
    // The root of D holds no SAMPLE.DLL, so this time the two spellings in the source directory
    // are the cause of the failure.
    EXPECT_FALSE(PerformArchive("C:\\WIN\\SAMPLE.DLL", "D:\\", true, platform, prompt));
    ExpectCopyFailed(prompt, "D:\\SAMPLE.DLL");
    EXPECT_EQ(TempDrives::ReadFile(source), sourceBytes);
    EXPECT_EQ(TempDrives::ReadFile(drives.DriveC() + "/WIN/sample.dll"), "twin");
    // TWO comes from the first half of the test; nothing was written beside it.
    EXPECT_EQ(NamesIn(driveD), std::vector<std::string>{"TWO"});
}

}  // namespace
}  // namespace corvane
