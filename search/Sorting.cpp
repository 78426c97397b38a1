#include "search/Sorting.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

namespace {

class NameView {
public:
    explicit NameView(FileTable& table) : table_(table) {}
    const std::string& operator()(int k) const {
        const auto entry = table_.SortOrder[static_cast<std::size_t>(k)];
        return table_.FoundFiles[static_cast<std::size_t>(entry)].Name;
    }

private:
    FileTable& table_;
};

// lo + the whole-number part of (hi - lo + 1) * r. Clamped because the product can round up to
// the range's size when r lies within one rounding step below 1.
int PivotPosition(int lo, int hi, double r) {
    const int offset = static_cast<int>(std::floor(static_cast<double>(hi - lo + 1) * r));
    return std::clamp(lo + offset, lo, hi);
}

// A range still to be sorted, with what its partitioning already proved about it: every name
// in it is >= *lower and <= *upper (nullptr: nothing known).
struct PendingRange {
    int lo;
    int hi;
    const std::string* lower;
    const std::string* upper;
};

}  // namespace

void SwapEntries(TablePosition& a, TablePosition& b) { std::swap(a, b); }

void SortFileTable(FileTable& table, const RandomSource& random, EventPacer* pacer) {
    table.SortOrder.assign(static_cast<std::size_t>(table.FileCount) + 1, 0);
    for (int k = 1; k <= table.FileCount; ++k) {
        table.SortOrder[static_cast<std::size_t>(k)] = static_cast<TablePosition>(k);
    }
    QuickSortRange(table, 1, table.FileCount, random, pacer);
}

// The partition loop of this quicksort traditionally starts every pass again at both ends of the
// range. Those repeated scans only re-pass entries already known to lie on the right side, so
// each pass here continues where the previous one stopped: the comparisons that decide a swap,
// the swaps and the random draws are exactly those of the restarting form, only cheaper.
//
// The bounds of a range also spare scans whose outcome is known. When the pivot equals the
// range's upper bound, every entry is <= the pivot: the pass runs to the end without a swap and
// the pivot stays last, so the range just shrinks by one. When it equals the lower bound, every
// entry is >= the pivot, so the scan from the right end always meets the left one. Without this,
// a range of equal names would cost a full scan per entry.
//
// The pacer's events may run between any two comparisons: they neither draw numbers nor touch
// the table (the list shows none of it until the search ends), so the result is the same.
void QuickSortRange(FileTable& table, int lo, int hi, const RandomSource& random,
                    EventPacer* pacer) {
    NameView name(table);
    auto& order = table.SortOrder;
    auto at = [&order](int k) -> TablePosition& { return order[static_cast<std::size_t>(k)]; };
    auto tick = [pacer] {
        if (pacer != nullptr) pacer->Tick();
    };

    std::vector<PendingRange> pending;
    pending.push_back({lo, hi, nullptr, nullptr});
    while (!pending.empty()) {
        PendingRange r = pending.back();
        pending.pop_back();
        while (r.lo < r.hi) {
            tick();
            if (r.hi - r.lo == 1) {
                if (name(r.lo) > name(r.hi)) SwapEntries(at(r.lo), at(r.hi));
                break;
            }
            const int p = PivotPosition(r.lo, r.hi, random());
            SwapEntries(at(r.hi), at(p));
            const std::string& partition = name(r.hi);

            if (r.upper != nullptr && partition == *r.upper) {
                // The left part is lo..hi-1 with the same bounds; the right part is empty.
                r.hi -= 1;
                continue;
            }
            const bool allAtLeastPivot = r.lower != nullptr && partition == *r.lower;

            int i = r.lo;
            int j = r.hi;
            for (;;) {
                while (i < j && name(i).compare(partition) <= 0) {
                    ++i;
                    tick();
                }
                if (allAtLeastPivot) {
                    j = i;
                } else {
                    while (j > i && name(j).compare(partition) >= 0) {
                        --j;
                        tick();
                    }
                }
                if (i >= j) break;
                SwapEntries(at(i), at(j));
            }
            SwapEntries(at(i), at(r.hi));

            // The entry now at i is the pivot: names left of it are <= its name, names right
            // of it >= its name.
            const std::string* pivotName = &name(i);
            const PendingRange left{r.lo, i - 1, r.lower, pivotName};
            const PendingRange right{i + 1, r.hi, pivotName, r.upper};
            // The smaller side first, the right one when both are equal; the stack pops the
            // range pushed last.
            if ((i - r.lo) < (r.hi - i)) {
                pending.push_back(right);
                pending.push_back(left);
            } else {
                pending.push_back(left);
                pending.push_back(right);
            }
            break;
        }
    }
}

void RemoveUniqueFiles(FileTable& table, EventPacer* pacer) {
    if (table.FileCount == 0) return;
    NameView name(table);
    std::vector<TablePosition> keep(static_cast<std::size_t>(table.FileCount) + 1, 0);
    std::size_t n = 1;
    bool inGroup = false;
    // The events run before the table changes at the end: they see it as it was.
    for (int k = 2; k <= table.FileCount; ++k) {
        if (pacer != nullptr) pacer->Tick();
        if (name(k) == name(k - 1)) {
            if (!inGroup) {
                keep[n++] = table.SortOrder[static_cast<std::size_t>(k - 1)];
                inGroup = true;
            }
            keep[n++] = table.SortOrder[static_cast<std::size_t>(k)];
        } else {
            inGroup = false;
        }
    }
    keep.resize(n);
    table.SortOrder = std::move(keep);
    table.FileCount = static_cast<TablePosition>(n - 1);
}

}  // namespace corvane
