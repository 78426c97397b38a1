/*
 * Turns the per-extension records of a search into tab-separated text lines with totals, and sends
 * those lines to a printer. FillAnalysis walks the records once, formatting and summing as it
 * goes, and closes with a totals line and the searched directory. PrintAnalysis works from that
 * stored result, so FillAnalysis has to run first. It reuses the stored sums but takes a fresh row
 * count, so the sizes stay as they were at filling while the file count can differ.
 */
#include "reports/Analysis.h"

#include <algorithm>

#include "platform/AppTitle.h"
#include "reports/DetailReport.h"

namespace corvane {

namespace {

constexpr const char* Tab = "\t";
constexpr const char* BlankLine = " ";
constexpr const char* TotalFilesText = "Total files: ";
constexpr const char* DupeSizeText = "  Dupe size: ";
constexpr const char* TotalSizeText = "   Total size: ";
constexpr const char* SearchedText = " Searched.";
constexpr const char* CaptionText = " Analysis ";
constexpr const char* PrintTitle = "Corvane Analysis for ";
constexpr const char* PrintHeading = "Extension      Dups      Size     Files      Size";

// Field widths of a row: extension, duplicates, their size, files, their size.
constexpr std::size_t ExtWidth = 3;
constexpr std::size_t DupsWidth = 11;
constexpr std::size_t DupSizeWidth = 11;
constexpr std::size_t FilesWidth = 10;
constexpr std::size_t SizeWidth = 11;

}  // namespace

std::string FormatGroupedOrEmpty(std::int64_t value) {
    return value == 0 ? std::string() : FormatGrouped(value);
}

std::string AnalysisRow(const ExtStat& stat) {
    // A field longer than its width is kept whole and pushes the rest of the row to the right; in
    // the list the tabs still mark where it ends.
    return RightAligned(stat.Ext, ExtWidth) + Tab +
           RightAligned(FormatGrouped(stat.Dups), DupsWidth) + Tab +
           RightAligned(FormatGrouped(stat.DupSize), DupSizeWidth) + Tab +
           RightAligned(FormatGrouped(stat.Files), FilesWidth) + Tab +
           RightAligned(FormatGrouped(stat.Size), SizeWidth);
}

std::string AnalysisTotalsLine(int rowCount, std::int64_t dupeTotal, std::int64_t sizeTotal) {
    // A row count of zero leaves a gap after its label, while a size of zero is shown as 0.
    return TotalFilesText + FormatGroupedOrEmpty(rowCount) + DupeSizeText +
           FormatGrouped(dupeTotal) + TotalSizeText + FormatGrouped(sizeTotal);
}

std::string AnalysisSearchedLine(const std::string& dir1Path) { return dir1Path + SearchedText; }

std::string AnalysisCaption(const DateTime& today) {
    return std::string(AppTitle) + CaptionText + ReportDateText(today);
}

Analysis FillAnalysis(const ExtensionStats& stats, int rowCount, const std::string& dir1Path) {
    Analysis analysis;
    // Keeps the index inside the ExtStats array: a negative ExtCount gives no rows, and one above
    // the array's size stops at its last record.
    const int count = std::clamp<int>(stats.ExtCount, 0, static_cast<int>(stats.ExtStats.size()));
    for (int i = 0; i < count; ++i) {
        const ExtStat& stat = stats.ExtStats[static_cast<std::size_t>(i)];
        analysis.lines.push_back(AnalysisRow(stat));
        analysis.AnalysisSizeTotal += stat.Size;
        analysis.AnalysisDupeTotal += stat.DupSize;
    }
    analysis.lines.push_back(BlankLine);
    analysis.lines.push_back(
        AnalysisTotalsLine(rowCount, analysis.AnalysisDupeTotal, analysis.AnalysisSizeTotal));
    analysis.lines.push_back(BlankLine);
    analysis.lines.push_back(AnalysisSearchedLine(dir1Path));
    return analysis;
}

void PrintAnalysis(const Analysis& analysis, int rowCountNow, const std::string& dir1Path,
                   const DateTime& today, LinePrinter& printer) {
    printer.PrintLine(PrintTitle + dir1Path + " " + ReportDateText(today));
    printer.PrintLine("");
    printer.PrintLine(PrintHeading);
    printer.PrintLine("");
    // Each tab becomes a single blank, so on paper the columns line up through the padding from
    // AnalysisRow alone.
    for (const std::string& line : analysis.lines) printer.PrintLine(TabsToSpaces(line));
    printer.PrintLine(BlankLine);
    printer.PrintLine(
        AnalysisTotalsLine(rowCountNow, analysis.AnalysisDupeTotal, analysis.AnalysisSizeTotal));
    printer.PrintLine(BlankLine);
    printer.PrintLine("");
    printer.EndDoc();
}

}  // namespace corvane
