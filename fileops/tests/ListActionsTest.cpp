/*
 * Runs deletions and archivings of rows in a found-files list against real host files on temporary
 * drives, and checks file, row, message boxes and log texts together. The fixture writes five
 * files, fills a table and then the list from it, opens the logs, and gives these shared objects
 * to ListActions. Rows count from 0, while the display positions stored as row values count from
 * 1. The scripted prompt answers questions; a callback supplies the archive destination, either as
 * a canned text or by running the real PerformArchive, and records the source it was asked about.
 */
#include <gtest/gtest.h>

#include "fileops/Archive.h"
#include "fileops/ListActions.h"
#include "fileops/tests/FileOpsTesting.h"
#include "platform/testing/ScriptedPrompt.h"
#include "tests/support/TempDrive.h"

namespace corvane {
namespace {

using testing::Exists;
using testing::NamesIn;
using testing::ObservedPlatform;
using testing::ScriptedPrompt;
using testing::TempDrives;

// Compared with the whole message, so the carriage return between the two sentences has to match
// as well.
const std::string DeleteFailed =
    "Unable to delete file\rFile may be in use - try deleting from outside Windows";

class FileOpsListActionsTest : public ::testing::Test {
protected:
    // The contents carry the file's number, so a test can tell from "file 5" which source reached
    // a destination.
    void SetUp() override {
        for (int i = 1; i <= 5; ++i) {
            TempDrives::WriteFile(HostOf(i), "file " + std::to_string(i));
        }
        Fill({"FILE1.DLL", "FILE2.DLL", "FILE3.DLL", "FILE4.DLL", "FILE5.DLL"});
        logs.Open();
    }

    std::string HostOf(int i) const {
        return drives.DriveC() + "/WIN/FILE" + std::to_string(i) + ".DLL";
    }
    // Reads the host file while the logs are still open, so the comparisons hold only if an
    // appended line reaches the disk at once.
    std::string DeletionLog() const {
        return TempDrives::ReadFile(drives.ProgramHostDir() + "/deleted.lst");
    }
    std::string ArchiveLog() const {
        return TempDrives::ReadFile(drives.ProgramHostDir() + "/archive.lst");
    }

    // A table of the given files of C:\WIN in that display order, and the list filled from it.
    void Fill(const std::vector<std::string>& names) {
        table.ClearFileTable();
        for (const std::string& n : names) table.AddFoundFile("C:\\WIN", n);
        // Position 0 is unused, hence the extra element: five files give {0, 1, 2, 3, 4, 5}.
        table.SortOrder.assign(static_cast<std::size_t>(table.FileCount) + 1, 0);
        for (int k = 1; k <= table.FileCount; ++k) {
            table.SortOrder[static_cast<std::size_t>(k)] = static_cast<TablePosition>(k);
            // The size is set by hand because the fixture does not read file details from disk.
            table.AtDisplay(k).Size = 7;
        }
        ExtensionStats stats;
        table.FillFileList(list, stats, prompt);
        // Starting with no messages lets the tests count their own boxes from zero.
        ASSERT_TRUE(prompt.messages.empty());
    }

    // The real destination step, as the dialog's Ok performs it, into dir.
    ArchiveDestinationAsker ArchiveInto(const std::string& dir, bool move) {
        // dir and move are captured by value because the returned callback outlives this call;
        // this is captured so that the source lands in the fixture's list.
        return [this, dir, move](const std::string& source) {
            asked.push_back(source);
            // When PerformArchive yields no result, the source itself is returned, which
            // ListActions takes as nothing done.
            return PerformArchive(source, dir, move, platform, prompt).value_or(source);
        };
    }

