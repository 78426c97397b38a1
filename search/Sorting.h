#pragma once

// Sorting the file table by name and keeping only duplicates. Both work on the display order
// (SortOrder) only; the entries of FoundFiles never move.

#include <cstdint>
#include <functional>

#include "search/EventPacing.h"
#include "search/FileTable.h"

namespace corvane {

// The pseudo-random numbers that pick the pivots: each call yields r with 0 <= r < 1. The main
// window passes the platform's Random(); tests pass a seeded generator.
using RandomSource = std::function<double()>;

// SortOrder becomes 1..FileCount ordered by Name, ascending, byte by byte. Equal names end up
// side by side in an order that depends on the pivots drawn. Draws no number for an empty table.
// pacer (may be null) is ticked once per comparison; the events it lets run leave the result
// as it would be without them.
void SortFileTable(FileTable& table, const RandomSource& random, EventPacer* pacer = nullptr);

// Sorts SortOrder(lo..hi) by Name: a quicksort with a random pivot (drawn only for ranges of
// three or more) and a special case for two entries. Runs on an explicit stack, so a run of
// unlucky pivots on a large table cannot exhaust the call stack.
void QuickSortRange(FileTable& table, int lo, int hi, const RandomSource& random,
                    EventPacer* pacer = nullptr);

// Exchanges two SortOrder elements.
void SwapEntries(TablePosition& a, TablePosition& b);

// Keeps in SortOrder only the entries whose Name equals that of a neighbour, in their sorted
// order, and sets FileCount to their number. Expects a sorted table. pacer (may be null) is
// ticked once per entry.
void RemoveUniqueFiles(FileTable& table, EventPacer* pacer = nullptr);

}  // namespace corvane
