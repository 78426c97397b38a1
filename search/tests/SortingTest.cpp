/*
 * Tests the engine's sort, and the filter that drops names occurring once, largely by running the
 * sort beside a plain recursive quicksort on an equal table with equal random numbers. The file
 * records stay where they are and only SortOrder changes; its slot 0 is unused, so positions run
 * from 1 to FileCount. RecordingRandom notes the order at each draw, and ExpectSameAsLiteral
 * compares draws, intermediate orders and results. Other tests fix single cases, such as tiny
 * tables, byte order, interleaved events and tables too large for the recursive form.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "search/Sorting.h"

namespace corvane {
namespace {

// Seeded numbers in [0, 1), recording every draw together with the display order as it stood
// when the number was drawn, so two sorts can be compared step by step.
class RecordingRandom {
public:
    // The table is held by reference and must outlive the recorder. It has to be the very table
    // being sorted, or the recorded orders would show nothing of the sort.
    RecordingRandom(std::uint64_t seed, const FileTable& table) : gen_(seed), table_(table) {}
    double operator()() {
        // The top 53 of 64 bits fill a double's precision, so the largest result is 1 - 2^-53 and
        // 1.0 itself never comes out.
        const double r = static_cast<double>(gen_() >> 11) * 0x1.0p-53;
        draws.push_back(r);
        // Copies the whole order at each draw, so memory grows with entries times draws.
        orders.push_back(table_.SortOrder);
        return r;
    }
    RandomSource Source() {
        // The callable holds this recorder's address: copies of it still record here, and the
        // recorder must stay in place while a sort uses it.
        return [this] { return (*this)(); };
    }
    std::vector<double> draws;
    std::vector<std::vector<TablePosition>> orders;

private:
    std::mt19937_64 gen_;
    const FileTable& table_;
};

// The quicksort exactly as the search engine's design states it, recursive, both ends taken
// again at every partition pass. The engine's sort must match it draw for draw.
class LiteralQuickSort {
public:
    LiteralQuickSort(FileTable& table, RandomSource random)
        : t_(table), random_(std::move(random)) {}

    void SortFileTable() {
        // One slot more than there are files, as slot 0 stays 0 and is never compared. The sort
        // then starts from the order in which the files were added.
        t_.SortOrder.assign(static_cast<std::size_t>(t_.FileCount) + 1, 0);
        for (int k = 1; k <= t_.FileCount; ++k) So(k) = static_cast<TablePosition>(k);
        QuickSortRange(1, t_.FileCount);
    }

private:
    TablePosition& So(int k) { return t_.SortOrder[static_cast<std::size_t>(k)]; }
    // Goes through the order to the record, so swapping two positions changes which names are
    // compared while the records stay put.
    const std::string& Name(int k) { return t_.FoundFiles[static_cast<std::size_t>(So(k))].Name; }
    static void Swap(TablePosition& a, TablePosition& b) {
        const TablePosition x = a;
        a = b;
        b = x;
    }

    // Sorts positions lo to hi, both included. An empty or one-entry range ends at once and a pair
    // costs one comparison; only three or more entries draw a number.
    void QuickSortRange(int lo, int hi) {
        if (!(lo < hi)) return;
        if (hi - lo == 1) {
            if (Name(lo) > Name(hi)) Swap(So(lo), So(hi));
            return;
        }
        // With lo 1, hi 3 and a draw of 0.5 this gives 1 + floor(1.5) = 2. The check below catches
        // a product that reaches the full length.
        int p = lo + static_cast<int>(std::floor(static_cast<double>(hi - lo + 1) * random_()));
        if (p > hi) p = hi;
        Swap(So(hi), So(p));
        // The pivot waits at hi through all passes: the scan from the right steps past it at once,
        // as it equals itself, so no exchange touches it.
        const std::string partition = Name(hi);
        int i;
        int j;
        do {
            // Starting over passes again over entries already on their proper side, so the
            // exchanges are those of a scan that went on, only with more comparisons.
            i = lo;
            j = hi;
            while (i < j && Name(i) <= partition) i = i + 1;
            while (j > i && Name(j) >= partition) j = j - 1;
            if (i < j) Swap(So(i), So(j));
        } while (i < j);
        // Now i is at the first name greater than the pivot, or at hi if there is none, so this
        // puts the pivot between its two sides. For C, B, A with pivot B: setting it aside gives C
        // A B, the exchange A C B, and this swap A B C.
        Swap(So(i), So(hi));
        // The shorter side goes first, and on a tie the right one. This decides which range takes
        // the next random number, so another order would lead to other swaps.
        if ((i - lo) < (hi - i)) {
            QuickSortRange(lo, i - 1);
            QuickSortRange(i + 1, hi);
        } else {
            QuickSortRange(i + 1, hi);
            QuickSortRange(lo, i - 1);
        }
    }

    FileTable& t_;
    RandomSource random_;
};

// Each entry gets a directory of its own, C:\D0, C:\D1 and so on, so equal names are still
// distinct files. The first name becomes entry 1.
FileTable TableOf(const std::vector<std::string>& names) {
    FileTable t;
    for (std::size_t n = 0; n < names.size(); ++n)
        t.AddFoundFile("C:\\D" + std::to_string(n), names[n]);
    return t;
}

std::vector<std::string> NamesInOrder(const FileTable& t) {
    std::vector<std::string> out;
    for (int k = 1; k <= t.FileCount; ++k) out.push_back(t.AtDisplay(k).Name);
    return out;
}

// Shared by the tests that count draws, so each of them sets it to 0 before sorting.
int CountingDraws = 0;
double CountedDraw() {
    ++CountingDraws;
    return 0.5;
}

TEST(SearchSorting, TwoEntriesOneComparisonNoDraw) {
    FileTable t = TableOf({"B", "A"});
    CountingDraws = 0;
    SortFileTable(t, CountedDraw);
    EXPECT_EQ(CountingDraws, 0);
    EXPECT_EQ(NamesInOrder(t), (std::vector<std::string>{"A", "B"}));
    // B was added as entry 1 and A as entry 2, so the sorted order reads 2, 1 after the unused
    // slot.
    EXPECT_EQ(t.SortOrder, (std::vector<TablePosition>{0, 2, 1}));
}

TEST(SearchSorting, EmptyTableMakesAnEmptyOrderWithoutDrawing) {
    FileTable t;
    // A leftover order, which the sort has to replace although there is nothing to sort.
    t.SortOrder = {0, 5, 4};
    CountingDraws = 0;
    SortFileTable(t, CountedDraw);
    EXPECT_EQ(CountingDraws, 0);
    EXPECT_EQ(t.SortOrder, std::vector<TablePosition>{0});
}

TEST(SearchSorting, OneEntryDrawsNothing) {
    FileTable t = TableOf({"X.DLL"});
    CountingDraws = 0;
    SortFileTable(t, CountedDraw);
    EXPECT_EQ(CountingDraws, 0);
    EXPECT_EQ(t.SortOrder, (std::vector<TablePosition>{0, 1}));
}

TEST(SearchSorting, ThreeEntriesDrawOnce) {
    FileTable t = TableOf({"C", "B", "A"});
    CountingDraws = 0;
    SortFileTable(t, CountedDraw);
    // The constant 0.5 takes the middle entry B as pivot. One name is left on each side, and such
    // ranges draw nothing.
    EXPECT_EQ(CountingDraws, 1);
    EXPECT_EQ(NamesInOrder(t), (std::vector<std::string>{"A", "B", "C"}));
}

TEST(SearchSorting, ByteOrderNotCollation) {
    // Names compare as unsigned bytes: '.' (2E) before 'Z' (5A) before '_' (5F), capitals before
    // 'a' (61), and C3, the first byte of a UTF-8 letter, last. As a signed character C3 would
    // come first.
    FileTable t = TableOf({"A_B.DLL", "AZ.DLL", "a.dll", "\xC3\x84.DLL", "A.DLL", "B.DLL"});
    SortFileTable(t, [] { return 0.3; });
    EXPECT_EQ(NamesInOrder(t), (std::vector<std::string>{"A.DLL", "AZ.DLL", "A_B.DLL", "B.DLL",
                                                         "a.dll", "\xC3\x84.DLL"}));
}

TEST(SearchSorting, EdgeCasesOfTheFilter) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> sorted;
        std::vector<std::string> kept;
    };
    // A name that occurs more than once keeps all its entries, and the others go: of A A B C only
    // the two A remain.
    const std::vector<Case> cases = {
        {{"C", "A", "B", "A"}, {"A", "A", "B", "C"}, {"A", "A"}},
        {{"C", "A", "C", "B", "C", "A"}, {"A", "A", "B", "C", "C", "C"}, {"A", "A", "C", "C", "C"}},
        {{"D", "B", "A", "C"}, {"A", "B", "C", "D"}, {}},
        {{"ONLY.DLL"}, {"ONLY.DLL"}, {}},
        {{"S", "S"}, {"S", "S"}, {"S", "S"}},
        {{"A", "B", "B", "C", "D", "D"}, {"A", "B", "B", "C", "D", "D"}, {"B", "B", "D", "D"}},
    };
    std::mt19937_64 gen(7);
    for (const Case& c : cases) {
        FileTable t = TableOf(c.names);
        SortFileTable(t, [&gen] { return static_cast<double>(gen() >> 11) * 0x1.0p-53; });
        EXPECT_EQ(NamesInOrder(t), c.sorted);
        // Copied because the filter rewrites SortOrder itself.
        const std::vector<TablePosition> sortedOrder = t.SortOrder;
        RemoveUniqueFiles(t);
        EXPECT_EQ(NamesInOrder(t), c.kept);
        EXPECT_EQ(t.FileCount, static_cast<TablePosition>(c.kept.size()));
        EXPECT_EQ(t.SortOrder.size(), c.kept.size() + 1);
        // Kept entries are the sorted entries themselves, in their sorted order.
        auto it = sortedOrder.begin() + 1;
        // Each search starts at the previous find, so a kept entry that had changed places with an
        // earlier one would not be found and the test would fail.
        for (int k = 1; k <= t.FileCount; ++k) {
            it = std::find(it, sortedOrder.end(), t.SortOrder[static_cast<std::size_t>(k)]);
            ASSERT_NE(it, sortedOrder.end());
        }
        // The records never move.
        for (std::size_t n = 0; n < c.names.size(); ++n)
            EXPECT_EQ(t.FoundFiles[n + 1].Name, c.names[n]);
    }
}

TEST(SearchSorting, FilterOnEmptyTableDoesNothing) {
    FileTable t;
    t.SortOrder = {0};
    RemoveUniqueFiles(t);
    EXPECT_EQ(t.FileCount, 0);
    EXPECT_EQ(t.SortOrder, std::vector<TablePosition>{0});
}

TEST(SearchSorting, SortedAndReverseSortedThousand) {
    std::vector<std::string> names;
    for (int n = 0; n < 1000; ++n) {
        char buf[16];
        // Zero padding makes byte order agree with number order, so names itself is the expected
        // result for both inputs.
        std::snprintf(buf, sizeof buf, "F%04d.DLL", n);
        names.push_back(buf);
    }
    std::vector<std::string> reversed(names.rbegin(), names.rend());
    for (const auto& input : {names, reversed}) {
        FileTable t = TableOf(input);
        std::mt19937_64 gen(11);
        SortFileTable(t, [&gen] { return static_cast<double>(gen() >> 11) * 0x1.0p-53; });
        EXPECT_EQ(NamesInOrder(t), names);
    }
}

// Names drawn from a small alphabet give many equal names; a large one few.
std::vector<std::string> RandomNames(std::mt19937_64& gen, int count, int distinct) {
    // Both ends are included, so distinct has to be at least 1; with 1 every name is N0.DLL.
    std::uniform_int_distribution<int> pick(0, distinct - 1);
    std::vector<std::string> out;
    for (int n = 0; n < count; ++n) out.push_back("N" + std::to_string(pick(gen)) + ".DLL");
    return out;
}

// A failed ASSERT_EQ leaves only this function and the calling test goes on with its next table,
// so the seed in the message tells which one failed.
void ExpectSameAsLiteral(const std::vector<std::string>& names, std::uint64_t seed) {
    FileTable ours = TableOf(names);
    FileTable literal = TableOf(names);
    RecordingRandom ourRandom(seed, ours);
    RecordingRandom literalRandom(seed, literal);
    SortFileTable(ours, ourRandom.Source());
    LiteralQuickSort(literal, literalRandom.Source()).SortFileTable();
    ASSERT_EQ(ours.SortOrder, literal.SortOrder)
        << "seed " << seed << ", " << names.size() << " names";
    ASSERT_EQ(ourRandom.draws, literalRandom.draws) << "seed " << seed;
    // The order at every draw is the same, so the same swaps happened in between.
    ASSERT_EQ(ourRandom.orders, literalRandom.orders) << "seed " << seed;
    // Checked against std::sort as well, since two sorts that agree could be wrong in the same
    // way.
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(NamesInOrder(ours), expected);
}

TEST(SearchSorting, SameOrderAndDrawsAsTheLiteralAlgorithm) {
    std::mt19937_64 gen(20240611);
    const int distincts[] = {1, 2, 3, 5, 26, 1000000};
    int tables = 0;
    for (int round = 0; round < 40; ++round) {
        for (int distinct : distincts) {
            // Gives 0 to 399 entries, so empty and one-entry tables can occur too.
            const int count = static_cast<int>(gen() % 400);
            ExpectSameAsLiteral(RandomNames(gen, count, distinct), gen());
            ++tables;
        }
    }
    EXPECT_EQ(tables, 240);
}

TEST(SearchSorting, SameAsLiteralOnStructuredInputs) {
    std::mt19937_64 gen(99);
    for (int count : {3, 4, 5, 17, 500, 3000}) {
        std::vector<std::string> sorted = RandomNames(gen, count, count);
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::string> reversed(sorted.rbegin(), sorted.rend());
        // With equal names the pivot stays at hi, so the literal sort recurses about once per
        // entry, some 3000 deep for the largest count.
        std::vector<std::string> allEqual(static_cast<std::size_t>(count), "SAME.DLL");
        // A fifth of the names one and the same, the rest mostly different.
        std::vector<std::string> fifthEqual = RandomNames(gen, count, 1000000);
        for (std::size_t n = 0; n < fifthEqual.size(); n += 5) fifthEqual[n] = "COMMON.DLL";
        // Two halves of two names: the pivot often equals a bound of its range.
        std::vector<std::string> twoNames = RandomNames(gen, count, 2);
        for (const auto* input : {&sorted, &reversed, &allEqual, &fifthEqual, &twoNames}) {
            ExpectSameAsLiteral(*input, gen());
        }
    }
}

// A pacer whose clock says the events are due at every look: they run between any two steps.
struct EveryLookPacer {
    int ran = 0;
    std::chrono::steady_clock::time_point at{};
    // Both callbacks hold the struct's address, so it must not be copied or moved. Each reading of
    // the clock moves it on by a second, without any real waiting.
    EventPacer pacer{[this] { ++ran; }, [this] { return at += std::chrono::seconds(1); }, nullptr,
                     1};
};

TEST(SearchSorting, EventsRunDuringTheSortAndTheFilterWithoutChangingTheirResult) {
    std::mt19937_64 gen(77);
    for (int distinct : {1, 2, 40, 1000000}) {
        const std::vector<std::string> names = RandomNames(gen, 3000, distinct);
        const std::uint64_t seed = gen();
        FileTable paced = TableOf(names);
        FileTable plain = TableOf(names);
        RecordingRandom pacedRandom(seed, paced);
        RecordingRandom plainRandom(seed, plain);
        EveryLookPacer events;
        SortFileTable(paced, pacedRandom.Source(), &events.pacer);
        SortFileTable(plain, plainRandom.Source());
        // At least once per entry, and the same swaps and draws as without them.
        EXPECT_GE(events.ran, 3000) << distinct;
        ASSERT_EQ(paced.SortOrder, plain.SortOrder) << distinct;
        ASSERT_EQ(pacedRandom.orders, plainRandom.orders) << distinct;

        // The counter runs on through the filter, so the sort's share is taken off before the
        // filter's own runs are checked.
        const int sortRuns = events.ran;
        RemoveUniqueFiles(paced, &events.pacer);
        RemoveUniqueFiles(plain);
        EXPECT_GE(events.ran - sortRuns, 2999) << distinct;
        EXPECT_EQ(paced.FileCount, plain.FileCount) << distinct;
        EXPECT_EQ(paced.SortOrder, plain.SortOrder) << distinct;
    }
}

TEST(SearchSorting, SameAsLiteralWithExtremeDraws) {
    std::mt19937_64 gen(5);
    const std::vector<std::string> names = RandomNames(gen, 300, 7);
    // On the full range of 300, 0.0 picks position 1, 0.5 picks 151, and 0.999999999999 gives 1 +
    // floor(299.9999999997) = 300, the entry already at hi.
    for (double r : {0.0, 0.999999999999, 0.5}) {
        FileTable ours = TableOf(names);
        FileTable literal = TableOf(names);
        int ourDraws = 0;
        int literalDraws = 0;
        SortFileTable(ours, [&] {
            ++ourDraws;
            return r;
        });
        LiteralQuickSort(literal, [&] {
            ++literalDraws;
            return r;
        }).SortFileTable();
        EXPECT_EQ(ours.SortOrder, literal.SortOrder) << r;
        EXPECT_EQ(ourDraws, literalDraws) << r;
    }
}

TEST(SearchSorting, TwoHundredThousandEqualNamesInTheAlgorithmsOwnDrawsAndSwaps) {
    // The recursive form descends once per entry here, and each of its partition passes scans
    // the whole range again: quadratic, and far too deep for the call stack.
    constexpr int Count = 200'000;
    FileTable t = TableOf(std::vector<std::string>(Count, "SAME.DLL"));
    std::mt19937_64 gen(3);
    std::vector<double> draws;
    SortFileTable(t, [&] {
        draws.push_back(static_cast<double>(gen() >> 11) * 0x1.0p-53);
        return draws.back();
    });
    // For equal names each range lo..hi draws its pivot p, swaps it with hi, and its pass finds
    // nothing to exchange: the pivot stays at hi and the range shrinks to lo..hi-1. Replaying
    // those swaps gives the order the algorithm leaves, entry by entry.
    ASSERT_EQ(draws.size(), static_cast<std::size_t>(Count - 2));
    std::vector<TablePosition> expected(Count + 1);
    for (int k = 0; k <= Count; ++k) expected[static_cast<std::size_t>(k)] = k;
    std::size_t draw = 0;
    // Range lengths from 200,000 down to 3 draw once each, which makes Count - 2. The last two
    // equal names are compared but not exchanged, so the replay stops at 3.
    for (int hi = Count; hi >= 3; --hi) {
        // The lower bound stays 1, so the range length equals hi. For hi 3 and a draw of 0.5 the
        // pivot is 1 + floor(1.5) = 2.
        int p = 1 + static_cast<int>(std::floor(static_cast<double>(hi) * draws[draw++]));
        if (p > hi) p = hi;
        std::swap(expected[static_cast<std::size_t>(hi)], expected[static_cast<std::size_t>(p)]);
    }
    ASSERT_EQ(t.SortOrder, expected);
}

TEST(SearchSorting, PositionsPast16BitsSortByName) {
    // More entries than 16 bits can number; every name once, in reverse order, with a run of
    // equal names in the middle.
    constexpr int Count = 70'000;
    std::vector<std::string> names;
    for (int n = Count; n >= 1; --n) {
        char buf[16];
        // Numbers 30,000 to 39,999 all become F030000.DLL, while 29,999 and 40,000 keep names of
        // their own.
        std::snprintf(buf, sizeof buf, "F%06d.DLL", n >= 30'000 && n < 40'000 ? 30'000 : n);
        names.push_back(buf);
    }
    FileTable t = TableOf(names);
    std::mt19937_64 gen(17);
    SortFileTable(t, [&gen] { return static_cast<double>(gen() >> 11) * 0x1.0p-53; });
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NamesInOrder(t), expected);
    // Equal names hide which entry stands where, so the positions are checked too: sorted, they
    // must be 1 to 70,000 with none lost or doubled. Cut to 16 bits, 65,537 would turn into a
    // second 1.
    std::vector<TablePosition> order(t.SortOrder.begin() + 1, t.SortOrder.end());
    std::sort(order.begin(), order.end());
    for (int k = 1; k <= Count; ++k) ASSERT_EQ(order[static_cast<std::size_t>(k - 1)], k);
}

TEST(SearchSorting, SwapEntriesExchanges) {
    TablePosition a = 3;
    // Does not fit into 16 bits, so a narrower temporary in the swap would show.
    TablePosition b = 1'000'000;
    SwapEntries(a, b);
    EXPECT_EQ(a, 1'000'000);
    EXPECT_EQ(b, 3);
}

}  // namespace
}  // namespace corvane