    // Declared first, so the temporary drives are destroyed after the platform and the logs that
    // use them.
    TempDrives drives;
    // Before the platform, which reads the drive table once.
    std::string driveD = drives.AddDrive('D');
    ObservedPlatform platform{drives.Options()};
    ScriptedPrompt prompt;
    FileTable table;
    RowListModel list;
    OperationLogs logs{platform, prompt};
    std::vector<std::string> asked;
    // Empty stands for a cancelled dialog. The callback reads it at call time, so a test may set
    // it after actions is built.
    std::string answer;
    ListActions actions{list, table, logs, platform, prompt, [this](const std::string& source) {
                            asked.push_back(source);
                            return answer.empty() ? source : answer;
                        }};
};

TEST_F(FileOpsListActionsTest, ConfirmedDeletionRemovesFileAndRowAndLogsTheRow) {
    // Saved before the deletion, because row 0 shows another file afterwards.
    const std::string row = list.RowText(0);
    prompt.messageAnswers = {MessageAnswer::Yes};
    EXPECT_TRUE(actions.DeleteSelectedFile(0, false));

    ASSERT_EQ(prompt.messages.size(), 1u);
    const MessageRequest& box = prompt.messages[0];
    EXPECT_EQ(box.text, "OK to delete C:\\WIN\\FILE1.DLL?");
    EXPECT_EQ(box.caption, "Corvane 3.40");
    EXPECT_EQ(box.icon, MessageIcon::Stop);
    EXPECT_EQ(box.buttons, MessageButtons::YesNo);
    EXPECT_EQ(box.defaultButton, MessageAnswer::No);
    EXPECT_FALSE(Exists(HostOf(1)));
    EXPECT_EQ(list.RowCount(), 4);
    // The remaining rows keep their values: the new row 0 still refers to display position 2.
    EXPECT_EQ(list.RowValue(0), 2);
    // The row has tabs between its columns, so the next comparison also shows that they reach the
    // log unchanged.
    EXPECT_NE(row.find('\t'), std::string::npos);
    EXPECT_EQ(DeletionLog(), row + "\r\n");
    EXPECT_EQ(ArchiveLog(), "");
}

TEST_F(FileOpsListActionsTest, RefusedDeletionDoesNothing) {
    for (MessageAnswer a : {MessageAnswer::No, MessageAnswer::Cancel}) {
        prompt.messageAnswers = {a};
        EXPECT_FALSE(actions.DeleteSelectedFile(1, false));
    }
    // The script has run out: the box's own default (No) answers.
    EXPECT_FALSE(actions.DeleteSelectedFile(1, false));
    // One box each for No, for Cancel and for the default answer.
    EXPECT_EQ(prompt.messages.size(), 3u);
    EXPECT_TRUE(Exists(HostOf(2)));
    EXPECT_EQ(list.RowCount(), 5);
    EXPECT_EQ(DeletionLog(), "");
}

TEST_F(FileOpsListActionsTest, NotDeleteDeletesWithoutAQuestionAndStillLogs) {
    const std::string row = list.RowText(4);
    EXPECT_TRUE(actions.DeleteSelectedFile(4, true));
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_FALSE(Exists(HostOf(5)));
    EXPECT_EQ(DeletionLog(), row + "\r\n");
}

TEST_F(FileOpsListActionsTest, FailedDeletionKeepsTheRowAndItsLogLine) {
    // Removing the host file behind the list's back makes the deletion fail.
    std::filesystem::remove(HostOf(3));
    const std::string row = list.RowText(2);
    EXPECT_FALSE(actions.DeleteSelectedFile(2, true));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{DeleteFailed});
    EXPECT_EQ(list.RowCount(), 5);
    // The line is in the log although the deletion failed, unlike after a refusal at the question,
    // where nothing is logged.
    EXPECT_EQ(DeletionLog(), row + "\r\n");
}

// Row index 2 names FILE3, then FILE4, then FILE5 as the rows above it disappear. An index used
// directly as a table position would hit the wrong file after the first deletion.
TEST_F(FileOpsListActionsTest, RowsBelowADeletedRowActOnTheirOwnFiles) {
    const std::string row4 = list.RowText(3);
    const std::string row5 = list.RowText(4);
    ASSERT_TRUE(actions.DeleteSelectedFile(2, true));  // display position 3 of 5
    ASSERT_EQ(list.RowCount(), 4);

    EXPECT_EQ(list.RowText(2), row4);
    EXPECT_TRUE(actions.DeleteSelectedFile(2, true));
    EXPECT_FALSE(Exists(HostOf(4)));
    EXPECT_TRUE(Exists(HostOf(5)));

    // A second ListActions over the same list and table sees the rows that the first one removed.
    ListActions archive(list, table, logs, platform, prompt, ArchiveInto("D:\\", false));
    EXPECT_EQ(list.RowText(2), row5);
    EXPECT_TRUE(archive.ArchiveSelectedFile(2));
    EXPECT_EQ(asked, std::vector<std::string>{"C:\\WIN\\FILE5.DLL"});
    EXPECT_EQ(TempDrives::ReadFile(driveD + "/FILE5.DLL"), "file 5");
    EXPECT_TRUE(Exists(HostOf(1)) && Exists(HostOf(2)) && Exists(HostOf(5)));
    EXPECT_FALSE(Exists(HostOf(3)));
    // Deleting a row leaves the table's positions alone, so position 3 still gives the line of
    // FILE3.DLL.
    EXPECT_EQ(DeletionLog(), table.DisplayLine(3) + "\r\n" + row4 + "\r\n");
    // Five rows less two deleted and one copied.
    EXPECT_EQ(list.RowCount(), 2);
}

TEST_F(FileOpsListActionsTest, NoSelectionOrAnEmptyListIsIgnored) {
    ListActions archive(list, table, logs, platform, prompt, ArchiveInto("D:\\", false));
    // No selection, the first index past the five rows, and one far beyond.
    for (int row : {-1, 5, 99}) {
        EXPECT_FALSE(actions.DeleteSelectedFile(row, true)) << row;
        // Even with the question enabled no box appears, so the row is checked before the user is
        // asked.
        EXPECT_FALSE(actions.DeleteSelectedFile(row, false)) << row;
        EXPECT_FALSE(archive.ArchiveSelectedFile(row)) << row;
    }
    list.Clear();
    EXPECT_FALSE(actions.DeleteSelectedFile(0, true));
    EXPECT_FALSE(archive.ArchiveSelectedFile(0));
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(DeletionLog(), "");
    EXPECT_EQ(ArchiveLog(), "");
    for (int i = 1; i <= 5; ++i) EXPECT_TRUE(Exists(HostOf(i)));
}

TEST_F(FileOpsListActionsTest, RowsOfAnEarlierTableNeverAct) {
    TempDrives::WriteFile(drives.DriveC() + "/WIN/OTHER.DLL", "other");
    // A new search rebuilt the table; the list still shows the rows of the old one.
    table.ClearFileTable();
    // The new table also has five entries, so the old row values 1 to 5 remain in range, but each
    // position now names a different file: position 1 was FILE1.DLL and is now OTHER.DLL. A range
    // check alone would let the wrong file be deleted.
    for (const char* n : {"OTHER.DLL", "FILE5.DLL", "FILE4.DLL", "FILE3.DLL", "FILE2.DLL"}) {
        table.AddFoundFile("C:\\WIN", n);
    }
    table.SortOrder = {0, 1, 2, 3, 4, 5};
    for (int k = 1; k <= 5; ++k) table.AtDisplay(k).Size = 7;

    ListActions archive(list, table, logs, platform, prompt, ArchiveInto("D:\\", true));
    for (int row = 0; row < 5; ++row) {
        EXPECT_FALSE(actions.DeleteSelectedFile(row, true)) << row;
        EXPECT_FALSE(archive.ArchiveSelectedFile(row)) << row;
    }
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(DeletionLog(), "");
    EXPECT_TRUE(Exists(drives.DriveC() + "/WIN/OTHER.DLL"));
    for (int i = 1; i <= 5; ++i) EXPECT_TRUE(Exists(HostOf(i)));
    EXPECT_EQ(list.RowCount(), 5);

    // Once the list is filled from the new table, its rows act again.
    ExtensionStats stats;
    table.FillFileList(list, stats, prompt);
    EXPECT_TRUE(actions.DeleteSelectedFile(0, true));
    EXPECT_FALSE(Exists(drives.DriveC() + "/WIN/OTHER.DLL"));
}

TEST_F(FileOpsListActionsTest, CopyIsShownLoggedAndItsRowRemoved) {
    ListActions archive(list, table, logs, platform, prompt, ArchiveInto("D:\\", false));
    EXPECT_TRUE(archive.ArchiveSelectedFile(1));
    const std::string message = "Copied C:\\WIN\\FILE2.DLL to D:\\FILE2.DLL";
    ASSERT_EQ(prompt.Texts(), std::vector<std::string>{message});
    EXPECT_EQ(prompt.messages[0].caption, "Corvane 3.40");
    EXPECT_EQ(prompt.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(prompt.messages[0].icon, MessageIcon::None);
    EXPECT_EQ(ArchiveLog(), message + "\r\n");
    // The archive log holds the sentence shown to the user, not the tabbed row text that the
    // deletion log gets.
    EXPECT_EQ(ArchiveLog().find('\t'), std::string::npos);
    EXPECT_EQ(DeletionLog(), "");
    EXPECT_TRUE(Exists(HostOf(2)));
    EXPECT_EQ(list.RowCount(), 4);
    // A copy removes the row although the source file stays, so row 1 now refers to display
    // position 3.
    EXPECT_EQ(list.RowValue(1), 3);
}

TEST_F(FileOpsListActionsTest, MoveIsShownAndLoggedAsMoved) {
    TempDrives::MakeDir(driveD + "/SAVE");
    // Without a trailing backslash on the directory one is inserted before the name, whereas "D:\"
    // in the copy test gets no second one.
    ListActions archive(list, table, logs, platform, prompt, ArchiveInto("D:\\SAVE", true));
    EXPECT_TRUE(archive.ArchiveSelectedFile(0));
    EXPECT_EQ(ArchiveLog(), "Moved C:\\WIN\\FILE1.DLL to D:\\SAVE\\FILE1.DLL\r\n");
    EXPECT_FALSE(Exists(HostOf(1)));
    EXPECT_EQ(TempDrives::ReadFile(driveD + "/SAVE/FILE1.DLL"), "file 1");
}

TEST_F(FileOpsListActionsTest, DestinationIsUpperCasedSourceKeepsItsCase) {
    Fill({"file1.dll"});
    // The leading M marks a move and the rest is the destination. No file is moved here; the test
    // covers just what ListActions makes of the returned text.
    answer = "Md:\\save\\file1.dll";
    EXPECT_TRUE(actions.ArchiveSelectedFile(0));
    EXPECT_EQ(asked, std::vector<std::string>{"C:\\WIN\\file1.dll"});
    EXPECT_EQ(ArchiveLog(), "Moved C:\\WIN\\file1.dll to D:\\SAVE\\FILE1.DLL\r\n");
}

TEST_F(FileOpsListActionsTest, CancelledDialogDoesNothing) {
    answer.clear();
    EXPECT_FALSE(actions.ArchiveSelectedFile(3));
    EXPECT_EQ(asked, std::vector<std::string>{"C:\\WIN\\FILE4.DLL"});
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(ArchiveLog(), "");
    EXPECT_EQ(list.RowCount(), 5);
}

TEST_F(FileOpsListActionsTest, NamesDifferingOnlyInCaseAreRefusedUntouched) {
    // The listing shows both host names as one DOS name.
    TempDrives::WriteFile(drives.DriveC() + "/WIN/file1.dll", "twin");
    // With move set, a wrongly chosen twin would vanish from the source directory, which the
    // content checks below would catch.
    ListActions archive(list, table, logs, platform, prompt, ArchiveInto("D:\\", true));

    EXPECT_FALSE(actions.DeleteSelectedFile(0, true));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{DeleteFailed});
    EXPECT_FALSE(archive.ArchiveSelectedFile(0));
    ASSERT_EQ(prompt.messages.size(), 2u);
    // rfind with position 0 tests for a prefix, leaving the text after the carriage return open.
    EXPECT_EQ(
        prompt.messages[1].text.rfind("Unable to copy C:\\WIN\\FILE1.DLL to D:\\FILE1.DLL\r", 0),
        0u);
    EXPECT_EQ(TempDrives::ReadFile(HostOf(1)), "file 1");
    EXPECT_EQ(TempDrives::ReadFile(drives.DriveC() + "/WIN/file1.dll"), "twin");
    EXPECT_TRUE(NamesIn(driveD).empty());
    EXPECT_EQ(ArchiveLog(), "");
    EXPECT_EQ(list.RowCount(), 5);
}

}  // namespace
}  // namespace corvane
