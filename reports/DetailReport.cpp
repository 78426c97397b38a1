#include "reports/DetailReport.h"

#include <algorithm>
#include <cstdio>

namespace corvane {

namespace {

constexpr const char* DetailTitle = "Corvane Detail Report for ";
constexpr const char* PageText = " Page ";
constexpr const char* DetailHeading =
    "File name             Path                 Size  Date        Version        Time";
// The first page takes one row more than the later ones: the break follows row 50, 100, ...
constexpr int RowsPerPage = 50;

void PrintHeader(LinePrinter& printer, const std::string& title) {
    printer.PrintLine("");
    printer.PrintLine(title);
    printer.PrintLine("");
    printer.PrintLine("");
    printer.PrintLine(DetailHeading);
    printer.PrintLine("");
}

std::string ZeroPadded(int value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", digits, value);
    return buffer;
}

}  // namespace

std::string TabsToSpaces(const std::string& text) {
    std::string out = text;
    std::replace(out.begin(), out.end(), '\t', ' ');
    return out;
}

std::string ReportDateText(const DateTime& date) {
    return ZeroPadded(date.month, 2) + "-" + ZeroPadded(date.day, 2) + "-" +
           ZeroPadded(date.year, 4);
}

void PrintDetailReport(const ResultList& rows, const std::string& dir1Path, const DateTime& today,
                       LinePrinter& printer) {
    const std::string title = DetailTitle + dir1Path;
    const std::string date = ReportDateText(today);
    PrintHeader(printer, title + " " + date);
    const int count = rows.RowCount();
    for (int i = 0; i < count; ++i) {
        printer.PrintLine(TabsToSpaces(rows.RowText(i)));
        if (i > 0 && i % RowsPerPage == 0) {
            printer.NewPage();
            PrintHeader(printer,
                        title + "  " + date + PageText + ZeroPadded(i / RowsPerPage + 1, 3));
        }
    }
    printer.EndDoc();
}

}  // namespace corvane
