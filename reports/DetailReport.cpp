#include "reports/DetailReport.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace corvane {

namespace {

constexpr const char* DetailTitle = "Corvane Detail Report for ";
constexpr const char* PageText = " Page ";
constexpr const char* DetailHeading =
    "File name             Path                 Size  Date        Version        Time";
// The first page takes one row more than the later ones: the break follows row 50, 100, ...
constexpr int RowsPerPage = 50;

// The version is the fifth field; the heading gives it 15 characters before "Time".
constexpr std::size_t VersionField = 4;
constexpr std::size_t VersionWidth = 15;
constexpr std::size_t TimeTitleAt = 76;

void PrintHeader(LinePrinter& printer, const std::string& title, const std::string& heading) {
    printer.PrintLine("");
    printer.PrintLine(title);
    printer.PrintLine("");
    printer.PrintLine("");
    printer.PrintLine(heading);
    printer.PrintLine("");
}

// The fields of a row between its tabs.
std::vector<std::string> Fields(const std::string& row) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (;;) {
        const std::size_t tab = row.find('\t', from);
        fields.push_back(
            row.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) return fields;
        from = tab + 1;
    }
}

// The widest version field of the rows, at least the heading's 15 characters.
std::size_t VersionColumnWidth(const ResultList& rows) {
    std::size_t widest = VersionWidth;
    const int count = rows.RowCount();
    for (int i = 0; i < count; ++i) {
        const std::vector<std::string> fields = Fields(rows.RowText(i));
        if (fields.size() > VersionField) widest = std::max(widest, fields[VersionField].size());
    }
    return widest;
}

// The printed line of a row whose version field is padded to width (when that is wider than
// the heading's), so the times of every row stand under one another.
std::string PrintedLine(const std::string& row, std::size_t width) {
    if (width <= VersionWidth) return TabsToSpaces(row);
    std::vector<std::string> fields = Fields(row);
    if (fields.size() > VersionField + 1 && fields[VersionField].size() < width) {
        fields[VersionField].resize(width, ' ');
    }
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += ' ';
        line += fields[i];
    }
    return line;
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
    // A version longer than the heading's column (today's libraries) widens the column: the
    // heading's Time moves right with it.
    const std::size_t versionWidth = VersionColumnWidth(rows);
    std::string heading = DetailHeading;
    heading.insert(TimeTitleAt, versionWidth - VersionWidth, ' ');
    PrintHeader(printer, title + " " + date, heading);
    const int count = rows.RowCount();
    for (int i = 0; i < count; ++i) {
        printer.PrintLine(PrintedLine(rows.RowText(i), versionWidth));
        if (i > 0 && i % RowsPerPage == 0) {
            printer.NewPage();
            PrintHeader(printer,
                        title + "  " + date + PageText + ZeroPadded(i / RowsPerPage + 1, 3),
                        heading);
        }
    }
    printer.EndDoc();
}

}  // namespace corvane
