// The list actions on a selection of rows: one question, each file its own checks and log line,
// one summary of the files refused and why.

#include <gtest/gtest.h>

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

// Runs deletes and archives on a list of five real files in a temporary C: drive, then checks what
// is left in four places: the files on disk, the list rows, the log files and the messages shown.
// SetUp builds the files, the table and the rows afresh for each test. A test scripts the answers
// in prompt, the modules in use in platform and the archive destination in choice, then calls
// actions with row indexes. Rows are numbered from 0 but hold table indexes from 1, so row 0 is
// FILE1.DLL, and a row number shifts once an earlier row has gone.
class FileOpsSelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 1; i <= 5; ++i) TempDrives::WriteFile(HostOf(i), "file " + std::to_string(i));
        table.ClearFileTable();
        for (int i = 1; i <= 5; ++i) table.AddFoundFile("C:\\WIN", Name(i));
        // Slot 0 is a filler because table entries count from 1. After the fill, row r holds value
        // r + 1, which is what RowValues and DisplayLine are compared with.
        table.SortOrder = {0, 1, 2, 3, 4, 5};
        ExtensionStats stats;
        table.FillFileList(list, stats, prompt);
        logs.Open();
        TempDrives::MakeDir(driveD + "/SAVE");
        // The lambda reads choice when it is called, so a test can set another destination after
        // SetUp. Each call leaves the number of files in counts, which shows both that the
        // question came once and for how many.
        actions.SetArchiveChoiceAsker([this](int count) {
            counts.push_back(count);
            return choice;
        });
    }
    static std::string Name(int i) { return "FILE" + std::to_string(i) + ".DLL"; }
    static std::string Path(int i) { return "C:\\WIN\\" + Name(i); }
    std::string HostOf(int i) const { return drives.DriveC() + "/WIN/" + Name(i); }
    std::string DeletionLog() const {
        return TempDrives::ReadFile(drives.ProgramHostDir() + "/deleted.lst");
    }
    std::string ArchiveLog() const {
        return TempDrives::ReadFile(drives.ProgramHostDir() + "/archive.lst");
    }
    std::vector<int> RowValues() const {
        std::vector<int> v;
        for (int r = 0; r < list.RowCount(); ++r) v.push_back(list.RowValue(r));
        return v;
    }

    TempDrives drives;
    // Members are built in declaration order, so D: has been added before platform takes the
    // drives' options. Moving this line below platform would change that.
    std::string driveD = drives.AddDrive('D');
    ObservedPlatform platform{drives.Options()};
    ScriptedPrompt prompt;
    FileTable table;
    RowListModel list;
    OperationLogs logs{platform, prompt};
    std::vector<std::string> asked;
    // This asker serves the single-row archive and is handed the source path. It gives that same
    // path back as its answer, and the archive then does not go ahead.
    ListActions actions{list, table, logs, platform, prompt, [this](const std::string& source) {
                            asked.push_back(source);
                            return source;
                        }};
    std::vector<int> counts;
    std::optional<ArchiveChoice> choice = ArchiveChoice{"D:\\SAVE", false};
};

TEST_F(FileOpsSelectionTest, OneQuestionForManyAndNothingWhenDeclined) {
    platform.modules = std::vector<std::string>{};
    for (MessageAnswer a : {MessageAnswer::No, MessageAnswer::Cancel}) {
        // The answers are set again on each pass while messages keeps growing, hence two messages
        // after the loop.
        prompt.messageAnswers = {a};
        const SelectionOutcome o = actions.DeleteSelectedFiles({4, 0, 2}, false);
        EXPECT_FALSE(o.wentAhead);
        EXPECT_EQ(o.removed, 0);
    }
    ASSERT_EQ(prompt.messages.size(), 2u);
    for (const MessageRequest& m : prompt.messages) {
        EXPECT_EQ(m.text, "Delete these 3 files ?");
        EXPECT_EQ(m.icon, MessageIcon::Question);
        EXPECT_EQ(m.buttons, MessageButtons::YesNo);
        EXPECT_EQ(m.defaultButton, MessageAnswer::No);
    }
    EXPECT_EQ(DeletionLog(), "");
    EXPECT_EQ(list.RowCount(), 5);

    // Without confirmation no question; the rows go, each logged in list order.
    prompt.messages.clear();
    // Row 2 is given twice and the rows are out of order, yet three files are removed and the log
    // runs FILE1, FILE3, FILE5.
    const SelectionOutcome o = actions.DeleteSelectedFiles({4, 0, 2, 2}, true);
    EXPECT_TRUE(o.wentAhead);
    EXPECT_EQ(o.removed, 3);
    EXPECT_EQ(o.refused, 0);
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(RowValues(), (std::vector<int>{2, 4}));
    EXPECT_EQ(DeletionLog(), table.DisplayLine(1) + "\r\n" + table.DisplayLine(3) + "\r\n" +
                                 table.DisplayLine(5) + "\r\n");
    EXPECT_FALSE(Exists(HostOf(1)) || Exists(HostOf(3)) || Exists(HostOf(5)));
}

