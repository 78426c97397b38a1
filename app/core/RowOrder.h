#pragma once

// The order of the result list's rows when the user sorts by a heading, and the count and total
// size of the rows listed. Rows are named by their item values (display positions in the file
// table), so a row keeps naming its own file whatever order it stands in.

#include <cstdint>
#include <string>
#include <vector>

#include "search/EventPacing.h"
#include "search/FileTable.h"
#include "search/ResultList.h"

namespace corvane {

// The sort keys of the six columns: the date and the time sort together, by the stamp.
enum class RowKey { Name, Path, Size, Stamp, Version };

// The key of column (0-based: name, path, size, date, version, time).
RowKey KeyOfColumn(int column);

// values ordered by key, ascending (ties by name, then directory, then display position), or
// the exact reverse of that order when descending.
std::vector<int> SortedRows(const FileTable& table, std::vector<int> values, RowKey key,
                            bool descending);

// Version texts compared number by number (10.00.10240.16384 after 6.01.7601.17514); a text
// that is no version ("(n/a)", blanks) comes before every version. Negative, 0 or positive.
int CompareVersions(const std::string& a, const std::string& b);

struct RowsSummary {
    std::int64_t files = 0;
    std::int64_t bytes = 0;
};

// The count and the sum of the sizes of the files whose rows list shows. pacer (may be null) is
// ticked once per row.
RowsSummary SummarizeRows(const FileTable& table, const ResultList& list,
                          EventPacer* pacer = nullptr);

// "12 files, 34,567 bytes".
std::string SummaryText(const RowsSummary& summary);

// "Search stopped: 12 files found."
std::string StoppedText(std::int64_t found);

}  // namespace corvane
