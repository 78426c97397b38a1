/*
 * Works out the order and the totals of the result list without changing the list itself. A
 * heading's column becomes a RowKey through KeyOfColumn, and SortedRows then orders display
 * positions by looking each one up in the file table. SummarizeRows supplies the numbers that
 * SummaryText puts into words, while StoppedText is given its count by the caller.
 */
#include "app/core/RowOrder.h"

#include <algorithm>
#include <tuple>

#include "search/Masks.h"

namespace corvane {

namespace {

constexpr char FilesWord[] = " files, ";
constexpr char BytesWord[] = " bytes";
constexpr char StoppedStart[] = "Search stopped: ";
constexpr char StoppedEnd[] = " files found.";

// The numbers of a version text; empty when it holds none.
std::vector<unsigned long> VersionNumbers(const std::string& text) {
    // Leading zeros vanish and blanks are skipped: "6.01.7601" gives 6, 1 and 7601. A dot with no
    // digits before it, as in "1..2", makes the whole text no version, just as a letter does.
    std::vector<unsigned long> numbers;
    unsigned long n = 0;
    bool digits = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            n = n * 10 + static_cast<unsigned long>(c - '0');
            digits = true;
        } else if (c == '.' && digits) {
            numbers.push_back(n);
            n = 0;
            digits = false;
        } else if (c != ' ') {
            return {};
        }
    }
    if (digits) numbers.push_back(n);
    return numbers;
}

}  // namespace

RowKey KeyOfColumn(int column) {
    switch (column) {
        case 1:
            return RowKey::Path;
        case 2:
            return RowKey::Size;
        case 3:
        case 5:
            return RowKey::Stamp;
        case 4:
            return RowKey::Version;
        default:
            return RowKey::Name;
    }
}

int CompareVersions(const std::string& a, const std::string& b) {
    const std::vector<unsigned long> x = VersionNumbers(a);
    const std::vector<unsigned long> y = VersionNumbers(b);
    // Vectors compare element by element, and one that is the beginning of the other comes first:
    // 6.1 before 6.1.0. An empty one comes before those with numbers, and two empty ones are
    // equal.
    if (x < y) return -1;
    if (y < x) return 1;
    return 0;
}

std::vector<int> SortedRows(const FileTable& table, std::vector<int> values, RowKey key,
                            bool descending) {
    // Ends with the position itself, so two different positions never compare equal; the result
    // then does not depend on std::sort, which promises no order among equals.
    auto ties = [&table](int a, int b) {
        const FoundFile& x = table.AtDisplay(a);
        const FoundFile& y = table.AtDisplay(b);
        return std::tie(x.Name, x.Path, a) < std::tie(y.Name, y.Path, b);
    };
    auto less = [&](int a, int b) {
        const FoundFile& x = table.AtDisplay(a);
        const FoundFile& y = table.AtDisplay(b);
        switch (key) {
            case RowKey::Name:
                break;
            case RowKey::Path:
                if (x.Path != y.Path) return x.Path < y.Path;
                break;
            case RowKey::Size:
                if (x.Size != y.Size) return x.Size < y.Size;
                break;
            case RowKey::Stamp:
                // The stamp's text form (YYYY-MM-DD HH:MM:SS) sorts as the dates do.
                if (x.Stamp != y.Stamp) return x.Stamp < y.Stamp;
                break;
            case RowKey::Version:
                if (const int c = CompareVersions(x.Version, y.Version); c != 0) return c < 0;
                break;
        }
        return ties(a, b);
    };
    std::sort(values.begin(), values.end(), less);
    // Reversing afterwards turns the ties round as well, which swapping the comparison of the key
    // alone would not do.
    if (descending) std::reverse(values.begin(), values.end());
    return values;
}

RowsSummary SummarizeRows(const FileTable& table, const ResultList& list, EventPacer* pacer) {
    RowsSummary s;
    const int rows = list.RowCount();
    for (int row = 0; row < rows; ++row) {
        if (pacer != nullptr) pacer->Tick();
        const int k = list.RowValue(row);
        // A row whose value names no position in the table adds to neither number.
        if (k < 1 || k > table.FoundFileCount()) continue;
        s.files += 1;
        s.bytes += table.AtDisplay(k).Size;
    }
    return s;
}

std::string SummaryText(const RowsSummary& summary) {
    return FormatGrouped(summary.files) + FilesWord + FormatGrouped(summary.bytes) + BytesWord;
}

std::string StoppedText(std::int64_t found) {
    return StoppedStart + FormatGrouped(found) + StoppedEnd;
}

}  // namespace corvane