TEST_F(FileOpsSelectionTest, RefusedFilesKeepTheirRowsAndOneSummarySaysWhy) {
    platform.modules = std::vector<std::string>{Path(2), Path(4)};
    // FILE5.DLL leaves the disk but keeps its row, so its delete fails for a different reason than
    // the two files in use and the summary gets a second group.
    std::filesystem::remove(HostOf(5));
    prompt.messageAnswers = {MessageAnswer::Yes};
    const SelectionOutcome o = actions.DeleteSelectedFiles({0, 1, 2, 3, 4}, false);
    EXPECT_TRUE(o.wentAhead);
    EXPECT_EQ(o.removed, 2);
    EXPECT_EQ(o.refused, 3);
    ASSERT_EQ(prompt.messages.size(), 2u);
    EXPECT_EQ(prompt.messages[1].text,
              "3 of 5 files were not deleted:"
              "\r\rFile is currently in use:\rC:\\WIN\\FILE2.DLL\rC:\\WIN\\FILE4.DLL"
              "\r\rUnable to delete file - File may be in use - try deleting from outside "
              "Windows:\rC:\\WIN\\FILE5.DLL");
    EXPECT_EQ(prompt.messages[1].buttons, MessageButtons::Ok);
    EXPECT_EQ(RowValues(), (std::vector<int>{2, 4, 5}));
    EXPECT_TRUE(Exists(HostOf(2)) && Exists(HostOf(4)));
    // Refused files are logged too: five lines for two removals. The sum works because the five
    // lines are equally long, with 2 added for each line's CR LF.
    EXPECT_EQ(DeletionLog().size(), 5 * (table.DisplayLine(1).size() + 2));
}

TEST_F(FileOpsSelectionTest, ASummaryNamesAFewFilesOfEachReasonAndCountsTheRest) {
    table.ClearFileTable();
    list.Clear();
    // None of these files exists on disk, so all twelve deletes fail for one reason and land in
    // one group.
    for (int i = 1; i <= 12; ++i) table.AddFoundFile("C:\\GONE", "F" + std::to_string(i) + ".DLL");
    table.SortOrder.assign(13, 0);
    for (int k = 1; k <= 12; ++k) table.SortOrder[static_cast<std::size_t>(k)] = k;
    ExtensionStats stats;
    table.FillFileList(list, stats, prompt);
    platform.modules = std::vector<std::string>{};
    std::vector<int> all;
    for (int r = 0; r < 12; ++r) all.push_back(r);
    actions.DeleteSelectedFiles(all, true);
    ASSERT_EQ(prompt.messages.size(), 1u);
    const std::string& text = prompt.messages[0].text;
    // Searching backwards from position 0 can match only at the start, so this tests how the text
    // begins.
    EXPECT_EQ(text.rfind("12 of 12 files were not deleted:", 0), 0u);
    // Eight names are written out and the other 12 - 8 = 4 are only counted.
    EXPECT_NE(text.find("\rC:\\GONE\\F8.DLL\r... and 4 more"), std::string::npos) << text;
    EXPECT_EQ(text.find("F9.DLL"), std::string::npos);
    EXPECT_EQ(list.RowCount(), 12);
}

TEST_F(FileOpsSelectionTest, OneRowGoesTheWayOfASingleRow) {
    prompt.messageAnswers = {MessageAnswer::Yes};
    EXPECT_EQ(actions.DeleteSelectedFiles({1}, false).removed, 1);
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"OK to delete C:\\WIN\\FILE2.DLL?"});
    // With FILE2.DLL gone, row 0 is still FILE1.DLL. One row goes through the path asker, so
    // counts stays empty.
    EXPECT_FALSE(actions.ArchiveSelectedFiles({0}).wentAhead);
    EXPECT_EQ(asked, std::vector<std::string>{Path(1)});
    EXPECT_TRUE(counts.empty());
    // Nothing selected, rows past the end: nothing at all.
    for (const std::vector<int>& rows : {std::vector<int>{}, std::vector<int>{-1, 9}}) {
        EXPECT_FALSE(actions.DeleteSelectedFiles(rows, true).wentAhead);
        EXPECT_FALSE(actions.ArchiveSelectedFiles(rows).wentAhead);
    }
    EXPECT_EQ(prompt.messages.size(), 1u);
}

