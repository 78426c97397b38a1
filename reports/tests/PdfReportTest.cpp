// Reports printed through the Qt printer into real PDF files, read back with poppler.

#include <gtest/gtest.h>

#include <QPrinter>
#include <QTemporaryDir>
#include <algorithm>

#include "reports/DetailReport.h"
#include "reports/tests/PdfText.h"
#include "reports/ui/QtLinePrinter.h"

namespace corvane {
namespace {

using testing::PdfLayout;
using testing::PdfPageCount;
using testing::PdfText;
using testing::PdfWords;
using testing::Squeezed;

// Pads the number to four digits, so names have equal width and a search for one name cannot hit
// part of another: row 50 is "LIB0050.DLL".
std::string Row(int i) {
    std::string number = std::to_string(i);
    number.insert(0, 4 - std::min<std::size_t>(4, number.size()), '0');
    return " LIB" + number + ".DLL\t" + "             C:\\WINDOWS\\S\t" +
           "     12,345\t03/15/95\t1.00.00.00     \t14:05:09";
}

// A printed line as the text extraction gives it back.
QString Printed(const std::string& line) {
    return Squeezed(QString::fromStdString(TabsToSpaces(line)));
}

// Gives each test a printer that writes a PDF into its own temporary folder. Tests wrap printer_
// in a QtLinePrinter and then read file_ back.
class PdfReport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.filePath(QStringLiteral("report.pdf"));
        printer_.setOutputFormat(QPrinter::PdfFormat);
        printer_.setOutputFileName(file_);
    }
    // Declared before printer_, so the printer is destroyed first and the folder is removed after
    // it.
    QTemporaryDir dir_;
    QString file_;
    QPrinter printer_{QPrinter::HighResolution};
};

TEST_F(PdfReport, DetailReportOfSixtyRowsGivesTwoPagesWithHeadersAndRows) {
    RowListModel list;
    for (int i = 0; i < 60; ++i) list.AddRow(Row(i), i + 1);
    {
        QtLinePrinter lines(printer_, DefaultPrinterFont());
        ASSERT_TRUE(lines.IsActive());
        PrintDetailReport(list, "C:\\WINDOWS", {1995, 3, 15}, lines);
        // Sixty rows split into 51 on the first page and 9 on the second.
        EXPECT_EQ(lines.Pages(), 2);
    }
    EXPECT_EQ(PdfPageCount(file_), 2);
    const QString text = PdfText(file_);
    const QStringList pages = text.split(QLatin1Char('\f'));
    // pdftotext ends a page with a form feed, so the split can leave an empty last entry; hence at
    // least two, not exactly two.
    ASSERT_GE(pages.size(), 2);
    EXPECT_TRUE(
        pages[0].contains(QStringLiteral("Corvane Detail Report for C:\\WINDOWS 03-15-1995")))
        << text.toStdString();
    EXPECT_TRUE(pages[0].contains(Printed(
        "File name             Path                 Size  Date        Version        Time")));
    EXPECT_TRUE(pages[0].contains(Printed(Row(0))));
    // Rows count from 0, so the 51st and last row of the first page is number 50, and number 51
    // must have moved on.
    EXPECT_TRUE(pages[0].contains(QStringLiteral("LIB0050.DLL")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("LIB0051.DLL")));
    // This header has two blanks before the date, which the text extraction squeezes to one, so
    // the expected line goes through Printed as well.
    EXPECT_TRUE(
        pages[1].contains(Printed("Corvane Detail Report for C:\\WINDOWS  03-15-1995 Page 002")));
    EXPECT_TRUE(pages[1].contains(Printed(Row(59))));
}

TEST_F(PdfReport, LinesPastThePageHeightContinueOnANewPage) {
    {
        QtLinePrinter lines(printer_, DefaultPrinterFont());
        ASSERT_TRUE(lines.IsActive());
        // No NewPage is called here: PrintLine has to break the pages by itself when the paper is
        // full.
        for (int i = 0; i < 300; ++i) lines.PrintLine("line " + std::to_string(i));
        lines.EndDoc();
        EXPECT_GT(lines.Pages(), 1);
        // Read while lines still exists, so EndDoc alone must have finished the file.
        EXPECT_EQ(PdfPageCount(file_), lines.Pages());
    }
    const QString text = PdfText(file_);
    // Looks at the first, a middle and the last line; the newline makes the number end where the
    // line ends.
    for (int i : {0, 150, 299}) EXPECT_TRUE(text.contains(QStringLiteral("line %1\n").arg(i))) << i;
}

