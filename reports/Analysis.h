#pragma once

// The analysis by extension: one row per extension met by the last list filling (duplicates,
// their size, files, their size), the totals and the searched directory, and its printout.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/LinePrinter.h"
#include "platform/Platform.h"
#include "search/FileTable.h"
#include "search/Masks.h"

namespace corvane {

// Widths in characters of the analysis list's columns, index 1..6 (index 0 unused), handed to
// the same column set-up as the result list.
inline constexpr std::array<int, 7> AnalysisColumnChars{0, 9, 12, 7, 7, 7, 7};

// "###,###": as FormatGrouped, but zero gives the empty text.
std::string FormatGroupedOrEmpty(std::int64_t value);

// The list row of one extension record: five tab-separated fields.
std::string AnalysisRow(const ExtStat& stat);
// rowCount is the number of rows the result list holds (what the user sees now).
std::string AnalysisTotalsLine(int rowCount, std::int64_t dupeTotal, std::int64_t sizeTotal);
std::string AnalysisSearchedLine(const std::string& dir1Path);
// "Corvane 3.40 Analysis mm-dd-yyyy".
std::string AnalysisCaption(const DateTime& today);

// What one filling of the analysis window shows. The totals start from zero at every filling.
struct Analysis {
    std::vector<std::string> lines;  // the rows, " ", the totals, " ", the searched line
    std::int64_t AnalysisSizeTotal = 0;
    std::int64_t AnalysisDupeTotal = 0;
};

// Reads records 0..ExtCount-1 in the order they were met; rowCount is the result list's row
// count, dir1Path the chosen directory.
Analysis FillAnalysis(const ExtensionStats& stats, int rowCount, const std::string& dir1Path);

// Prints a title, the heading, every line of the analysis list, then the totals once more, built
// from the result list's row count at the time of printing. Ends the document.
void PrintAnalysis(const Analysis& analysis, int rowCountNow, const std::string& dir1Path,
                   const DateTime& today, LinePrinter& printer);

}  // namespace corvane