TEST_F(FileOpsSelectionTest, ArchiveAsksOnceAndEachFileIsCopiedLoggedOrRefused) {
    // FILE3.DLL is there already and the user keeps it; the rest are copied.
    TempDrives::WriteFile(driveD + "/SAVE/FILE3.DLL", "older");
    // The only scripted answer is for the replace question, since the destination comes from
    // choice and the summary follows as the second message.
    prompt.messageAnswers = {MessageAnswer::No};
    const SelectionOutcome o = actions.ArchiveSelectedFiles({0, 2, 3});
    EXPECT_EQ(counts, std::vector<int>{3});
    EXPECT_TRUE(o.wentAhead);
    // For an archive, removed counts the rows that leave the list. A plain copy takes its row away
    // as well, so FILE1 and FILE4 go and the kept FILE3 stays.
    EXPECT_EQ(o.removed, 2);
    EXPECT_EQ(o.refused, 1);
    ASSERT_EQ(prompt.messages.size(), 2u);
    EXPECT_EQ(prompt.messages[0].text, "D:\\SAVE\\FILE3.DLL already exists. Replace it ?");
    const std::string copied1 = "Copied C:\\WIN\\FILE1.DLL to D:\\SAVE\\FILE1.DLL";
    const std::string copied4 = "Copied C:\\WIN\\FILE4.DLL to D:\\SAVE\\FILE4.DLL";
    EXPECT_EQ(prompt.messages[1].text, "2 of 3 files archived:\r" + copied1 + "\r" + copied4 +
                                           "\r\r1 of 3 files were not archived:\r\rKept, as you "
                                           "answered:\rC:\\WIN\\FILE3.DLL");
    // The file that was kept gets no line here, unlike a refused delete, which is logged.
    EXPECT_EQ(ArchiveLog(), copied1 + "\r\n" + copied4 + "\r\n");
    EXPECT_EQ(TempDrives::ReadFile(driveD + "/SAVE/FILE3.DLL"), "older");
    EXPECT_EQ(RowValues(), (std::vector<int>{2, 3, 5}));
}

TEST_F(FileOpsSelectionTest, AMoveOfAFileInUseIsACopyAndTheSummarySaysSo) {
    platform.modules = std::vector<std::string>{Path(2)};
    choice = ArchiveChoice{"D:\\SAVE", true};
    const SelectionOutcome o = actions.ArchiveSelectedFiles({0, 1});
    // The file that was copied instead of moved still counts as removed and loses its row, though
    // it stays on disk.
    EXPECT_EQ(o.removed, 2);
    ASSERT_EQ(prompt.messages.size(), 1u);
    const std::string moved = "Moved C:\\WIN\\FILE1.DLL to D:\\SAVE\\FILE1.DLL";
    const std::string copied = "Copied C:\\WIN\\FILE2.DLL to D:\\SAVE\\FILE2.DLL";
    EXPECT_EQ(prompt.messages[0].text,
              "2 of 2 files archived:\r" + moved + "\r" + copied +
                  "\r\rCopied, not moved - File is currently in use:\rC:\\WIN\\FILE2.DLL");
    EXPECT_EQ(ArchiveLog(), moved + "\r\n" + copied + "\r\n");
    EXPECT_FALSE(Exists(HostOf(1)));
    EXPECT_TRUE(Exists(HostOf(2)));
    EXPECT_EQ(NamesIn(driveD + "/SAVE"), (std::vector<std::string>{"FILE1.DLL", "FILE2.DLL"}));

    // Into the files' own directory: each is refused, nothing is logged, the rows stay.
    prompt.messages.clear();
    choice = ArchiveChoice{"C:\\WIN", false};
    // The first two rows have left the list, so rows 0 and 1 now mean FILE3.DLL and FILE4.DLL.
    const SelectionOutcome same = actions.ArchiveSelectedFiles({0, 1});
    EXPECT_EQ(same.removed, 0);
    EXPECT_EQ(prompt.Texts(),
              std::vector<std::string>{"2 of 2 files were not archived:\r\rSource and destination "
                                       "directories must be different:\rC:\\WIN\\FILE3.DLL\r"
                                       "C:\\WIN\\FILE4.DLL"});
    EXPECT_EQ(RowValues(), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(ArchiveLog(), moved + "\r\n" + copied + "\r\n");
}

}  // namespace
}  // namespace corvane