TEST_F(PdfReport, NothingReachesTheDocumentAfterItEnded) {
    QtLinePrinter lines(printer_, DefaultPrinterFont());
    ASSERT_TRUE(lines.IsActive());
    lines.PrintLine("the only line");
    lines.EndDoc();
    // After EndDoc both calls must be ignored: no second page is counted and the finished file
    // stays as it is.
    lines.NewPage();
    lines.PrintLine("too late");
    EXPECT_EQ(lines.Pages(), 1);
    EXPECT_EQ(PdfPageCount(file_), 1);
    EXPECT_FALSE(PdfText(file_).contains(QStringLiteral("too late")));
}

// A row of the result list whose path is length characters long.
std::string RowWithPath(int i, std::size_t length) {
    // The start has 17 characters and the parts up to SUBFOLDER9 add 11 each with their backslash.
    // For length 100 the loop stops at 105 and the cut leaves 100, ending in "SUBFOL". The length
    // must be at least 1, since the last character is looked at.
    std::string path = "C:\\PROGRAM FILES\\";
    for (int part = 0; path.size() < length; ++part)
        path += "SUBFOLDER" + std::to_string(part) + "\\";
    path.resize(length);
    // A cut can fall right behind a backslash, as it would for length 94; the path then ends in a
    // name character with its length unchanged.
    if (path.back() == '\\') path.back() = 'X';
    std::string number = std::to_string(i);
    number.insert(0, 4 - std::min<std::size_t>(4, number.size()), '0');
    return " LIB" + number + ".DLL\t" + path + "\t" +
           "1,000,000,000\t03/15/95\t1.00.00.00     \t14:05:09";
}

// No word of the document reaches past the right edge of its page.
void ExpectEveryWordOnItsPage(const PdfLayout& layout) {
    // Without these two checks an unreadable file would pass, since the loop would have nothing to
    // compare. A failure here leaves this helper, while the calling test goes on.
    ASSERT_FALSE(layout.pages.empty());
    ASSERT_FALSE(layout.words.empty());
    for (const auto& w : layout.words) {
        const double width = layout.pages[static_cast<std::size_t>(w.page)].width;
        EXPECT_GE(w.xMin, 0.0) << w.text.toStdString();
        EXPECT_LE(w.xMax, width) << w.text.toStdString() << " on page " << w.page + 1;
    }
}

TEST_F(PdfReport, ShortLinesPrintInThePrinterFontUpright) {
    RowListModel list;
    for (int i = 0; i < 3; ++i) list.AddRow(Row(i), i + 1);
    QtLinePrinter lines(printer_, DefaultPrinterFont());
    PrintDetailReport(list, "C:\\WINDOWS", {1995, 3, 15}, lines);
    // Rows that fit at the default size must change neither the font nor the orientation.
    EXPECT_EQ(lines.PointSize(), DefaultPrinterFont().pointSizeF());
    EXPECT_EQ(lines.Orientation(), QPageLayout::Portrait);
    // lines is still alive and EndDoc was not called here, so PrintDetailReport itself must have
    // ended the document.
    const PdfLayout layout = PdfWords(file_);
    ASSERT_EQ(layout.pages.size(), 1u);
    EXPECT_LT(layout.pages[0].width, layout.pages[0].height);
}

struct FitCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* what;
    std::size_t pathLength;
    bool wrapped;  // wider than the page even at the floor size
};

// GoogleTest finds this by argument type and shows the case's name instead of the raw bytes of the
// struct.
void PrintTo(const FitCase& c, std::ostream* out) { *out << c.what; }

// PdfReport already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PdfReportFit : public PdfReport, public ::testing::WithParamInterface<FitCase> {};

