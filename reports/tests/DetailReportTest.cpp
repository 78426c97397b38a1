/*
 * Prints lists of generated rows through PrintDetailReport and compares the pages a
 * RecordingPrinter collected with expected text, line by line. SampleRow serves both sides: Fill
 * puts its rows into the list, and the same row passed through TabsToSpaces must come back from
 * the page. FirstHeader and ContinuationHeader give the six lines that open a page, and the paging
 * cases say how many rows follow them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/testing/RecordingPrinter.h"
#include "reports/DetailReport.h"

namespace corvane {
namespace {

using testing::RecordingPrinter;

// Spelled out by hand, so a shifted title in the report shows up as a difference here.
const std::string Heading =
    "File name             Path                 Size  Date        Version        Time";
// Month and day have one digit, so the expected 03-05-1995 also checks the leading zeros. The time
// of day appears in none of the expected headers.
const DateTime Today{1995, 3, 5, 14, 5, 9};
const std::string Dir = "C:\\WINDOWS";

// Rows as the list filling writes them: six tab-separated fields, each row different.
std::string SampleRow(int i) {
    const std::string n = std::to_string(i);
    // Right-aligns the name in 12 characters: for i = 7, "F7.DLL" has 6 characters and gets 6
    // blanks in front. The count is unsigned, so the number may have at most 7 digits.
    return std::string(12 - (5 + n.size()), ' ') + "F" + n + ".DLL\t" +
           "             C:\\WINDOWS\\S\t" + "     12,345\t03/15/95\t1.00.00.00     \t14:05:09";
}

void Fill(RowListModel& list, int count) {
    for (int i = 0; i < count; ++i) list.AddRow(SampleRow(i), i + 1);
}

std::vector<std::string> FirstHeader() {
    return {"", "Corvane Detail Report for C:\\WINDOWS 03-05-1995", "", "", Heading, ""};
}

// Differs from the first header in two ways: two blanks stand before the date, and the page number
// follows it. The page text comes in already padded, such as "002".
std::vector<std::string> ContinuationHeader(const std::string& page) {
    return {"", "Corvane Detail Report for C:\\WINDOWS  03-05-1995 Page " + page, "", "", Heading,
            ""};
}

TEST(TabsToSpaces, EveryTabBecomesOneBlankAndNothingElseChanges) {
    EXPECT_EQ(TabsToSpaces("A\tB\t\tC"), "A B  C");
    EXPECT_EQ(TabsToSpaces("\t  x\t"), "   x ");
    EXPECT_EQ(TabsToSpaces("no tabs"), "no tabs");
    EXPECT_EQ(TabsToSpaces(""), "");
}

TEST(ReportDateText, MonthDayAndFourDigitYearWithLeadingZeros) {
    EXPECT_EQ(ReportDateText({1995, 3, 15}), "03-15-1995");
    EXPECT_EQ(ReportDateText({2026, 12, 1}), "12-01-2026");
    EXPECT_EQ(ReportDateText({987, 1, 9}), "01-09-0987");
}

TEST(DetailReport, HeadingIsEightyCharactersWithTitlesAtTheirColumns) {
    RowListModel list;
    RecordingPrinter printer;
    PrintDetailReport(list, Dir, Today, printer);
    // Even an empty list prints one page with its header; the titles are the fifth of the six
    // header lines.
    const std::string& heading = printer.pages.at(0).at(4);
    ASSERT_EQ(heading.size(), 80u);
    EXPECT_EQ(heading.find("File name"), 0u);
    EXPECT_EQ(heading.find("Path"), 22u);
    EXPECT_EQ(heading.find("Size"), 43u);
    EXPECT_EQ(heading.find("Date"), 49u);
    EXPECT_EQ(heading.find("Version"), 61u);
    EXPECT_EQ(heading.find("Time"), 76u);
}

struct PagingCase {
    int rows;
    std::vector<int> rowsPerPage;
};

class DetailReportPaging : public ::testing::TestWithParam<PagingCase> {};

TEST_P(DetailReportPaging, PagesHoldFiftyOneThenFiftyRowsUnderTheirHeaders) {
    const PagingCase& c = GetParam();
    RowListModel list;
    Fill(list, c.rows);
    RecordingPrinter printer;
    PrintDetailReport(list, Dir, Today, printer);

    EXPECT_EQ(printer.documents, 1);
    ASSERT_EQ(printer.pages.size(), c.rowsPerPage.size());
    // Runs on across the pages, so a row lost, repeated or out of order at a page break shifts
    // every later comparison.
    int next = 0;
    for (std::size_t p = 0; p < printer.pages.size(); ++p) {
        const std::vector<std::string>& page = printer.pages[p];
        std::string number = std::to_string(p + 1);
        // Pads to three digits: page 2 becomes "002". The min keeps the unsigned subtraction from
        // wrapping once a number has more than three digits.
        number.insert(0, 3 - std::min<std::size_t>(3, number.size()), '0');
        const std::vector<std::string> header = p == 0 ? FirstHeader() : ContinuationHeader(number);
        // Must stop the test on a mismatch, because the lines below take the first six entries
        // without checking again.
        ASSERT_EQ(page.size(), header.size() + static_cast<std::size_t>(c.rowsPerPage[p]))
            << "page " << p + 1;
        EXPECT_EQ(std::vector<std::string>(page.begin(), page.begin() + 6), header)
            << "page " << p + 1;
        for (std::size_t line = header.size(); line < page.size(); ++line) {
            EXPECT_EQ(page[line], TabsToSpaces(SampleRow(next))) << "page " << p + 1;
            EXPECT_EQ(page[line].find('\t'), std::string::npos);
            ++next;
        }
    }
    EXPECT_EQ(next, c.rows);
}

// The cases sit on both sides of a page break. A page that fills up starts the next one at once,
// so 51 rows give a second page with a header and no rows, while 50 rows stay on one page. 152
// rows split into 51 + 50 + 50 + 1.
INSTANTIATE_TEST_SUITE_P(RowCounts, DetailReportPaging,
                         ::testing::Values(PagingCase{0, {0}}, PagingCase{1, {1}},
                                           PagingCase{50, {50}}, PagingCase{51, {51, 0}},
                                           PagingCase{52, {51, 1}}, PagingCase{101, {51, 50, 0}},
                                           PagingCase{152, {51, 50, 50, 1}}),
                         [](const ::testing::TestParamInfo<PagingCase>& row) {
                             return std::to_string(row.param.rows) + "Rows";
                         });

TEST(DetailReport, PrintsTheListAsItStandsAfterRowsWereRemoved) {
    RowListModel list;
    Fill(list, 5);
    // The higher index goes first, so the lower one still means the original row. Rows 1, 2 and 4
    // remain; in the other order, index 3 would hit the original row 4.
    list.RemoveRow(3);
    list.RemoveRow(0);
    RecordingPrinter printer;
    PrintDetailReport(list, "C:", Today, printer);
    ASSERT_EQ(printer.pages.size(), 1u);
    const std::vector<std::string> rows(printer.pages[0].begin() + 6, printer.pages[0].end());
    EXPECT_EQ(rows,
              (std::vector<std::string>{TabsToSpaces(SampleRow(1)), TabsToSpaces(SampleRow(2)),
                                        TabsToSpaces(SampleRow(4))}));
    EXPECT_EQ(printer.pages[0][1], "Corvane Detail Report for C: 03-05-1995");
}

TEST(DetailReport, EachCallPrintsOneWholeDocument) {
    RowListModel list;
    // Sixty rows need two pages, so a page or row count carried over from the first call would
    // change the second document.
    Fill(list, 60);
    RecordingPrinter first;
    RecordingPrinter second;
    PrintDetailReport(list, Dir, Today, first);
    PrintDetailReport(list, Dir, Today, second);
    EXPECT_EQ(first.pages, second.pages);
    EXPECT_EQ(second.documents, 1);
}

}  // namespace
}  // namespace corvane
