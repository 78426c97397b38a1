#pragma once

// The paged detail report of the result list: a title with the searched directory and the date,
// the column heading, and the list's rows as the user sees them.

#include <string>

#include "platform/LinePrinter.h"
#include "platform/Platform.h"
#include "search/ResultList.h"

namespace corvane {

// The row with every tab replaced by one blank; nothing else changes.
std::string TabsToSpaces(const std::string& text);

// The date as mm-dd-yyyy (10 characters), as the report titles and the analysis caption show it.
std::string ReportDateText(const DateTime& date);

// Prints every row of rows in list order: 51 rows on the first page, 50 on each later one, each
// later page opening with a numbered continuation header. dir1Path is the chosen directory as
// the directory list shows it. Ends the document.
void PrintDetailReport(const ResultList& rows, const std::string& dir1Path, const DateTime& today,
                       LinePrinter& printer);

}  // namespace corvane
