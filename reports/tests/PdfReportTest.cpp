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

using testing::PdfPageCount;
using testing::PdfText;
using testing::Squeezed;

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

class PdfReport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.filePath(QStringLiteral("report.pdf"));
        printer_.setOutputFormat(QPrinter::PdfFormat);
        printer_.setOutputFileName(file_);
    }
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
        EXPECT_EQ(lines.Pages(), 2);
    }
    EXPECT_EQ(PdfPageCount(file_), 2);
    const QString text = PdfText(file_);
    const QStringList pages = text.split(QLatin1Char('\f'));
    ASSERT_GE(pages.size(), 2);
    EXPECT_TRUE(
        pages[0].contains(QStringLiteral("Corvane Detail Report for C:\\WINDOWS 03-15-1995")))
        << text.toStdString();
    EXPECT_TRUE(pages[0].contains(Printed(
        "File name             Path                 Size  Date        Version        Time")));
    EXPECT_TRUE(pages[0].contains(Printed(Row(0))));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("LIB0050.DLL")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("LIB0051.DLL")));
    EXPECT_TRUE(
        pages[1].contains(Printed("Corvane Detail Report for C:\\WINDOWS  03-15-1995 Page 002")));
    EXPECT_TRUE(pages[1].contains(Printed(Row(59))));
}

TEST_F(PdfReport, LinesPastThePageHeightContinueOnANewPage) {
    {
        QtLinePrinter lines(printer_, DefaultPrinterFont());
        ASSERT_TRUE(lines.IsActive());
        for (int i = 0; i < 300; ++i) lines.PrintLine("line " + std::to_string(i));
        lines.EndDoc();
        EXPECT_GT(lines.Pages(), 1);
        EXPECT_EQ(PdfPageCount(file_), lines.Pages());
    }
    const QString text = PdfText(file_);
    for (int i : {0, 150, 299}) EXPECT_TRUE(text.contains(QStringLiteral("line %1\n").arg(i))) << i;
}

TEST_F(PdfReport, NothingReachesTheDocumentAfterItEnded) {
    QtLinePrinter lines(printer_, DefaultPrinterFont());
    ASSERT_TRUE(lines.IsActive());
    lines.PrintLine("the only line");
    lines.EndDoc();
    lines.NewPage();
    lines.PrintLine("too late");
    EXPECT_EQ(lines.Pages(), 1);
    EXPECT_EQ(PdfPageCount(file_), 1);
    EXPECT_FALSE(PdfText(file_).contains(QStringLiteral("too late")));
}

TEST(QtLinePrinter, AnUnwritableFileIsReportedAsNotActive) {
    QTemporaryDir dir;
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
    lines.PrintLine("nothing");
    lines.EndDoc();
}

}  // namespace
}  // namespace corvane