// Sixty rows with long paths: the font shrinks until the widest line fits, on the page turned
// sideways, and each page holds its 51 or 50 rows. Past the floor size a line goes on in the
// next line, so a page holds fewer rows; nothing runs off the page and the path stays whole.
TEST_P(PdfReportFit, WidestLineFitsThePageAndThePathStaysWhole) {
    const FitCase& c = GetParam();
    RowListModel list;
    for (int i = 0; i < 60; ++i) list.AddRow(RowWithPath(i, c.pathLength), i + 1);
    // Remembered because the report turns the page sideways on this same printer, and that must
    // not outlast the print.
    const QPageLayout::Orientation before = printer_.pageLayout().orientation();
    int pagesPrinted = 0;
    {
        QtLinePrinter lines(printer_, DefaultPrinterFont());
        ASSERT_TRUE(lines.IsActive());
        PrintDetailReport(list, "C:\\PROGRAM FILES", {1995, 3, 15}, lines);
        lines.EndDoc();
        EXPECT_LT(lines.PointSize(), DefaultPrinterFont().pointSizeF());
        EXPECT_GE(lines.PointSize(), QtLinePrinter::FloorPointSize);
        EXPECT_EQ(lines.Orientation(), QPageLayout::Landscape);
        // A line is wrapped only when shrinking has reached its limit, so the size must be exactly
        // the floor. The page count is then left open, because wrapped rows take up more lines.
        if (c.wrapped) {
            EXPECT_EQ(lines.PointSize(), QtLinePrinter::FloorPointSize);
        } else {
            EXPECT_EQ(lines.Pages(), 2);
        }
        pagesPrinted = lines.Pages();
    }
    EXPECT_EQ(printer_.pageLayout().orientation(), before)
        << "the user's printer is left as it was";
    const PdfLayout layout = PdfWords(file_);
    // Compares the count the printer kept with the pages really in the file.
    ASSERT_EQ(layout.pages.size(), static_cast<std::size_t>(pagesPrinted));
    EXPECT_GT(layout.pages[0].width, layout.pages[0].height);
    ExpectEveryWordOnItsPage(layout);

    const QString text = PdfText(file_);
    const QStringList pages = text.split(QLatin1Char('\f'));
    ASSERT_GE(pages.size(), 2);
    // The columns behind the path as they read once tabs are blanks and runs are squeezed. Finding
    // it 60 times shows that no row lost its end or had these columns split, wrapped or not.
    const QString tail = QStringLiteral("1,000,000,000 03/15/95 1.00.00.00 14:05:09");
    EXPECT_EQ(text.count(tail), 60) << text.toStdString();
    for (int i : {0, 7, 59}) {
        const std::string row = RowWithPath(i, c.pathLength);
        // Takes the path from between the first two tabs. Its one blank, in "PROGRAM FILES", is
        // single, so squeezing leaves the path as it is.
        const QString path = QString::fromStdString(row.substr(row.find('\t') + 1, c.pathLength));
        ASSERT_EQ(path.size(), static_cast<qsizetype>(c.pathLength));
        // pdftotext keeps the single blanks of a line; the path stands whole on one line.
        EXPECT_TRUE(text.contains(path)) << path.toStdString() << "\n" << text.toStdString();
        // Only an unwrapped row can be found as one line from its name to its time.
        if (!c.wrapped) {
            EXPECT_TRUE(text.contains(Printed(row))) << text.toStdString();
        }
    }
    if (!c.wrapped) {
        EXPECT_EQ(pages[0].count(tail), 51);
        EXPECT_TRUE(pages[0].contains(QStringLiteral("LIB0050.DLL")));
        EXPECT_FALSE(pages[0].contains(QStringLiteral("LIB0051.DLL")));
        EXPECT_TRUE(pages[1].contains(QStringLiteral("Page 002")));
        EXPECT_TRUE(pages[1].contains(QStringLiteral("LIB0059.DLL")));
    }
}

INSTANTIATE_TEST_SUITE_P(LongPaths, PdfReportFit,
                         ::testing::Values(FitCase{"path100FitsAtASmallerSize", 100, false},
                                           FitCase{"path200GoesOnInTheNextLine", 200, true}),
                         [](const ::testing::TestParamInfo<FitCase>& caseInfo) {
                             return std::string(caseInfo.param.what);
                         });

TEST(QtLinePrinter, AnUnwritableFileIsReportedAsNotActive) {
    QTemporaryDir dir;
    // A plain file stands where the path needs a folder, so opening the PDF fails whatever rights
    // the user has.
    const QString blocker = dir.filePath(QStringLiteral("plain-file"));
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(blocker + QStringLiteral("/report.pdf"));
    QtLinePrinter lines(printer, DefaultPrinterFont());
    EXPECT_FALSE(lines.IsActive());
    // Printing on an inactive printer must do no harm; the test passes if both calls simply
    // return.
    lines.PrintLine("nothing");
    lines.EndDoc();
}

}  // namespace
}  // namespace corvane
