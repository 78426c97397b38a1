/*
 * Exercises the search's file table from adding files to showing them. Files go in with
 * AddFoundFile, SortOrder maps display positions to stored entries, and FillFileList turns the
 * table into list rows while gathering statistics per extension. Positions in the table count from
 * 1 and list rows from 0, so a row carries its position as its value. A sort order must be in
 * place before anything is read by display position, which is why the helpers here set one
 * straight after adding the files. ScriptedPrompt collects the messages a filling shows, and they
 * are checked along with the rows and the statistics.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/AppTitle.h"
#include "platform/testing/ScriptedPrompt.h"
#include "search/FileTable.h"
#include "search/ResultList.h"
#include "tests/support/CaseName.h"

namespace corvane {
namespace {

using testing::ScriptedPrompt;

// The message texts are compared character for character, so the two blanks after the comma in the
// out-of-memory text count as well.
constexpr char ExtensionLimitText[] = "You have exceeded the 100 extension limit.";
constexpr char OutOfMemoryText[] = "Error,  out of memory, restrict your search!";

// The display order as the sort leaves an already sorted table.
void IdentityOrder(FileTable& t) {
    // Slot 0 stays unused because display positions start at 1; two files therefore need three
    // slots, holding 0, 1, 2.
    t.SortOrder.assign(static_cast<std::size_t>(t.FileCount) + 1, 0);
    for (int k = 1; k <= t.FileCount; ++k)
        t.SortOrder[static_cast<std::size_t>(k)] = static_cast<TablePosition>(k);
}

// One file to put in a table. Size and stamp default to 0 and empty, the same values a freshly
// added file has.
struct Entry {
    Entry(std::string d, std::string n, std::int64_t s = 0, std::string st = "")
        : dir(std::move(d)), name(std::move(n)), size(s), stamp(std::move(st)) {}
    std::string dir;
    std::string name;
    std::int64_t size;
    std::string stamp;
};

// Builds a table whose display order is the order of the entries. AddFoundFile takes only
// directory and name, so size and stamp are filled in afterwards through AtDisplay, which needs
// the order set first. Position k belongs to entries[k - 1].
FileTable TableOf(const std::vector<Entry>& entries) {
    FileTable t;
    for (const auto& e : entries) t.AddFoundFile(e.dir, e.name);
    IdentityOrder(t);
    for (int k = 1; k <= t.FileCount; ++k) {
        t.AtDisplay(k).Size = entries[static_cast<std::size_t>(k - 1)].size;
        t.AtDisplay(k).Stamp = entries[static_cast<std::size_t>(k - 1)].stamp;
    }
    return t;
}

// A result list that refuses rows after a given number, like a list box out of memory.
class RefusingList : public ResultList {
public:
    explicit RefusingList(int limit) : limit_(limit) {}
    void Clear() override { rows.clear(); }
    void AddRow(const std::string& text, int value) override {
        // The check comes before the row is stored, so with a limit of 2 the third call throws and
        // exactly two rows remain.
        if (static_cast<int>(rows.size()) == limit_) throw std::bad_alloc();
        rows.push_back({text, value});
    }
    // Rows are added one at a time through AddRow, so a refusal halfway leaves the earlier rows in
    // the list instead of none. The source of fields is not used, as this list keeps whole texts
    // only.
    void SetRows(std::vector<int> values, RowTextSource textOf, RowFieldsSource) override {
        rows.clear();
        for (int v : values) AddRow(textOf(v), v);
    }
    int RowCount() const override { return static_cast<int>(rows.size()); }
    // Uses at(), so a row out of range throws instead of reading past the end.
    std::string RowText(int row) const override {
        return rows.at(static_cast<std::size_t>(row)).first;
    }
    int RowValue(int row) const override { return rows.at(static_cast<std::size_t>(row)).second; }
    void RemoveRow(int row) override { rows.erase(rows.begin() + row); }
    std::vector<std::pair<std::string, int>> rows;

private:
    int limit_;
};

// Pins the column widths. Name and path are padded on the left to 12 and 24 characters (2 + 10 and
// 14 + 10), the grouped size to 11 (5 + 6), and the version on the right to 15 (10 + 5). The stamp
// is split in two: its date becomes month/day/year with two digits each, and its time goes last,
// after the version.
TEST(SearchFileTable, SampleDisplayLineCharacterForCharacter) {
    FileTable t = TableOf({{"C:\\WINDOWS", "SAMPLE.DLL", 12345, "1995-03-15 14:05:09"}});
    t.AtDisplay(1).Version = FitVersionField("1.00.00.00");
    const std::string expected = std::string(2, ' ') + "SAMPLE.DLL" + "\t" + std::string(14, ' ') +
                                 "C:\\WINDOWS" + "\t" + std::string(5, ' ') + "12,345" + "\t" +
                                 "03/15/95" + "\t" + "1.00.00.00" + std::string(5, ' ') + "\t" +
                                 "14:05:09";
    EXPECT_EQ(t.DisplayLine(1), expected);
}

struct MaskCase {
    const char* what;
    Entry entry;
    std::vector<std::string> columns;  // the six tab-separated columns
};

class SearchFileTableMasks : public ::testing::TestWithParam<MaskCase> {};

// Splits a line at its tabs without using SplitFields. The piece after the last tab is kept even
// if empty, so a line with n tabs gives n + 1 columns and an empty line gives one empty column.
// That matters for files without a stamp, whose last column is empty.
std::vector<std::string> Columns(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        auto tab = line.find('\t', start);
        out.push_back(
            line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return out;
        start = tab + 1;
    }
}

TEST_P(SearchFileTableMasks, Columns) {
    const MaskCase& c = GetParam();
    FileTable t = TableOf({c.entry});
    EXPECT_EQ(Columns(t.DisplayLine(1)), c.columns) << c.what;
}

// The version column of a file whose version was never set: blanks, not an empty text.
const std::string Blank15(15, ' ');

// The widths are minimums and nothing is cut: 5,000,000,000 takes 13 characters in the 11-wide
// size column and is shown whole. In the UTF-8 case the name is 5 characters but 6 bytes, so it
// gets 7 blanks to reach 12; counting bytes would give it 6.
INSTANTIATE_TEST_SUITE_P(
    Search, SearchFileTableMasks,
    ::testing::Values(
        MaskCase{"twelve-character name, no blanks; fresh entry: size 0, no stamp",
                 {"C:", "ABCDEFGH.IJK", 0, ""},
                 {"ABCDEFGH.IJK", std::string(22, ' ') + "C:", std::string(10, ' ') + "0", "",
                  Blank15, ""}},
        MaskCase{"path longer than 24 characters shown whole",
                 {"C:\\A_VERY_LONG_DIRECTORY\\SUB", "X.DLL", 999, "2001-12-31 23:59:59"},
                 {std::string(7, ' ') + "X.DLL", "C:\\A_VERY_LONG_DIRECTORY\\SUB",
                  std::string(8, ' ') + "999", "12/31/01", Blank15, "23:59:59"}},
        MaskCase{"long name kept whole, millions grouped",
                 {"D:\\W", "LONGFILENAME.DLL", 1234567, "2000-01-02 03:04:05"},
                 {"LONGFILENAME.DLL", std::string(20, ' ') + "D:\\W", "  1,234,567", "01/02/00",
                  Blank15, "03:04:05"}},
        MaskCase{"size above 4 GiB keeps every digit",
                 {"D:", "BIG.DAT", 5'000'000'000LL, "2024-06-07 08:09:10"},
                 {std::string(5, ' ') + "BIG.DAT", std::string(22, ' ') + "D:", "5,000,000,000",
                  "06/07/24", Blank15, "08:09:10"}},
        MaskCase{"names and paths padded by characters, not by the bytes of UTF-8",
                 {"D:\\CAF\xC3\x89", "\xC3\x89.DLL", 1, ""},
                 {std::string(7, ' ') + "\xC3\x89.DLL", std::string(17, ' ') + "D:\\CAF\xC3\x89",
                  std::string(10, ' ') + "1", "", Blank15, ""}},
        MaskCase{"exact thousand",
                 {"D:", "A", 1000, ""},
                 {std::string(11, ' ') + "A",
                  std::string(22, ' ') + "D:", std::string(6, ' ') + "1,000", "", Blank15, ""}}),
    [](const ::testing::TestParamInfo<MaskCase>& row) {
        // gtest accepts only letters, digits and underscores in the name of a parameterized case,
        // and the names must differ, so the free-text description is converted first.
        return corvane::testing::CaseIdentifier(row.param.what);
    });

TEST(SearchFileTable, GrowsInStepsOfTenKeepingEntries) {
    FileTable t;
    // A new table reserves nothing; the first file brings room for ten, and the eleventh file, not
    // the tenth, brings the next ten.
    EXPECT_EQ(t.Capacity(), 0);
    t.AddFoundFile("C:\\D", "F1.DLL");
    EXPECT_EQ(t.Capacity(), 10);
    for (int n = 2; n <= 10; ++n) {
        t.AddFoundFile("C:\\D", "F" + std::to_string(n) + ".DLL");
        EXPECT_EQ(t.Capacity(), 10) << n;
    }
    t.AddFoundFile("C:\\D", "F11.DLL");
    EXPECT_EQ(t.Capacity(), 20);
    EXPECT_EQ(t.FoundFileCount(), 11);
    for (int n = 1; n <= 11; ++n) {
        // Entries are stored from index 1, so file n is found at FoundFiles[n]. A new entry has
        // size 0, no stamp and a version of 15 blanks until something fills them in.
        const FoundFile& f = t.FoundFiles[static_cast<std::size_t>(n)];
        EXPECT_EQ(f.Name, "F" + std::to_string(n) + ".DLL");
        EXPECT_EQ(f.Path, "C:\\D");
        EXPECT_EQ(f.Size, 0);
        EXPECT_EQ(f.Stamp, "");
        EXPECT_EQ(f.Version, Blank15);
    }
    t.AddFoundFile("C:\\D", "F12.DLL");
    EXPECT_EQ(t.Capacity(), 20);
}

// Past 16-bit counts and past the 100th extension: the table holds every file, the list shows
// every one, the statistics keep their 99 records and say so once.
TEST(SearchFileTable, PastThe32767thEntryAndThe100thExtensionEveryFileIsListed) {
    // Above 32,767, so a position or count held in a signed 16-bit number would overflow here.
    constexpr int Count = 40'000;
    FileTable t;
    for (int n = 1; n <= Count; ++n) {
        // 150 distinct extensions of several parts each, the first 149 met early.
        const int ext = n <= 149 ? n : (n % 150) + 1;
        // An extension starts after the first dot, so each of these is a whole
        // "WINDOWS.PARTn.DLL". Files 1 to 149 bring extensions 1 to 149 in order, file 150 is back
        // at 1 (150 % 150 + 1), and extension 150 first turns up at file 299. Extensions 1 to 99
        // are thus the ones that get the 99 records, in that order.
        t.AddFoundFile("C:\\DIR" + std::to_string(n % 7),
                       "F" + std::to_string(n) + ".WINDOWS.PART" + std::to_string(ext) + ".DLL");
    }
    ASSERT_EQ(t.FoundFileCount(), Count);
    IdentityOrder(t);
    // Each file gets its own size, so that the display lines differ in their size column too.
    for (int k = 1; k <= Count; ++k) t.AtDisplay(k).Size = k;
    EXPECT_EQ(t.FullPathOf(Count), "C:\\DIR" + std::to_string(Count % 7) + "\\F40000.WINDOWS.PART" +
                                       std::to_string(Count % 150 + 1) + ".DLL");

    RowListModel list;
    ExtensionStats stats;
    ScriptedPrompt prompt;
    t.FillFileList(list, stats, prompt);

    // Thousands of files have an extension without a record, yet a single message is expected for
    // the whole filling.
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{ExtensionLimitText});
    ASSERT_EQ(list.RowCount(), Count);
    // The rows on both sides of the 16-bit boundary, plus the first and the last. Row 32,767 must
    // carry position 32,768.
    for (int row : {0, 32'766, 32'767, 32'768, Count - 1}) {
        EXPECT_EQ(list.RowValue(row), row + 1) << row;
        EXPECT_EQ(list.RowText(row), t.DisplayLine(row + 1)) << row;
    }
    EXPECT_NE(list.RowText(Count - 1).find("F40000.WINDOWS."), std::string::npos);
    ASSERT_EQ(stats.ExtCount, 99);
    EXPECT_EQ(stats.ExtStats[98].Ext, "WINDOWS.PART99.DLL");
    // Each of the 99 recorded extensions counts every file of its own, the later ones included.
    std::int64_t counted = 0;
    for (int j = 0; j < stats.ExtCount; ++j)
        counted += stats.ExtStats[static_cast<std::size_t>(j)].Files;
    // The expected total is worked out with the same formula that named the files: 99 from the
    // first 149, 99 from each of the 265 full rounds of 150 after them, and 99 from the last 101
    // files, 26,433 together. Files with extensions above 99 are in the list but not in this sum.
    int expectedCounted = 0;
    for (int n = 1; n <= Count; ++n) {
        const int ext = n <= 149 ? n : (n % 150) + 1;
        if (ext <= 99) ++expectedCounted;
    }
    EXPECT_EQ(counted, expectedCounted);
    EXPECT_EQ(stats.ExtStats[0].Ext, "WINDOWS.PART1.DLL");
}

TEST(SearchFileTable, RowsOfAClearedTableShowNothing) {
    FileTable t = TableOf({{"C:\\A", "1.DLL"}, {"C:\\B", "2.DLL"}});
    RowListModel list;
    ExtensionStats stats;
    ScriptedPrompt prompt;
    t.FillFileList(list, stats, prompt);
    ASSERT_EQ(list.RowText(1), t.DisplayLine(2));
    // The new files take positions 1 and 2 again and get the same display order, so a row that
    // looked up its text by position alone would now show "3.DLL" or "4.DLL".
    t.ClearFileTable();
    t.AddFoundFile("C:\\C", "3.DLL");
    t.AddFoundFile("C:\\D", "4.DLL");
    IdentityOrder(t);
    // The rows stand for the files of the first filling; they never show the new ones.
    ASSERT_EQ(list.RowCount(), 2);
    // Only the text is lost. The list still has its two rows and their values, because it holds
    // those itself.
    EXPECT_EQ(list.RowText(0), "");
    EXPECT_EQ(list.RowText(1), "");
    EXPECT_EQ(list.RowValue(1), 2);
    EXPECT_EQ(list.data(list.index(1), Qt::DisplayRole).toString(), QString());
}

TEST(SearchFileTable, TheListsIndexesAreThoseOfAnyListModel) {
    FileTable t = TableOf({{"C:\\A", "1.DLL"}, {"C:\\B", "2.DLL"}, {"C:\\C", "3.DLL"}});
    RowListModel list;
    ExtensionStats stats;
    ScriptedPrompt prompt;
    t.FillFileList(list, stats, prompt);
    // The qualified call goes past RowListModel's own index() to the one of the base class, which
    // serves as the reference for all the cases below.
    const QModelIndex row1 = list.QAbstractListModel::index(1, 0, QModelIndex());
    ASSERT_TRUE(row1.isValid());
    struct Case {
        int row;
        int column;
        QModelIndex parent;
    };
    // Covers the three real rows, the first row past the end, negative rows and columns, a column
    // beyond the only one, and requests with an item as parent, since items of a flat list are no
    // parents of further rows.
    const Case cases[] = {{0, 0, {}}, {1, 0, {}},  {2, 0, {}},   {3, 0, {}},   {-1, 0, {}},
                          {0, 1, {}}, {0, -1, {}}, {1, 0, row1}, {0, 0, row1}, {99, 7, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
        const QModelIndex mine = list.index(c.row, c.column, c.parent);
        EXPECT_EQ(mine, list.QAbstractListModel::index(c.row, c.column, c.parent));
        if (mine.isValid()) {
            EXPECT_EQ(mine.model(), &list);
            // A valid index must also lead back to its row: the value stored with the row is read
            // through Qt::UserRole.
            EXPECT_EQ(list.data(mine, Qt::UserRole).toInt(), list.RowValue(c.row));
        }
    }
    // Index checks must follow the current number of rows; row 0 was valid before the list was
    // emptied.
    list.Clear();
    EXPECT_FALSE(list.index(0).isValid());
}

// A list can deliver a row's columns directly, without building the line and splitting it. Both
// ways must agree, also for bytes that are not valid UTF-8, such as "\xff\xfe" or a lone "\xc3",
// where counting characters for the padding is hardest.
TEST(SearchFileTable, EachRowsFieldsAreItsLineSplitAtItsTabs) {
    // Short and long names and paths, other scripts, a negative and a large size, no stamp, a
    // stamp that is not one, a year below 100 and a long version text.
    FileTable t =
        TableOf({{"C:\\WINDOWS", "SAMPLE.DLL", 12345, "1995-03-15 14:05:09"},
                 {"C:", "A", 0, ""},
                 {"C:\\VERY\\LONG\\PATH\\BEYOND\\ITS\\COLUMN", "NAMELONGERTHANIT.DLL", -42,
                  "2026-12-31 23:59:59"},
                 {"D:\\\u00c4RGER", "\u00c9T\u00c9\u4e2d.DLL", 99'999'999'999, "not a stamp"},
                 {"E:\\\xff\xfe", "\xc3.DLL", 7, "0007-01-02 03:04:05"}});
    t.AtDisplay(3).Version = FitVersionField("10.200.3000.40000 and more");
    RowListModel list;
    ExtensionStats stats;
    ScriptedPrompt prompt;
    t.FillFileList(list, stats, prompt);
    // Starts with seven leftover texts, one more than there are columns, and is reused for each
    // row, so RowFields has to replace the contents and set the length, not append or overwrite
    // only the first six.
    std::vector<std::string> fields{"left over", "from", "before", "x", "y", "z", "and more"};
    for (int row = 0; row < list.RowCount(); ++row) {
        std::vector<std::string> split;
        SplitFields(t.DisplayLine(row + 1), split);
        ASSERT_EQ(split.size(), 6u);
        list.RowFields(row, fields);
        EXPECT_EQ(fields, split) << row;
        // A list that keeps its texts splits them alike.
        RowListModel kept;
        // AddRow gives the list a text of its own, unlike the rows of a filling, which depend on
        // the table. The columns then have to come from splitting that text.
        kept.AddRow(list.RowText(row), row + 1);
        std::vector<std::string> keptFields;
        kept.RowFields(0, keptFields);
        EXPECT_EQ(keptFields, split) << row;
    }
    // A row of a cleared table has one empty field, as its empty text has.
    t.ClearFileTable();
    list.RowFields(0, fields);
    EXPECT_EQ(fields, std::vector<std::string>{""});
}

// TakeRows moves the rows, leaving the source list empty and dropping what the target had. The
// moved rows must go on reading from the table after they change lists.
TEST(SearchFileTable, RowsTakenByAnotherListKeepTheirTextsAndFields) {
    FileTable t = TableOf({{"C:\\A", "1.DLL", 5, "1995-03-15 14:05:09"}, {"C:\\B", "2.DLL"}});
    RowListModel filled;
    ExtensionStats stats;
    ScriptedPrompt prompt;
    t.FillFileList(filled, stats, prompt);
    RowListModel shown;
    shown.AddRow("an old row", 9);
    int resets = 0;
    // Connected after the old row was added, so the count covers TakeRows alone: one reset for the
    // whole exchange, not one signal per row.
    QObject::connect(&shown, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    shown.TakeRows(filled);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(filled.RowCount(), 0);
    ASSERT_EQ(shown.RowCount(), 2);
    std::vector<std::string> fields;
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(shown.RowText(row), t.DisplayLine(row + 1));
        EXPECT_EQ(shown.RowValue(row), row + 1);
        std::vector<std::string> split;
        SplitFields(t.DisplayLine(row + 1), split);
        shown.RowFields(row, fields);
        EXPECT_EQ(fields, split);
    }
}

TEST(SearchFileTable, EventsRunWhileTheStatisticsAreCountedAndSeeTheOldOnes) {
    std::vector<Entry> entries;
    for (int n = 0; n < 3000; ++n) {
        entries.emplace_back("C:", "F" + std::to_string(n % 700) + (n % 3 == 0 ? ".DLL" : ".EXE"),
                             n);
    }
    FileTable t = TableOf(entries);
    RowListModel plainList;
    ExtensionStats plain;
    ScriptedPrompt prompt;
    // A filling without a pacer gives the statistics that the paced one has to reproduce.
    t.FillFileList(plainList, plain, prompt);

    RowListModel pacedList;
    ExtensionStats paced;
    int ran = 0;
    std::chrono::steady_clock::time_point at{};
    // The clock is a fake that moves on one second each time it is read, so the pacer finds time
    // has passed at each check and the test does not depend on the machine's speed.
    EventPacer pacer(
        [&] {
            ++ran;
            // Runs in the middle of the filling. The caller's statistics must still be untouched
            // at that point, so that events handled meanwhile do not see half-counted numbers;
            // they are handed over only when counting is done.
            EXPECT_EQ(paced.ExtCount, 0);
        },
        [&at] { return at += std::chrono::seconds(1); }, nullptr, 1);
    t.FillFileList(pacedList, paced, prompt, &pacer);
    // At least one run per file, which shows that the pacer is consulted throughout the work and
    // not just at its start or end.
    EXPECT_GE(ran, 3000);
    ASSERT_EQ(paced.ExtCount, plain.ExtCount);
    ASSERT_EQ(paced.ExtCount, 2);
    for (int j = 0; j < paced.ExtCount; ++j) {
        const ExtStat& a = paced.ExtStats[static_cast<std::size_t>(j)];
        const ExtStat& b = plain.ExtStats[static_cast<std::size_t>(j)];
        EXPECT_EQ(a.Ext, b.Ext);
        EXPECT_EQ(a.Files, b.Files);
        EXPECT_EQ(a.Size, b.Size);
        EXPECT_EQ(a.Dups, b.Dups);
        EXPECT_EQ(a.DupSize, b.DupSize);
    }
}

TEST(SearchFileTable, EntriesStayWhereTheyAreWhileTheTableGrowsAndCopiesAreWhole) {
    FileTable t;
    t.AddFoundFile("C:\\FIRST", "A.DLL");
    // Pointers to entries are kept while the table grows. With plain contiguous storage that is
    // reallocated they would dangle; here each entry must keep its address through all 10,000
    // additions.
    const FoundFile* first = &t.FoundFiles[1];
    std::vector<const FoundFile*> at{first};
    for (int n = 2; n <= 10'000; ++n) {
        t.AddFoundFile("C:\\D" + std::to_string(n), "F" + std::to_string(n) + ".DLL");
        at.push_back(&t.FoundFiles[static_cast<std::size_t>(n)]);
    }
    for (int n = 1; n <= 10'000; ++n) {
        ASSERT_EQ(&t.FoundFiles[static_cast<std::size_t>(n)], at[static_cast<std::size_t>(n - 1)]);
    }
    EXPECT_EQ(first->Path, "C:\\FIRST");
    EXPECT_EQ(t.FoundFiles[9'999].Name, "F9999.DLL");
    EXPECT_EQ(t.Capacity(), 10'000);

    // A copy owns its entries: renaming one in the copy must leave the original's name alone.
    FileTable copy = t;
    copy.FoundFiles[5].Name = "CHANGED.DLL";
    EXPECT_EQ(t.FoundFiles[5].Name, "F5.DLL");
    EXPECT_EQ(copy.FoundFiles[9'999].Name, "F9999.DLL");
    EXPECT_EQ(copy.Capacity(), 10'000);
    // Shrunk and grown again, the entries past the cut come back empty.
    copy.FoundFiles.resize(4'097);
    // The cut to 4,097 kept indexes 0 to 4,096. Index 4,097 onwards must come back as new entries,
    // with a blank version of full width, and not with what was stored there before.
    copy.FoundFiles.resize(10'001);
    EXPECT_EQ(copy.FoundFiles[4'096].Name, "F4096.DLL");
    EXPECT_EQ(copy.FoundFiles[4'097].Name, "");
    EXPECT_EQ(copy.FoundFiles[9'999].Name, "");
    EXPECT_EQ(copy.FoundFiles[9'999].Version, std::string(VersionWidth, ' '));
}

TEST(SearchFileTable, ClearReleasesEntriesAndKeepsOrder) {
    FileTable t = TableOf({{"C:", "A.DLL"}, {"C:", "B.DLL"}});
    t.ClearFileTable();
    EXPECT_EQ(t.FoundFileCount(), 0);
    EXPECT_EQ(t.Capacity(), 0);
    // The order survives clearing: two files plus the unused slot 0. It no longer fits the table's
    // contents, so a new order has to be set before display positions are used again.
    EXPECT_EQ(t.SortOrder.size(), 3u);
    t.AddFoundFile("D:", "C.DLL");
    EXPECT_EQ(t.Capacity(), 10);
    EXPECT_EQ(t.FoundFiles[1].Name, "C.DLL");
}

TEST(SearchFileTable, FullPathFollowsDisplayOrderWithOneBackslash) {
    FileTable t;
    t.AddFoundFile("C:", "Z.DLL");
    t.AddFoundFile("C:\\WINDOWS\\SYSTEM", "A.DLL");
    // Display position 1 is the second file added and position 2 the first. Slot 0 is only a
    // filler.
    t.SortOrder = {0, 2, 1};
    EXPECT_EQ(t.FullPathOf(1), "C:\\WINDOWS\\SYSTEM\\A.DLL");
    EXPECT_EQ(t.FullPathOf(2), "C:\\Z.DLL");
}

// A row's value, not its place in the list, is the key into the table. After the row at index 2 is
// removed, the values are 1, 2, 4, 5, so index 2 leads to the fourth file.
TEST(SearchFileTable, RowsCarryTheirPositionAfterOthersAreRemoved) {
    FileTable t = TableOf({{"C:\\A", "1.DLL"},
                           {"C:\\B", "2.DLL"},
                           {"C:\\C", "3.DLL"},
                           {"C:\\D", "4.DLL"},
                           {"C:\\E", "5.DLL"}});
    RowListModel list;
    // A filling has to replace this row, not add to it; the count of five below would otherwise be
    // six.
    list.AddRow("left over from an earlier search", 99);
    ExtensionStats stats;
    ScriptedPrompt prompt;
    t.FillFileList(list, stats, prompt);
    ASSERT_EQ(list.RowCount(), 5);
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(list.RowValue(row), row + 1);
        EXPECT_EQ(list.RowText(row), t.DisplayLine(row + 1));
    }
    list.RemoveRow(2);
    EXPECT_EQ(list.RowValue(2), 4);
    EXPECT_EQ(list.RowValue(3), 5);
    EXPECT_EQ(t.FullPathOf(list.RowValue(2)), "C:\\D\\4.DLL");
    EXPECT_EQ(t.FullPathOf(list.RowValue(3)), "C:\\E\\5.DLL");
    EXPECT_TRUE(prompt.messages.empty());
}

// The expected record of one extension. Duplicates and their size count the repeats only, not the
// first file of a name.
struct StatRow {
    std::string ext;
    std::int64_t files, size;
    std::int32_t dups;
    std::int64_t dupSize;
};

struct StatsCase {
    const char* what;
    std::vector<Entry> entries;
    std::vector<StatRow> rows;
};

class SearchFileTableStats : public ::testing::TestWithParam<StatsCase> {};

// The records are compared by index, so their order is checked as well: extensions stand in the
// order in which they first appear. The entries are listed with equal names next to each other, as
// a sorted table has them.
TEST_P(SearchFileTableStats, GatheredWhileFilling) {
    const StatsCase& c = GetParam();
    FileTable t = TableOf(c.entries);
    RowListModel list;
    ExtensionStats stats;
    ScriptedPrompt prompt;
    t.FillFileList(list, stats, prompt);
    EXPECT_TRUE(prompt.messages.empty());
    ASSERT_EQ(stats.ExtCount, static_cast<std::int16_t>(c.rows.size())) << c.what;
    for (std::size_t j = 0; j < c.rows.size(); ++j) {
        const ExtStat& s = stats.ExtStats[j];
        EXPECT_EQ(s.Ext, c.rows[j].ext) << c.what << " row " << j;
        EXPECT_EQ(s.Files, c.rows[j].files) << c.what << " row " << j;
        EXPECT_EQ(s.Size, c.rows[j].size) << c.what << " row " << j;
        EXPECT_EQ(s.Dups, c.rows[j].dups) << c.what << " row " << j;
        EXPECT_EQ(s.DupSize, c.rows[j].dupSize) << c.what << " row " << j;
    }
}

// A file is a duplicate if its name equals that of the file before it. For three A.DLL of 100, 200
// and 300 the first is no duplicate, which gives 2 duplicates of 200 + 300 = 500 out of 600. In
// the mixed case A.EXE and A.DLL are different names, so EXE has 1 + 8 + 16 = 25 in all and only
// the second B.EXE, 16, as duplicate.
INSTANTIATE_TEST_SUITE_P(
    Search, SearchFileTableStats,
    ::testing::Values(
        StatsCase{"three A.DLL",
                  {{"C:\\1", "A.DLL", 100}, {"C:\\2", "A.DLL", 200}, {"C:\\3", "A.DLL", 300}},
                  {{"DLL", 3, 600, 2, 500}}},
        StatsCase{
            "A.DLL and B.DLL", {{"C:", "A.DLL", 1}, {"C:", "B.DLL", 2}}, {{"DLL", 2, 3, 0, 0}}},
        StatsCase{"no dot and a trailing dot share the empty extension",
                  {{"C:", "README", 10}, {"C:", "X.", 5}, {"C:", "A.TAR.GZ", 7}},
                  {{"", 2, 15, 0, 0}, {"TAR.GZ", 1, 7, 0, 0}}},
        StatsCase{"first appearance order; a different name between breaks the group",
                  {{"C:", "A.EXE", 1},
                   {"C:", "A.DLL", 2},
                   {"D:", "A.DLL", 4},
                   {"C:", "B.EXE", 8},
                   {"D:", "B.EXE", 16}},
                  {{"EXE", 3, 25, 1, 16}, {"DLL", 2, 6, 1, 4}}},
        StatsCase{"64-bit sums",
                  {{"C:", "BIG.ISO", 3'000'000'000LL},
                   {"D:", "BIG.ISO", 4'000'000'000LL},
                   {"E:", "BIG.ISO", 5'000'000'000LL}},
                  {{"ISO", 3, 12'000'000'000LL, 2, 9'000'000'000LL}}}),
    [](const ::testing::TestParamInfo<StatsCase>& row) {
        return corvane::testing::CaseIdentifier(row.param.what);
    });

// The list is replaced by each filling but the statistics are added to: one file of 10 filled
// twice counts as 2 files and 20 bytes. Whoever wants the totals of a single filling must pass in
// empty statistics.
TEST(SearchFileTable, FillingTwiceCountsTwice) {
    FileTable t = TableOf({{"C:", "A.DLL", 10}});
    RowListModel list;
    ExtensionStats stats;
    ScriptedPrompt prompt;
    t.FillFileList(list, stats, prompt);
    t.FillFileList(list, stats, prompt);
    EXPECT_EQ(list.RowCount(), 1);
    EXPECT_EQ(stats.ExtCount, 1);
    EXPECT_EQ(stats.ExtStats[0].Files, 2);
    EXPECT_EQ(stats.ExtStats[0].Size, 20);
}

// With no files the old row goes, while statistics from before stay as they were and no message
// appears.
TEST(SearchFileTable, EmptyTableOnlyEmptiesTheList) {
    FileTable t;
    RowListModel list;
    list.AddRow("old", 1);
    ExtensionStats stats;
    stats.ExtCount = 1;
    stats.ExtStats[0] = ExtStat{"DLL", 4, 40, 1, 10};
    ScriptedPrompt prompt;
    t.FillFileList(list, stats, prompt);
    EXPECT_EQ(list.RowCount(), 0);
    EXPECT_EQ(stats.ExtCount, 1);
    EXPECT_EQ(stats.ExtStats[0].Files, 4);
    EXPECT_TRUE(prompt.messages.empty());
}

TEST(SearchFileTable, TheHundredthExtensionIsToldOnceAndTheListGoesOn) {
    std::vector<Entry> entries;
    // Extensions E1 to E99 with sizes 1 to 99 use up all the records before the four special files
    // follow.
    for (int n = 1; n <= 99; ++n) entries.push_back({"C:", "F.E" + std::to_string(n), n});
    entries.push_back({"C:", "F.E1", 1000});    // known extension: counted
    entries.push_back({"C:", "LAST.NEW", 5});   // the 100th distinct extension
    entries.push_back({"C:", "AFTER.E2", 7});   // a known one after it: listed and counted
    entries.push_back({"C:", "MORE.NEW2", 9});  // the 101st: listed, not counted, not told again
    FileTable t = TableOf(entries);
    RowListModel list;
    ExtensionStats stats;
    ScriptedPrompt prompt;
    t.FillFileList(list, stats, prompt);

    // Reaching the limit is not an error that ends the filling: one message with an OK button and
    // no icon, and all 99 + 4 = 103 files are still listed.
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, ExtensionLimitText);
    EXPECT_EQ(prompt.messages[0].caption, AppTitle);
    EXPECT_EQ(prompt.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(prompt.messages[0].icon, MessageIcon::None);
    ASSERT_EQ(list.RowCount(), 103);
    EXPECT_EQ(list.RowValue(100), 101);
    EXPECT_NE(list.RowText(100).find("LAST.NEW"), std::string::npos);
    EXPECT_NE(list.RowText(101).find("AFTER.E2"), std::string::npos);
    EXPECT_NE(list.RowText(102).find("MORE.NEW2"), std::string::npos);
    EXPECT_EQ(list.RowValue(102), 103);
    EXPECT_EQ(stats.ExtCount, 99);
    EXPECT_EQ(stats.ExtStats[98].Ext, "E99");
    EXPECT_EQ(stats.ExtStats[0].Files, 2);
    // E1 has 1 + 1000. E2 below has 2 + 7, and its second file comes after the message, so known
    // extensions go on being counted once the limit is reached.
    EXPECT_EQ(stats.ExtStats[0].Size, 1001);
    EXPECT_EQ(stats.ExtStats[1].Files, 2);
    EXPECT_EQ(stats.ExtStats[1].Size, 9);
}

TEST(SearchFileTable, AnyOtherFailureKeepsTheRowsSoFar) {
    FileTable t = TableOf({{"C:", "A.DLL", 1}, {"C:", "B.DLL", 2}, {"C:", "C.DLL", 3}});
    // Accepts two rows and throws std::bad_alloc on the third. FillFileList must catch it and
    // report it through the prompt instead of letting it out.
    RefusingList list(2);
    ExtensionStats stats;
    ScriptedPrompt prompt;
    t.FillFileList(list, stats, prompt);
    ASSERT_EQ(prompt.Texts(), std::vector<std::string>{OutOfMemoryText});
    EXPECT_EQ(prompt.messages[0].caption, AppTitle);
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.RowValue(1), 2);
    // The file whose row was refused is not counted, so the statistics match the two rows that are
    // listed.
    EXPECT_EQ(stats.ExtStats[0].Files, 2);
}

// The extension is what follows the first dot, not the last, hence "TAR.GZ". A leading dot counts
// as well, and letter case and blanks are kept as they are.
TEST(SearchFileTable, ExtensionOf) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"A.DLL", "DLL"},        {"README", ""}, {"X.", ""},       {"A.TAR.GZ", "TAR.GZ"},
        {".PROFILE", "PROFILE"}, {"", ""},       {"a.dll", "dll"}, {"A. B ", " B "}};
    for (const auto& [name, ext] : cases) EXPECT_EQ(ExtensionOf(name), ext) << name;
}

TEST(SearchFileTable, StampTurnsBackIntoTheSameDateAndTime) {
    const DateTime d{1995, 3, 15, 14, 5, 9};
    EXPECT_EQ(StampText(d), "1995-03-15 14:05:09");
    // Writing and reading a stamp must be exact inverses, as the table keeps the time of a file
    // only as text.
    EXPECT_EQ(StampDateTime(StampText(d)), d);
    const DateTime late{2107, 12, 31, 23, 59, 58};
    EXPECT_EQ(StampDateTime(StampText(late)), late);
    // Years of fewer digits are filled with zeros; one past 9999 is written whole.
    const std::vector<std::pair<DateTime, std::string>> texts = {
        {{7, 1, 2, 3, 4, 5}, "0007-01-02 03:04:05"},
        {{1999, 12, 31, 23, 59, 59}, "1999-12-31 23:59:59"},
        {{10000, 1, 1, 0, 0, 0}, "10000-01-01 00:00:00"}};
    for (const auto& [stamp, text] : texts) EXPECT_EQ(StampText(stamp), text);
    // A text that is not a full stamp gives no value instead of a partly filled one: empty, date
    // without time, or a letter where a digit belongs.
    EXPECT_EQ(StampDateTime(""), std::nullopt);
    EXPECT_EQ(StampDateTime("1995-03-15"), std::nullopt);
    EXPECT_EQ(StampDateTime("1995-0x-15 14:05:09"), std::nullopt);
}

TEST(SearchFileTable, VersionFieldIsAtLeastFifteenCharactersAndNeverCut) {
    EXPECT_EQ(FitVersionField("1.00.00.00"), "1.00.00.00     ");
    EXPECT_EQ(FitVersionField("10000.10000.10000.10000"), "10000.10000.10000.10000");
    EXPECT_EQ(FitVersionField("10.00.10240.16384"), "10.00.10240.16384");
    EXPECT_EQ(FitVersionField(""), Blank15);
}

}  // namespace
}  // namespace corvane
