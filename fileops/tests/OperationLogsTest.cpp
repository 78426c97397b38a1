/*
 * Checks the archive and deletion logs that OperationLogs keeps in the program's directory,
 * comparing the host files with what was sent through the object. The paths are known from
 * construction, Open creates missing files and keeps existing contents, and appended lines go
 * straight to disk. Emptying a log depends on the user's answer, which the parametrised test
 * varies. The last test shows that a log that could not be opened is tried again when a line is
 * appended.
 */
#include <gtest/gtest.h>

#include "fileops/OperationLogs.h"
#include "fileops/tests/FileOpsTesting.h"
#include "platform/testing/ScriptedPrompt.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDrive.h"

namespace corvane {
namespace {

using testing::Exists;
using testing::ObservedPlatform;
using testing::ScriptedPrompt;
using testing::TempDrives;

class FileOpsLogsTest : public ::testing::Test {
protected:
    std::string ArchiveHost() const { return drives.ProgramHostDir() + "/archive.lst"; }
    std::string DeletionHost() const { return drives.ProgramHostDir() + "/deleted.lst"; }

    TempDrives drives;
    // Built from the options of drives, which therefore has to be declared before it. It records
    // the text file calls that the order test compares.
    ObservedPlatform platform{drives.Options()};
    ScriptedPrompt prompt;
};

TEST_F(FileOpsLogsTest, FirstStartCreatesBothLogsEmpty) {
    OperationLogs logs(platform, prompt);
    // Asked before Open, so the paths must not depend on the files being open.
    EXPECT_EQ(logs.ArchiveLogPath(), "C:\\CORVANE\\archive.lst");
    EXPECT_EQ(logs.DeletionLogPath(), "C:\\CORVANE\\deleted.lst");
    logs.Open();
    EXPECT_EQ(TempDrives::ReadFile(ArchiveHost()), "");
    EXPECT_EQ(TempDrives::ReadFile(DeletionHost()), "");
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(FileOpsLogsTest, OpensArchiveFirstAndClosesDeletionFirst) {
    {
        OperationLogs logs(platform, prompt);
        logs.Open();
        logs.Close();
        // The second Close, like the end of the scope after it, must add no further call to the
        // recorded list.
        logs.Close();
    }
    EXPECT_EQ(platform.textFileCalls,
              (std::vector<std::string>{
                  "open C:\\CORVANE\\archive.lst", "open C:\\CORVANE\\deleted.lst",
                  "close C:\\CORVANE\\deleted.lst", "close C:\\CORVANE\\archive.lst"}));
}

TEST_F(FileOpsLogsTest, LinesAreAppendedAndOnDiskAtOnce) {
    // Both files already have contents, which shows that Open appends instead of truncating.
    TempDrives::WriteFile(ArchiveHost(), "Copied C:\\A.DLL to D:\\A.DLL\r\n");
    TempDrives::WriteFile(DeletionHost(), "earlier\tline\r\n");
    OperationLogs logs(platform, prompt);
    logs.Open();

    logs.AppendArchiveLine("Moved C:\\B.DLL to D:\\B.DLL");
    // Leading blanks and the trailing tab must survive; the log adds nothing but the line ending.
    logs.AppendDeletionLine("   B.DLL\tC:\\WIN\t1,024\t");
    // Read while the logs are still open: nothing waits for the close.
    EXPECT_EQ(TempDrives::ReadFile(ArchiveHost()),
              "Copied C:\\A.DLL to D:\\A.DLL\r\nMoved C:\\B.DLL to D:\\B.DLL\r\n");
    EXPECT_EQ(TempDrives::ReadFile(DeletionHost()),
              "earlier\tline\r\n   B.DLL\tC:\\WIN\t1,024\t\r\n");
}

TEST_F(FileOpsLogsTest, LogsOfAProgramAtADriveRootAreJoinedWithOneBackslash) {
    const std::string driveD = drives.AddDrive('D');
    HostPlatformOptions options = drives.Options();
    // The program sits directly in the drive's root, so its directory, "D:\", already ends in a
    // backslash. Joining with another one unconditionally would give two before the file name.
    options.programHostPath = driveD + "/corvane";
    TempDrives::WriteFile(options.programHostPath, "");
    HostPlatform atRoot(options);
    OperationLogs logs(atRoot, prompt);
    EXPECT_EQ(logs.ArchiveLogPath(), "D:\\archive.lst");
    EXPECT_EQ(logs.DeletionLogPath(), "D:\\deleted.lst");
    logs.Open();
    logs.AppendDeletionLine("x");
    EXPECT_EQ(TempDrives::ReadFile(driveD + "/deleted.lst"), "x\r\n");
    EXPECT_TRUE(Exists(driveD + "/archive.lst"));
}

// The emptied field is both the expected return value and whether the old contents are gone.
struct InitializeCase {
    MessageAnswer answer;
    bool emptied;
};

class FileOpsInitializeTest : public FileOpsLogsTest,
                              public ::testing::WithParamInterface<InitializeCase> {};

TEST_P(FileOpsInitializeTest, AsksAndEmptiesOnlyOnYes) {
    const std::string old = "first\r\nsecond\r\n";
    TempDrives::WriteFile(ArchiveHost(), old);
    TempDrives::WriteFile(DeletionHost(), old);
    OperationLogs logs(platform, prompt);
    logs.Open();

    // Each log is asked about separately, with the messages cleared and one answer queued per
    // round, so the count of one box holds for both.
    for (bool archive : {true, false}) {
        prompt.messages.clear();
        prompt.messageAnswers = {GetParam().answer};
        const bool emptied = archive ? logs.InitializeArchiveLog() : logs.InitializeDeletionLog();
        EXPECT_EQ(emptied, GetParam().emptied);
        ASSERT_EQ(prompt.messages.size(), 1u);
        const MessageRequest& box = prompt.messages[0];
        EXPECT_EQ(box.text, "Are you sure ?");
        EXPECT_EQ(box.caption, "Corvane 3.40");
        EXPECT_EQ(box.icon, MessageIcon::Question);
        EXPECT_EQ(box.buttons, MessageButtons::YesNoCancel);
        EXPECT_EQ(box.defaultButton, MessageAnswer::No);
        // Read before anything is appended, so the emptying itself must already be on disk.
        EXPECT_EQ(TempDrives::ReadFile(archive ? ArchiveHost() : DeletionHost()),
                  GetParam().emptied ? "" : old);
    }
    // The logs must stay usable after the question. After Yes the file holds just "next"; after No
    // or Cancel the line follows the two old ones.
    logs.AppendArchiveLine("next");
    logs.AppendDeletionLine("next");
    const std::string expected = GetParam().emptied ? "next\r\n" : old + "next\r\n";
    EXPECT_EQ(TempDrives::ReadFile(ArchiveHost()), expected);
    EXPECT_EQ(TempDrives::ReadFile(DeletionHost()), expected);
}

INSTANTIATE_TEST_SUITE_P(Answers, FileOpsInitializeTest,
                         ::testing::Values(InitializeCase{MessageAnswer::Yes, true},
                                           InitializeCase{MessageAnswer::No, false},
                                           InitializeCase{MessageAnswer::Cancel, false}),
                         [](const ::testing::TestParamInfo<InitializeCase>& row) {
                             // Names the cases by answer, as in AsksAndEmptiesOnlyOnYes/Cancel,
                             // because gtest needs a distinct name for each parameter.
                             switch (row.param.answer) {
                                 case MessageAnswer::Yes:
                                     return std::string("Yes");
                                 case MessageAnswer::No:
                                     return std::string("No");
                                 default:
                                     return std::string("Cancel");
                             }
                         });

TEST_F(FileOpsLogsTest, UnwritableLogIsReportedOnceAndRetried) {
    // The program's directory does not exist, so neither log can be created.
    HostPlatformOptions options = drives.Options();
    options.programHostPath = drives.DriveC() + "/MISSING/corvane";
    HostPlatform missing(options);
    OperationLogs logs(missing, prompt);
    logs.Open();
    // One box per log, the archive log first, matching the order in which Open opens them.
    ASSERT_EQ(prompt.messages.size(), 2u);
    EXPECT_EQ(
        prompt.messages[0].text.rfind("Unable to write the log file C:\\MISSING\\archive.lst\r", 0),
        0u);
    EXPECT_EQ(
        prompt.messages[1].text.rfind("Unable to write the log file C:\\MISSING\\deleted.lst\r", 0),
        0u);

    logs.AppendArchiveLine("lost");
    logs.AppendDeletionLine("lost");
    // Lines appended while the log cannot be written are dropped without another box.
    EXPECT_EQ(prompt.messages.size(), 2u);

    TempDrives::MakeDir(drives.DriveC() + "/MISSING");
    // The append itself opens the log again, with no new call to Open. The file then holds "kept"
    // alone, because the earlier line was not held back for later.
    logs.AppendArchiveLine("kept");
    EXPECT_EQ(TempDrives::ReadFile(drives.DriveC() + "/MISSING/archive.lst"), "kept\r\n");
    // Each log is retried by its own append: no deletion line was added since the directory
    // appeared, so that file does not exist yet.
    EXPECT_FALSE(Exists(drives.DriveC() + "/MISSING/deleted.lst"));
    EXPECT_EQ(prompt.messages.size(), 2u);
}

}  // namespace
}  // namespace corvane
