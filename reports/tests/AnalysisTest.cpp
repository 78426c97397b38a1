/*
 * Checks the analysis text without a window: number formatting first, then single rows and the
 * caption, then whole fillings and the printout. Most filling tests share one three-record table
 * whose sums are 5,930 bytes in files and 2,548 in duplicates, so the same totals line recurs with
 * different row counts. The print tests fill an Analysis, pass it to PrintAnalysis with a
 * recording printer and compare the recorded page line by line. Blanks count in these comparisons,
 * so a change to a width or a label shows up here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/RecordingPrinter.h"
#include "reports/Analysis.h"
#include "tests/support/CaseName.h"

namespace corvane {
namespace {

using testing::RecordingPrinter;

// The shift is done in 64 bits, and products such as 4 * GiB stay in 64 bits too; as plain int
// they would overflow.
constexpr std::int64_t GiB = std::int64_t{1} << 30;

// ExtCount serves as the write index and ends as the number of records, so the records fill the
// array from 0 without gaps. There must be no more of them than ExtStats has room for.
ExtensionStats StatsOf(const std::vector<ExtStat>& records) {
    ExtensionStats stats;
    for (const ExtStat& r : records) stats.ExtStats[static_cast<std::size_t>(stats.ExtCount++)] = r;
    return stats;
}

// A small table as a search leaves it: a DLL group with duplicates, a file without extension,
// an extension longer than three characters, in the order they were met.
ExtensionStats SmallTable() {
    // The fields are extension, files, size, duplicates, duplicate size; a row shows the
    // duplicates before the files. Sizes add up to 600 + 1234 + 4096 = 5930 and duplicate sizes to
    // 500 + 0 + 2048 = 2548.
    return StatsOf({{"DLL", 3, 600, 2, 500}, {"", 1, 1234, 0, 0}, {"TAR.GZ", 2, 4096, 1, 2048}});
}

// The two expected texts differ at zero alone, where the second is empty.
struct GroupedCase {
    std::int64_t value;
    std::string grouped;
    std::string groupedOrEmpty;
};

class NumberMasks : public ::testing::TestWithParam<GroupedCase> {};

TEST_P(NumberMasks, GroupDigitsByThreeWithCommas) {
    EXPECT_EQ(FormatGrouped(GetParam().value), GetParam().grouped);
    EXPECT_EQ(FormatGroupedOrEmpty(GetParam().value), GetParam().groupedOrEmpty);
}

// 999 and 1000 stand on either side of the first comma. INT64_MIN has no positive counterpart in
// 64 bits, so a formatter that simply negated its value would overflow on it.
INSTANTIATE_TEST_SUITE_P(
    Values, NumberMasks,
    ::testing::Values(
        GroupedCase{0, "0", ""}, GroupedCase{7, "7", "7"}, GroupedCase{999, "999", "999"},
        GroupedCase{1000, "1,000", "1,000"}, GroupedCase{1234567, "1,234,567", "1,234,567"},
        GroupedCase{4 * GiB + 1, "4,294,967,297", "4,294,967,297"},
        GroupedCase{-1234, "-1,234", "-1,234"},
        GroupedCase{INT64_MAX, "9,223,372,036,854,775,807", "9,223,372,036,854,775,807"},
        GroupedCase{INT64_MIN, "-9,223,372,036,854,775,808", "-9,223,372,036,854,775,808"}),
    [](const ::testing::TestParamInfo<GroupedCase>& row) {
        // Test names may not hold a minus sign, so the sign is spelled out as a word.
        return (row.param.value < 0 ? "Minus" : "") +
               corvane::testing::CaseIdentifier(row.param.grouped);
    });

TEST(RightAligned, PadsOnTheLeftAndKeepsALongerTextWhole) {
    EXPECT_EQ(RightAligned("DLL", 3), "DLL");
    EXPECT_EQ(RightAligned("", 3), "   ");
    EXPECT_EQ(RightAligned("A", 3), "  A");
    EXPECT_EQ(RightAligned("TAR.GZ", 3), "TAR.GZ");
}

TEST(AnalysisRow, FiveFieldsJoinedByTabsWithTheirWidths) {
    EXPECT_EQ(AnalysisRow({"DLL", 3, 600, 2, 500}),
              "DLL\t          2\t        500\t         3\t        600");
    // No extension: three blanks.
    EXPECT_EQ(AnalysisRow({"", 1, 1234, 0, 0}),
              "   \t          0\t          0\t         1\t      1,234");
    // A long extension is shown whole; the tab after it keeps the other fields.
    EXPECT_EQ(AnalysisRow({"TAR.GZ", 2, 4096, 1, 2048}),
              "TAR.GZ\t          1\t      2,048\t         2\t      4,096");
}

TEST(AnalysisRow, CountsAreRightAlignedInElevenCharacters) {
    const std::string row = AnalysisRow({"VBX", 1300, 99999999, 1234, 12345678});
    EXPECT_EQ(row, "VBX\t      1,234\t 12,345,678\t     1,300\t 99,999,999");
    // The duplicates field starts at 4, after three characters of extension and a tab. Its 11
    // characters are six blanks and the five of "1,234".
    EXPECT_EQ(row.substr(4, 11), std::string(6, ' ') + "1,234");
}

TEST(AnalysisRow, SizesPastFourGiBAreExact) {
    // Each size has 13 characters with its commas, two more than the field, so it appears
    // unpadded. 6 GiB + 3 would be cut short in 32 bits, even unsigned.
    EXPECT_EQ(AnalysisRow({"ISO", 2, 6 * GiB + 3, 1, 3 * GiB + 1}),
              "ISO\t          1\t3,221,225,473\t         2\t6,442,450,947");
}

TEST(AnalysisCaption, TitleThenAnalysisThenTheDate) {
    EXPECT_EQ(AnalysisCaption({1995, 3, 15}), "Corvane 3.40 Analysis 03-15-1995");
    // The time of day leaves the caption unchanged, and a month or day of one digit gets a leading
    // zero.
    EXPECT_EQ(AnalysisCaption({2026, 1, 2, 23, 59, 59}), "Corvane 3.40 Analysis 01-02-2026");
}

TEST(FillAnalysis, BeforeAnySearchOnlyTheFourClosingLines) {
    const ExtensionStats none;
    const Analysis a = FillAnalysis(none, 0, "C:\\");
    // With no rows the count after "Total files:" is empty, so the three blanks are one from that
    // label and two from the next.
    EXPECT_EQ(a.lines, (std::vector<std::string>{" ", "Total files:   Dupe size: 0   Total size: 0",
                                                 " ", "C:\\ Searched."}));
    EXPECT_EQ(a.AnalysisSizeTotal, 0);
    EXPECT_EQ(a.AnalysisDupeTotal, 0);
}

TEST(FillAnalysis, RowsInTheOrderMetThenTotalsAndTheSearchedDirectory) {
    // The row count is 6 because the records hold 3 + 1 + 2 files; FillAnalysis takes it as given
    // and does not add it up itself.
    const Analysis a = FillAnalysis(SmallTable(), 6, "C:\\WINDOWS");
    EXPECT_EQ(a.lines,
              (std::vector<std::string>{"DLL\t          2\t        500\t         3\t        600",
                                        "   \t          0\t          0\t         1\t      1,234",
                                        "TAR.GZ\t          1\t      2,048\t         2\t      4,096",
                                        " ", "Total files: 6  Dupe size: 2,548   Total size: 5,930",
                                        " ", "C:\\WINDOWS Searched."}));
    EXPECT_EQ(a.AnalysisSizeTotal, 5930);
    EXPECT_EQ(a.AnalysisDupeTotal, 2548);
}

TEST(FillAnalysis, AfterDeletionsTotalFilesCountsTheRowsLeftButTheRowsStay) {
    const ExtensionStats stats = SmallTable();
    const Analysis before = FillAnalysis(stats, 6, "C:\\WINDOWS");
    const Analysis after = FillAnalysis(stats, 4, "C:\\WINDOWS");
    EXPECT_EQ(std::vector<std::string>(after.lines.begin(), after.lines.begin() + 3),
              std::vector<std::string>(before.lines.begin(), before.lines.begin() + 3));
    EXPECT_EQ(after.lines[4], "Total files: 4  Dupe size: 2,548   Total size: 5,930");
    EXPECT_EQ(after.AnalysisSizeTotal, before.AnalysisSizeTotal);
}

TEST(FillAnalysis, ThousandsOfRowsAreGroupedInTotalFiles) {
    const Analysis a = FillAnalysis(SmallTable(), 32767, "C:");
    EXPECT_EQ(a.lines[4], "Total files: 32,767  Dupe size: 2,548   Total size: 5,930");
}

TEST(FillAnalysis, TotalsPastFourGiBAreExact) {
    const ExtensionStats stats = StatsOf({{"ISO", 2, 6 * GiB + 3, 1, 3 * GiB + 1},
                                          {"VHD", 1, 5 * GiB + 7, 0, 0},
                                          {"DLL", 2, 2, 1, 1}});
    const Analysis a = FillAnalysis(stats, 5, "D:");
    // 6 + 5 GiB and the odd bytes 3 + 7 + 2 give 11 GiB + 12; the small DLL record shows that
    // single bytes are not lost beside such sizes.
    EXPECT_EQ(a.AnalysisSizeTotal, 11 * GiB + 12);
    EXPECT_EQ(a.AnalysisDupeTotal, 3 * GiB + 2);
    EXPECT_EQ(a.lines[4], "Total files: 5  Dupe size: 3,221,225,474   Total size: 11,811,160,076");
}

TEST(PrintAnalysis, HeadingBlockRowsListLinesThenTheTotalsAgain) {
    const Analysis a = FillAnalysis(SmallTable(), 6, "C:\\WINDOWS");
    RecordingPrinter printer;
    // Two rows were deleted since the window was filled: the printed totals line is built afresh.
    PrintAnalysis(a, 4, "C:\\WINDOWS", {1995, 3, 15}, printer);
    EXPECT_EQ(printer.documents, 1);
    // An assertion that ends the test, because the lines below index page 0.
    ASSERT_EQ(printer.pages.size(), 1u);
    // Fifteen lines: four of heading, the seven stored ones, and four to close. The stored totals
    // still say 6 files while the closing ones say 4, with the same sizes.
    EXPECT_EQ(printer.pages[0], (std::vector<std::string>{
                                    "Corvane Analysis for C:\\WINDOWS 03-15-1995",
                                    "",
                                    "Extension      Dups      Size     Files      Size",
                                    "",
                                    "DLL           2         500          3         600",
                                    "              0           0          1       1,234",
                                    "TAR.GZ           1       2,048          2       4,096",
                                    " ",
                                    "Total files: 6  Dupe size: 2,548   Total size: 5,930",
                                    " ",
                                    "C:\\WINDOWS Searched.",
                                    " ",
                                    "Total files: 4  Dupe size: 2,548   Total size: 5,930",
                                    " ",
                                    "",
                                }));
    for (const std::string& line : printer.pages[0]) EXPECT_EQ(line.find('\t'), std::string::npos);
}

TEST(PrintAnalysis, BeforeAnySearchTheTotalsLineEndsBothSizesAtZero) {
    const Analysis a = FillAnalysis(ExtensionStats{}, 0, "C:");
    RecordingPrinter printer;
    PrintAnalysis(a, 0, "C:", {2026, 12, 20}, printer);
    // Four heading lines, four stored lines and four closing lines make 12. Index 9 is the closing
    // totals line, after the heading, the stored lines and one blank.
    ASSERT_EQ(printer.pages[0].size(), 12u);
    EXPECT_EQ(printer.pages[0][0], "Corvane Analysis for C: 12-20-2026");
    EXPECT_EQ(printer.pages[0][9], "Total files:   Dupe size: 0   Total size: 0");
}

}  // namespace
}  // namespace corvane
