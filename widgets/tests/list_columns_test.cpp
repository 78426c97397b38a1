// The result list's columns: every field starts at its own column, under its own heading, also
// when a name, a path or a size is wider than its column's least width.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QListView>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

#include "platform/testing/ScriptedPrompt.h"
#include "search/FileTable.h"
#include "widgets/FittedColumns.h"
#include "widgets/ListColumns.h"

namespace corvane {
namespace {

// The main window's column widths in characters.
const ColumnChars kChars{0, 13, 30, 8, 8, 12, 8};
const QString kHeading = QStringLiteral("File name\tPath\tSize\tDate\tVersion\tTime");

struct Row {
    const char* dir;
    const char* name;
    std::int64_t size;
};

struct WideCase {
    const char* what;
    std::vector<Row> rows;
};

void PrintTo(const WideCase& c, std::ostream* out) { *out << c.what; }

const Row kPlain{"C:\\WINDOWS", "SAMPLE.DLL", 12'345};

std::vector<QString> Fields(const QString& text) {
    std::vector<QString> out;
    for (const QString& f : text.split(QLatin1Char('\t'))) out.push_back(f);
    return out;
}

class ListColumnsFit : public ::testing::TestWithParam<WideCase> {
protected:
    // The table, its rows, and two views given the columns as the main window gives them.
    void Fill(const std::vector<Row>& rows, const char* version = "10.0.19041.3636") {
        for (const Row& r : rows) table.AddFoundFile(r.dir, r.name);
        table.SortOrder.assign(static_cast<std::size_t>(table.FileCount) + 1, 0);
        for (int k = 1; k <= table.FileCount; ++k) {
            table.SortOrder[static_cast<std::size_t>(k)] = k;
            table.AtDisplay(k).Size = rows[static_cast<std::size_t>(k - 1)].size;
            table.AtDisplay(k).Stamp = "1995-03-15 14:05:09";
            table.AtDisplay(k).Version = FitVersionField(version);
        }
        ExtensionStats stats;
        testing::ScriptedPrompt prompt;
        table.FillFileList(list, stats, prompt);
        headingRows.AddRow(kHeading.toStdString(), 0);
        listView.setModel(&list);
        headingView.setModel(&headingRows);
        listView.resize(600, 200);
        headingView.resize(600, 20);
        least = SetListColumns(kChars, &listView, &headingView);
    }
    TabStopDelegate* ListDelegate() {
        return qobject_cast<TabStopDelegate*>(listView.itemDelegate());
    }
    TabStopDelegate* HeadingDelegate() {
        return qobject_cast<TabStopDelegate*>(headingView.itemDelegate());
    }
    std::vector<qreal> HeadingStarts() {
        return HeadingDelegate()->FieldStarts(kHeading, headingView.font());
    }
    std::vector<qreal> StartsOfRow(int row) {
        return ListDelegate()->FieldStarts(QString::fromStdString(list.RowText(row)),
                                           listView.font());
    }

    FileTable table;
    RowListModel list;
    RowListModel headingRows;
    QListView listView;
    QListView headingView;
    ColumnSetup least;
};

TEST_P(ListColumnsFit, EveryFieldStartsAtItsHeadingAndFitsItsColumn) {
    Fill(GetParam().rows);
    // At the least widths the wide field takes the next column's start, and every later field
    // stands one column too far right.
    bool shifted = false;
    for (int row = 0; row < list.RowCount(); ++row) shifted |= StartsOfRow(row) != HeadingStarts();
    EXPECT_TRUE(shifted) << "the case must overrun a least width";

    const std::vector<qreal> ends = FitColumnsToRows(least, list, &listView, &headingView);
    ASSERT_EQ(ends.size(), 6u);
    EXPECT_EQ(ListDelegate()->StopsPx(), ends);
    EXPECT_EQ(HeadingDelegate()->StopsPx(), ends);
    const std::vector<qreal> heading = HeadingStarts();
    ASSERT_EQ(heading.size(), 6u);
    const QFontMetricsF fm(listView.font());
    for (int row = 0; row < list.RowCount(); ++row) {
        const QString text = QString::fromStdString(list.RowText(row));
        EXPECT_EQ(StartsOfRow(row), heading) << text.toStdString();
        const std::vector<QString> fields = Fields(text);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // Each field ends before its column does, with room to spare before the next.
            EXPECT_LT(heading[i] + fm.horizontalAdvance(fields[i]), ends[i])
                << text.toStdString() << " field " << i;
        }
    }
    // No column is narrower than its least width.
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_GE(ends[i], least.stops[i] * least.averageCharWidth / 4.0) << i;
    }
    // The fields the table gives are measured as the same rows' whole lines split at their tabs.
    RowListModel lines;
    for (int row = 0; row < list.RowCount(); ++row) lines.AddRow(list.RowText(row), row);
    EXPECT_EQ(WidestFields(list, listView.font()), WidestFields(lines, listView.font()));
}

INSTANTIATE_TEST_SUITE_P(
    Wide, ListColumnsFit,
    ::testing::Values(
        WideCase{"long name",
                 {kPlain, {"C:\\WINDOWS\\SYSTEM32", "WINDOWS.MEDIA.DEVICES.DLL", 4096}}},
        WideCase{"long path",
                 {kPlain,
                  {"C:\\USERS\\SOMEONE\\APPDATA\\LOCAL\\PROGRAMS\\A VERY LONG PRODUCT NAME\\"
                   "RESOURCES\\LOCALES\\SUBFOLDER",
                   "X.DLL", 10}}},
        WideCase{"size of 1,000,000,000", {kPlain, {"C:\\DATA", "HUGE.DLL", 1'000'000'000}}},
        WideCase{"all three in one row",
                 {kPlain,
                  {"C:\\PROGRAM FILES\\COMMON FILES\\MICROSOFT SHARED\\INK\\EN-US",
                   "MICROSOFT.INK.RECOGNIZER.DLL", 1'000'000'000}}}),
    [](const ::testing::TestParamInfo<WideCase>& caseInfo) {
        std::string name;
        for (const char* c = caseInfo.param.what; *c != '\0'; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        }
        return name;
    });

TEST_F(ListColumnsFit, FieldsWithinTheLeastWidthsKeepThem) {
    Fill({kPlain, {"C:\\WINDOWS\\SYSTEM", "A.DLL", 999}}, "1.00.00.00");
    const std::vector<qreal> before = ListDelegate()->StopsPx();
    EXPECT_EQ(FitColumnsToRows(least, list, &listView, &headingView), before);
    for (int row = 0; row < list.RowCount(); ++row) EXPECT_EQ(StartsOfRow(row), HeadingStarts());
}

TEST_F(ListColumnsFit, AnEmptiedListGoesBackToTheLeastWidths) {
    Fill({{"C:\\DATA", "HUGE.DLL", 1'000'000'000}});
    const std::vector<qreal> leastPx = ListDelegate()->StopsPx();
    EXPECT_NE(FitColumnsToRows(least, list, &listView, &headingView), leastPx);
    list.Clear();
    EXPECT_EQ(FitColumnsToRows(least, list, &listView, &headingView), leastPx);
}

TEST_F(ListColumnsFit, RowsKeepTheirDisplayLineWithItsTabs) {
    Fill({{"C:\\DATA", "HUGE.DLL", 1'000'000'000}});
    FitColumnsToRows(least, list, &listView, &headingView);
    const QModelIndex first = list.index(0);
    const QString line = QString::fromStdString(table.DisplayLine(1));
    EXPECT_EQ(line.count(QLatin1Char('\t')), 5);
    EXPECT_EQ(list.data(first, Qt::DisplayRole).toString(), line);
    EXPECT_EQ(list.data(first, Qt::AccessibleTextRole).toString(), line);
}

// The rows' width that the main window's list is given stays put while its view is resized, yet
// the view scrolls sideways exactly as far as over the columns laid out for each width: not at
// all while every column is in view, and to the last column's end once the path is at its
// floor or the user widened a column past the view.
TEST(FittedRows, TheirWidthScrollsAsFarAsTheColumnsFittedToTheView) {
    const QFont font;
    const ColumnSetup least = ComputeColumns(kChars, font);
    const int average = least.averageCharWidth;
    const std::vector<qreal> fits{9.5 * average, 20.2 * average, 7.1 * average,
                                  8.4 * average, 10.3 * average, 8.6 * average};
    std::vector<qreal> longPath = fits;
    longPath[1] = 150.7 * average;
    std::vector<qreal> longName = longPath;
    longName[0] = 90.3 * average;
    struct Case {
        const char* what;
        std::vector<qreal> widest;
        std::vector<qreal> user;
    };
    const Case cases[] = {
        {"fields that fit", fits, {}},
        {"a path longer than the view", longPath, {}},
        {"a long name and path", longName, {}},
        {"a path widened by the user", longPath, {0, 300.0 * average, 0, 0, 0, 0}},
        {"a name widened by the user", fits, {120.0 * average, 0, 0, 0, 0, 0}},
        {"no rows", {}, {}},
    };
    constexpr int elided = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int extent = RowsExtent(least, c.widest, c.user, elided, average);
        int scrolled = 0;
        int still = 0;
        for (int view = 10 * average; view <= 400 * average; view += average / 2 + 1) {
            const std::vector<qreal> ends =
                FitColumnsToView(least, c.widest, c.user, elided, average, view);
            ASSERT_EQ(ends.size(), 6u);
            const int columnsEnd = static_cast<int>(std::ceil(ends.back()));
            EXPECT_EQ(std::max(0, extent - view), std::max(0, columnsEnd - view)) << view;
            (columnsEnd > view ? scrolled : still) += 1;
        }
        // Each case has widths where the list scrolls and widths where it does not.
        EXPECT_GT(scrolled, 0);
        EXPECT_GT(still, 0);
    }
}

// A list taken in batches ends laid out as one laid out in a single pass: every row in its place
// and the scroll bar over them all, the events run between the batches, also when they start the
// layout again; the view then lays out in one pass again.
TEST(ListTakenInBatches, EndsLaidOutAsInOnePassWithTheEventsRunBetween) {
    struct Case {
        const char* what;
        int rows;
        int batch;
        int restartAtRun;  // the events start the layout again at this run (0: never)
    };
    const Case cases[] = {
        {"many batches", 25'000, 3'000, 0},  {"one batch", 2'000, 3'000, 0},
        {"a row a batch", 40, 1, 0},         {"no rows", 0, 3'000, 0},
        {"started again", 25'000, 3'000, 3},
    };
    auto textOf = [](int value) { return "row " + std::to_string(value); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> values(static_cast<std::size_t>(c.rows));
        for (int row = 0; row < c.rows; ++row) values[static_cast<std::size_t>(row)] = row + 1;
        // Two views alike: one laid out in one pass, one taking its rows in batches.
        const auto show = [](QListView& v, RowListModel& m) {
            v.setUniformItemSizes(true);
            v.setModel(&m);
            v.resize(300, 200);
        };
        RowListModel onePassRows;
        QListView onePass;
        show(onePass, onePassRows);
        onePassRows.SetRows(values, textOf, {});
        onePass.doItemsLayout();

        RowListModel rows;
        RowListModel from;
        QListView view;
        show(view, rows);
        from.SetRows(values, textOf, {});
        int runs = 0;
        EventPacer pacer([&] {
            ++runs;
            if (runs == c.restartAtRun) view.doItemsLayout();
            QCoreApplication::processEvents();
        });
        TakeRowsInBatches(&view, rows, from, c.batch, pacer);

        EXPECT_EQ(from.RowCount(), 0);
        ASSERT_EQ(rows.RowCount(), c.rows);
        EXPECT_EQ(view.layoutMode(), QListView::SinglePass);
        EXPECT_GE(runs, c.rows / c.batch);
        if (c.restartAtRun > 0) {
            EXPECT_GT(runs, c.restartAtRun);
        }
        EXPECT_EQ(view.verticalScrollBar()->maximum(), onePass.verticalScrollBar()->maximum());
        for (int row : {0, c.batch - 1, c.batch, c.rows / 2, c.rows - 1}) {
            if (row < 0 || row >= c.rows) continue;
            EXPECT_TRUE(view.visualRect(rows.index(row)).isValid()) << row;
            EXPECT_EQ(view.visualRect(rows.index(row)), onePass.visualRect(onePassRows.index(row)))
                << row;
        }
    }
}

}  // namespace
}  // namespace corvane
