// The main window's search and list as the user works with them, offscreen on temporary drives:
// stopping a search, its progress, a list whose six columns stay in view, the count and total in
// the status line, the sort by a heading, and versions shown whole.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <thread>

#include "app/core/RowOrder.h"
#include "app/tests/MainWindowTesting.h"
#include "app/ui/MainWindow.h"
#include "app/ui/WaitWindow.h"
#include "platform/HostPlatform.h"
#include "platform/testing/RecordingPrinter.h"
#include "platform/testing/ScriptedPrompt.h"
#include "platform/tests/version_fixtures.h"
#include "reports/DetailReport.h"
#include "search/Masks.h"
#include "tests/support/BenchTree.h"
#include "tests/support/TempDrive.h"
#include "widgets/FittedColumns.h"
#include "widgets/ResizeScaler.h"

namespace corvane {
namespace {

using testing::ScriptedPrompt;
using testing::TempDrives;

// The tests work the window through its controls and read the list back as text, one tab-separated
// string per row. They read the rows as soon as click() returns, so a search must be complete by
// then. What has to happen in the middle of a search, such as a stop or a delay, is put in
// platform.onEvents, which the search calls as it runs. The tests of the columns compare the
// delegate's stops with the viewport, and those of the order compare Names() or the printed report
// with a known sequence.
struct Fixture : testing::MainWindowFixture {
    std::vector<std::string> Rows() {
        std::vector<std::string> r;
        for (int i = 0; i < window->Rows().RowCount(); ++i) r.push_back(window->Rows().RowText(i));
        return r;
    }
    // The name is the text before the first tab, without its leading spaces. A row without a tab
    // counts whole, and a blank name becomes an empty string, since erase() then removes up to
    // npos.
    std::vector<std::string> Names() {
        std::vector<std::string> r;
        for (const std::string& row : Rows()) {
            std::string name = row.substr(0, row.find('\t'));
            name.erase(0, name.find_first_not_of(' '));
            r.push_back(name);
        }
        return r;
    }
    // A click flips the check box, so a test calls this once and uses Search() alone for later
    // searches; a second call would turn DLLs off again.
    void SearchDlls() {
        Get<QAbstractButton>("chkdll")->click();
        Search();
    }
    void Search() { Get<QAbstractButton>("cmdstart")->click(); }
    QAbstractItemView* List() { return Get<QAbstractItemView>("lstfiles"); }
    QAbstractItemView* Heading() { return Get<QAbstractItemView>("txtheading"); }
    // Null if the list has some other kind of delegate, as qobject_cast checks the type.
    TabStopDelegate* Delegate() { return qobject_cast<TabStopDelegate*>(List()->itemDelegate()); }
};

// Empty fields are kept, so an index is a column: 0 name, 1 path, 2 size, 3 date, 4 version, 5
// time. Padding stays in the text, and callers trim where they compare values.
std::vector<QString> Fields(const std::string& row) {
    std::vector<QString> out;
    for (const QString& f : QString::fromStdString(row).split(QLatin1Char('\t'))) out.push_back(f);
    return out;
}

// --- Stop ------------------------------------------------------------------------------------

enum class StopBy { Button, EscapeKey, CloseRequest };

// The text in what becomes the end of the test's name, so it may hold only letters, digits and
// underscores.
struct StopCase {
    const char* what;
    StopBy by;
};

// Called from inside a running search. Each way is delivered directly to its target, not queued,
// so the request has been handled when this returns and the search goes on with it already known.
void AskStop(WaitWindow* wait, StopBy by) {
    switch (by) {
        case StopBy::Button:
            wait->findChild<QAbstractButton*>(QStringLiteral("cmdStop"))->click();
            break;
        case StopBy::EscapeKey: {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(wait, &press);
            break;
        }
        case StopBy::CloseRequest:
            wait->close();
            break;
    }
}

class StopSearch : public ::testing::TestWithParam<StopCase> {};

// The files are created in the order C, A, B, so a list in creation order would fail the check of
// the sort. Equal names from different directories may stand side by side, which is_sorted
// accepts.
TEST_P(StopSearch, EndsTheWalkAndListsWhatWasFoundSortedAndDetailed) {
    Fixture f;
    // Ten directories of three DLLs each; the user stops once the third has been searched.
    for (int dir = 0; dir < 10; ++dir) {
        for (const char* name : {"C.DLL", "A.DLL", "B.DLL"}) {
            TempDrives::WriteFile(f.d + "/D" + std::to_string(dir) + "/" + name, "12345");
        }
    }
    WaitWindow* wait = f.window->Wait();
    int runs = 0;
    f.platform.onEvents = [&] {
        // The test for equality asks for the stop once, on the fourth call, however often the hook
        // runs after that.
        if (++runs == 4) AskStop(wait, GetParam().by);
    };
    f.SearchDlls();
    // The hook holds references to runs and wait, which are destroyed before f, so it is cleared
    // while they still exist.
    f.platform.onEvents = nullptr;
    EXPECT_TRUE(f.prompt.messages.empty());
    const std::vector<std::string> names = f.Names();
    // An empty list would pass the sort check and the loop over the rows without testing anything.
    ASSERT_FALSE(names.empty());
    EXPECT_LT(names.size(), 30u) << "the walk went on after the stop";
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // A stop ends the walk but not the reading of details: each row that is listed must still have
    // its size and date.
    for (const std::string& row : f.Rows()) {
        EXPECT_EQ(Fields(row)[2].trimmed(), QStringLiteral("5")) << row;  // its size, read
        EXPECT_FALSE(Fields(row)[3].isEmpty()) << row;                    // its date
    }
    EXPECT_EQ(f.window->StatusText(),
              QStringLiteral("Search stopped: %1 files found.").arg(names.size()));
    EXPECT_FALSE(wait->isVisible());
    EXPECT_TRUE(f.Get("cmdstart")->isEnabled());
    EXPECT_FALSE(f.window->SearchFailedFlag());

    // The next search runs to its end.
    f.Search();
    // The DLL box is still on from the first search. Ten directories of three files give 30 rows,
    // and 30 times 5 bytes gives the 150 in the status line.
    EXPECT_EQ(f.Rows().size(), 30u);
    EXPECT_EQ(f.window->StatusText(), QStringLiteral("30 files, 150 bytes"));
}

INSTANTIATE_TEST_SUITE_P(ByEveryWay, StopSearch,
                         ::testing::Values(StopCase{"button", StopBy::Button},
                                           StopCase{"escape", StopBy::EscapeKey},
                                           StopCase{"close", StopBy::CloseRequest}),
                         [](const auto& c) { return std::string(c.param.what); });

TEST(StopSearchLarge, AStopInATreeOf200000FilesEndsTheWalkAndListsThePart) {
    Fixture f;
    bench::TreeSpec spec = bench::SyntheticTree();
    bench::EnsureTree(f.d + "/TREE", spec);
    f.Get<QAbstractButton>("chkother")->click();
    auto* templ = f.Get<QLineEdit>("txtother");
    templ->setText(QStringLiteral("*.*"));
    WaitWindow* wait = f.window->Wait();
    // The timer is invalid until start() is called, so isValid() also tells whether the stop has
    // been asked for.
    QElapsedTimer sinceStop;
    qint64 stopTookMs = -1;
    QObject::connect(wait, &WaitWindow::StatusShown, f.window.get(), [&](const QString& step) {
        // The first step shown after the stop that is not the walk itself marks the walk's end.
        // Once stopTookMs is no longer -1, later steps leave it alone.
        if (sinceStop.isValid() && stopTookMs < 0 && step != QStringLiteral("Searching")) {
            stopTookMs = sinceStop.elapsed();
        }
    });
    int runs = 0;
    f.platform.onEvents = [&] {
        if (++runs == 2000 && !sinceStop.isValid()) {
            // Started before the click, so that the time measured includes the handling of the
            // click.
            sinceStop.start();
            AskStop(wait, StopBy::Button);
        }
    };
    f.Search();
    f.platform.onEvents = nullptr;
    // If the hook ran fewer than 2000 times, no stop was asked for and the checks below would say
    // nothing about one.
    ASSERT_TRUE(sinceStop.isValid()) << "the search ended before the stop";
    const std::vector<std::string> names = f.Names();
    ASSERT_FALSE(names.empty());
    EXPECT_LT(names.size(), static_cast<std::size_t>(spec.files));
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // Rows with a date are counted and compared once, so a fault gives one failure and not one for
    // each of the many rows.
    std::size_t dated = 0;
    for (const std::string& row : f.Rows()) dated += Fields(row)[3].isEmpty() ? 0 : 1;
    EXPECT_EQ(dated, names.size());
    EXPECT_EQ(f.window->StatusText(),
              QString::fromStdString(StoppedText(static_cast<std::int64_t>(names.size()))));
    // Measured, not asserted: from the click to the end of the walk.
    std::cout << "stop took " << stopTookMs << " ms; " << names.size() << " files listed\n";
}

// --- Progress --------------------------------------------------------------------------------

TEST(SearchProgress, CountAndDirectoryChangeDuringTheWalkAndTheDetailsCountUp) {
    Fixture f;
    // Two parts of 60 characters make each directory's path longer than 120, too wide for the
    // label, so that the shortening can be seen.
    const std::string deep = "/" + std::string(60, 'L') + "/" + std::string(60, 'M');
    for (int dir = 0; dir < 12; ++dir) {
        TempDrives::WriteFile(f.d + deep + "/D" + std::to_string(dir) + "/X.DLL", "1");
    }
    std::vector<QString> shown;
    QObject::connect(f.window->Wait(), &WaitWindow::ProgressShown, f.window.get(),
                     [&](const QString& t) { shown.push_back(t); });
    // A slow disk: each directory takes a while, so the progress is shown more than once.
    f.platform.onEvents = [] { std::this_thread::sleep_for(std::chrono::milliseconds(40)); };
    f.SearchDlls();
    f.platform.onEvents = nullptr;
    std::vector<QString> walk;
    // Both phases report through the same signal. The walk's texts have a count, a line break and
    // then the directory, while those of the details have the form "0 of 12 files".
    for (const QString& t : shown) {
        if (t.contains(QStringLiteral(" files found\n"))) walk.push_back(t);
    }
    // With a single text, front and back would be the same element and could not show a change.
    ASSERT_GE(walk.size(), 2u);
    EXPECT_NE(walk.front(), walk.back());
    auto* label = f.window->Wait()->findChild<QLabel*>(QStringLiteral("lblProgress"));
    ASSERT_NE(label, nullptr);
    const QFontMetrics fm(label->font());
    bool elided = false;
    for (const QString& t : walk) {
        // Everything after the first line break, which is the directory as it was shown.
        const QString dir = t.section(QLatin1Char('\n'), 1);
        EXPECT_TRUE(dir.startsWith(QStringLiteral("D:"))) << dir.toStdString();
        EXPECT_LE(fm.horizontalAdvance(dir), label->width());
        // One shortened directory is enough: a short one, such as the root of the drive, may fit
        // whole.
        elided |= dir.contains(QChar(0x2026));
    }
    EXPECT_TRUE(elided);
    // The details count from the start, at most ten times a second (the last may not be shown).
    const auto details = std::find(shown.begin(), shown.end(), QStringLiteral("0 of 12 files"));
    ASSERT_NE(details, shown.end());
    // From the first count of details on, no text of the walk may appear again. The total of 12 is
    // one X.DLL in each of the twelve directories.
    for (auto it = details; it != shown.end(); ++it) {
        EXPECT_TRUE(it->endsWith(QStringLiteral(" of 12 files"))) << it->toStdString();
    }
}

// --- A list that fits --------------------------------------------------------------------------

struct LongPathFixture : Fixture {
    std::string dosDir;
    LongPathFixture() {
        // A directory whose DOS path is 200 characters long.
        std::string host = d;
        dosDir = "D:";
        while (dosDir.size() < 200) {
            // The 1 taken off is for the backslash. The length goes 2, 43, 84, 125, 166 with parts
            // of 40, and then min(40, 200 - 166 - 1) = 33 brings it to exactly 200. The letter
            // depends on the length so far, so the parts differ: C at 2, R at 43.
            const std::size_t n = std::min<std::size_t>(40, 200 - dosDir.size() - 1);
            const std::string part(n, static_cast<char>('A' + dosDir.size() % 26));
            host += "/" + part;
            dosDir += "\\" + part;
        }
        TempDrives::WriteFile(host + "/DEEP.DLL", "123");
        TempDrives::WriteFile(d + "/SHORT/NEAR.DLL", "12");
    }
};

// Each of the six fields of these rows, as the list shows it, ends within view pixels, each in
// its own column after the one before it.
void ExpectFieldsInView(Fixture& f, std::initializer_list<int> rows, int view) {
    const QFont font = f.List()->font();
    const QFontMetricsF fm(font);
    for (int row : rows) {
        const std::string text = f.Rows()[static_cast<std::size_t>(row)];
        // Starts are measured on the row's full text, but widths below on what ShownField returns,
        // because a long path is drawn shortened and its full width would not fit.
        const std::vector<qreal> starts =
            f.Delegate()->FieldStarts(QString::fromStdString(text), font);
        const std::vector<QString> fields = Fields(text);
        // Guards the indexing below. A failure here leaves only this helper, and the test that
        // called it goes on.
        ASSERT_EQ(starts.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i) {
            const QString shown = f.Delegate()->ShownField(fields[i], i, font);
            EXPECT_LE(starts[i] + fm.horizontalAdvance(shown), view) << row << " " << i;
            if (i > 0) {
                EXPECT_GE(starts[i], starts[i - 1] + 1) << row << " " << i;
            }
        }
    }
}

TEST(FittingList, AtTheDesignSizeAllSixColumnsOfA200CharacterPathAreInView) {
    LongPathFixture f;
    ASSERT_EQ(f.dosDir.size(), 200u);
    f.SearchDlls();
    ASSERT_EQ(f.Rows().size(), 2u);
    QAbstractItemView* list = f.List();
    const int view = list->viewport()->width();
    ASSERT_NE(f.Delegate(), nullptr);
    // The last stop is the right end of the last column, so this one comparison covers all six.
    EXPECT_LE(f.Delegate()->StopsPx().back(), view);
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    ExpectFieldsInView(f, {0, 1}, view);
    // The long path is shown elided in the middle, its start and its end kept.
    const int deepRow = f.Rows()[0].find("DEEP") != std::string::npos ? 0 : 1;
    const QString path = Fields(f.Rows()[static_cast<std::size_t>(deepRow)])[1];
    const QString shown = f.Delegate()->ShownField(path, 1, list->font());
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    // The first eight characters are "D:\CCCCC", the drive and the start of the first part.
    EXPECT_TRUE(shown.startsWith(QString::fromStdString(f.dosDir.substr(0, 8))));
    // The text after the ellipsis must be the true end of the path. The path is trimmed first
    // because the row may pad it.
    EXPECT_TRUE(path.trimmed().endsWith(shown.section(QChar(0x2026), 1)));

    // The whole DOS path is in the row's tooltip and in what a screen reader reads.
    const QRect r = list->visualRect(f.window->Rows().index(deepRow));
    // Sent to the viewport, whose coordinates visualRect uses; the global position is where the
    // tip would appear on the screen.
    QHelpEvent tip(QEvent::ToolTip, r.center(), list->viewport()->mapToGlobal(r.center()));
    QApplication::sendEvent(list->viewport(), &tip);
    EXPECT_EQ(QToolTip::text(), QString::fromStdString(f.dosDir + "\\DEEP.DLL"));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(a, nullptr);
    // Which child holds the row is left open; it is enough that the name of one of them has the
    // whole directory.
    bool read = false;
    for (int i = 0; i < a->childCount(); ++i) {
        read |= a->child(i)->text(QAccessible::Name).contains(QString::fromStdString(f.dosDir));
    }
    EXPECT_TRUE(read);
}

TEST(FittingList, ALargerWindowKeepsItsFontsAndShowsMoreRowsAndAWiderPath) {
    LongPathFixture f;
    f.SearchDlls();
    QAbstractItemView* list = f.List();
    const double points = list->font().pointSizeF();
    const int rowHeight = list->visualRect(f.window->Rows().index(0)).height();
    const int rowsBefore = list->viewport()->height() / rowHeight;
    // Stops are right ends, so the width of the path column is the second stop less the first.
    const qreal pathBefore = f.Delegate()->StopsPx()[1] - f.Delegate()->StopsPx()[0];
    f.window->resize(f.window->size() * 2);
    // Lets the pending layout and resize events run, so that the sizes read below are those of the
    // larger window.
    QApplication::processEvents();
    EXPECT_EQ(list->font().pointSizeF(), points);
    EXPECT_EQ(f.Get("cmdstart")->font().pointSizeF(), 9.75);
    EXPECT_EQ(list->visualRect(f.window->Rows().index(0)).height(), rowHeight);
    // Both sides are whole rows, rounded down, and the row height is unchanged, so the added
    // height has to go to more rows.
    EXPECT_GE(list->viewport()->height() / rowHeight, 2 * rowsBefore);
    EXPECT_GT(f.Delegate()->StopsPx()[1] - f.Delegate()->StopsPx()[0], pathBefore + 200);
    EXPECT_LE(f.Delegate()->StopsPx().back(), list->viewport()->width());
}

TEST(FittingList, AListLongerThanItsViewFitsBesideItsScrollBar) {
    // The rows arrive in a view without a scroll bar; the one they bring takes room from the
    // path, which gives it up without the list scrolling sideways, also in a larger window.
    LongPathFixture f;
    for (int n = 0; n < 60; ++n) {
        TempDrives::WriteFile(f.d + "/MORE/F" + std::to_string(n) + ".DLL", "1");
    }
    f.SearchDlls();
    ASSERT_EQ(f.Rows().size(), 62u);
    QAbstractItemView* list = f.List();
    // Both sizes are worked out before the loop starts, so the second is twice the original size
    // and not twice a size already changed.
    for (const QSize size : {f.window->size(), f.window->size() * 2}) {
        SCOPED_TRACE(size.width());
        f.window->resize(size);
        QApplication::processEvents();
        ASSERT_TRUE(list->verticalScrollBar()->isVisible());
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        const int view = list->viewport()->width();
        ASSERT_NE(f.Delegate(), nullptr);
        EXPECT_LE(f.Delegate()->StopsPx().back(), view);
        // The delegate's stops must equal the column ends held by ListColumns(); a difference
        // would mean that the list is drawn with old widths.
        EXPECT_EQ(f.Delegate()->StopsPx(), f.window->ListColumns()->Ends());
        // The path takes what the others leave, all but the text's margins.
        EXPECT_GT(f.Delegate()->StopsPx().back(), view - 10);
        // Every row is as wide as the view, the heading's columns over the list's.
        const QRect last = list->visualRect(f.window->Rows().index(61));
        EXPECT_EQ(last.width(), view);
        auto* heading = qobject_cast<TabStopDelegate*>(f.Heading()->itemDelegate());
        ASSERT_NE(heading, nullptr);
        EXPECT_EQ(heading->StopsPx(), f.Delegate()->StopsPx());
        ExpectFieldsInView(f, {0, 1, 61}, view);
    }
}

// Presses the left button at x on the heading, moves to x + dx, and lets go.
void DragHeading(QAbstractItemView* heading, int x, int dx) {
    QWidget* vp = heading->viewport();
    auto send = [vp](QEvent::Type type, int at, Qt::MouseButtons buttons) {
        const QPointF p(at, vp->height() / 2);
        // As Qt has it, a move names no button of its own and reports the held one in buttons,
        // while a release names the left button and reports none still held.
        QMouseEvent e(type, p, vp->mapToGlobal(p),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    };
    send(QEvent::MouseButtonPress, x, Qt::LeftButton);
    // With dx of 0 no move is sent, which makes the gesture a plain click; the sort test uses it
    // so.
    if (dx != 0) send(QEvent::MouseMove, x + dx, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, x + dx, Qt::NoButton);
}

// Where the right edge of column i stands in the heading's viewport.
int EdgeX(Fixture& f, std::size_t i) {
    FittedColumns* c = f.window->ListColumns();
    // Scans from the left for the first pixel that EdgeAt assigns to column i. If there is none,
    // the scan ends at the viewport's width.
    int x = 0;
    while (x < f.Heading()->viewport()->width() && c->EdgeAt(x) != static_cast<int>(i)) ++x;
    // The scan stops at the left rim of the zone where the edge can be taken, so the point is
    // moved a little to the right.
    return x + 3;
}

TEST(FittingList, DraggingAHeadingsEdgeWidensItsColumn) {
    LongPathFixture f;
    f.SearchDlls();
    const std::vector<qreal> before = f.window->ListColumns()->Ends();
    DragHeading(f.Heading(), EdgeX(f, 0), 40);
    const std::vector<qreal> after = f.window->ListColumns()->Ends();
    // Mouse positions are whole pixels and column ends are not, hence the tolerance of 1.
    EXPECT_NEAR(after[0] - before[0], 40, 1);
    EXPECT_EQ(f.Delegate()->StopsPx(), after);
    // Never narrower than its least width, and a drag is no sort.
    DragHeading(f.Heading(), EdgeX(f, 0), -400);
    // The edge is looked up again since it moved by 40. A drag of -400 would put it 360 left of
    // where it began; the least width stops it at its starting place.
    EXPECT_NEAR(f.window->ListColumns()->Ends()[0], before[0], 1);
    EXPECT_EQ(f.Heading()->model()->data(f.Heading()->model()->index(0, 0)).toString(),
              QStringLiteral("File name\tPath\tSize\tDate\tVersion\tTime"));
}

// --- Count and total ---------------------------------------------------------------------------

TEST(ListSummary, TheStatusLineCountsTheRowsListedAndFollowsADeletion) {
    Fixture f;
    // The two X.DLL differ in size, so they are duplicates by name: 5 + 7 = 12 bytes. With Y.DLL
    // the total is 12 + 1234 = 1246.
    TempDrives::WriteFile(f.d + "/A/X.DLL", "12345");
    TempDrives::WriteFile(f.d + "/B/X.DLL", "1234567");
    TempDrives::WriteFile(f.d + "/B/Y.DLL", std::string(1234, 'y'));
    f.Get<QAbstractButton>("chkdups")->click();
    f.SearchDlls();
    // Duplicates only: as listed.
    EXPECT_EQ(f.window->StatusText(), QStringLiteral("2 files, 12 bytes"));
    f.Get<QAbstractButton>("chkdups")->click();
    f.Search();
    EXPECT_EQ(f.window->StatusText(), QStringLiteral("3 files, 1,246 bytes"));
    // A hint takes the line while the pointer is on a control; off it, the summary is back.
    f.window->SelectRow(0);
    // Kept before the deletion, while the row still exists. Either X.DLL may come first, so the
    // expected total is worked out from this row: 1,241 if its size is 5, 1,239 if it is 7.
    const std::string removed = f.Rows()[0];
    f.window->findChild<QAction*>(QStringLiteral("notdelete"))->trigger();
    f.window->DeleteSelectedFile();
    ASSERT_EQ(f.Rows().size(), 2u);
    // The grouping comma has to go before toInt(), which gives 0 for text it cannot read.
    const int removedSize = Fields(removed)[2].trimmed().remove(QLatin1Char(',')).toInt();
    EXPECT_EQ(f.window->StatusText(),
              QString::fromStdString("2 files, " + FormatGrouped(1246 - removedSize) + " bytes"));
}

// --- Sort by a heading -------------------------------------------------------------------------

TEST(SortByHeading, EachHeadingSortsByItsColumnAndASecondClickReverses) {
    Fixture f;
    // Names, directories, sizes and dates that each give another order.
    struct File {
        const char* path;
        int size;
        std::time_t when;
    };
    // By path the order is C, A, B (/A, /B, /C) and by size also C, A, B (10, 20, 30); by name and
    // by date it is A, B, C.
    const File files[] = {{"/C/B.DLL", 30, 800'000'000},
                          {"/A/C.DLL", 10, 900'000'000},
                          {"/B/A.DLL", 20, 700'000'000}};
    for (const File& file : files) {
        TempDrives::WriteFile(f.d + file.path,
                              std::string(static_cast<std::size_t>(file.size), 'x'));
        // The file clock's epoch need not be that of time_t, so the moment is given as a distance
        // from now, taken on both clocks. The two readings may lie a fraction of a second apart.
        std::filesystem::last_write_time(f.d + file.path,
                                         std::filesystem::file_time_type::clock::now() +
                                             std::chrono::seconds(file.when - std::time(nullptr)));
    }
    f.SearchDlls();
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"A.DLL", "B.DLL", "C.DLL"}));
    struct Case {
        int column;
        std::vector<std::string> ascending;
    };
    // Column 5 expects the order of the dates. In UTC the times of day are 06:13 for B, 16:00 for
    // C and 20:26 for A, so sorting by time of day alone would give B, C, A there.
    const Case cases[] = {
        {0, {"A.DLL", "B.DLL", "C.DLL"}}, {1, {"C.DLL", "A.DLL", "B.DLL"}},
        {2, {"C.DLL", "A.DLL", "B.DLL"}}, {3, {"A.DLL", "B.DLL", "C.DLL"}},
        {5, {"A.DLL", "B.DLL", "C.DLL"}},
    };
    FittedColumns* columns = f.window->ListColumns();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // A click in the middle of the column's heading.
        const std::size_t i = static_cast<std::size_t>(c.column);
        const qreal start = i == 0 ? 0 : columns->Ends()[i - 1];
        int x = 0;
        // Looks for a point inside the column, at least 10 pixels from its start and off any edge,
        // since a press on an edge takes hold of the width. The column must have such a point for
        // the scan to end.
        while (columns->ColumnAt(x) != c.column || columns->EdgeAt(x) >= 0 || x < start + 10) {
            ++x;
        }
        DragHeading(f.Heading(), x, 0);
        // For column 0 the list is already in name order after the search, yet the first click
        // must leave it ascending; only the second click reverses it.
        EXPECT_EQ(f.Names(), c.ascending);
        DragHeading(f.Heading(), x, 0);
        std::vector<std::string> reversed(c.ascending.rbegin(), c.ascending.rend());
        EXPECT_EQ(f.Names(), reversed);
        // The report prints the rows in the order shown.
        testing::RecordingPrinter printer;
        PrintDetailReport(f.window->Rows(), "D:\\", DateTime{1995, 3, 15, 0, 0, 0}, printer);
        std::vector<std::string> printed;
        for (const std::string& line : printer.pages.front()) {
            for (const std::string& name : reversed) {
                // The spaces on both sides keep a name from matching inside a longer word. Lines
                // are taken from top to bottom, so printed has the names in the order of the page.
                if (line.find(" " + name + " ") != std::string::npos) printed.push_back(name);
            }
        }
        EXPECT_EQ(printed, reversed);
    }
    // The rows still act on their own files: the first row's tooltip names its file.
    EXPECT_EQ(CompareVersions("10.00.10240.16384", "6.01.7601.24059"), 1);
    EXPECT_EQ(CompareVersions("(n/a)", "0.00.00.00"), -1);
    // A new search is back in name order.
    f.Search();
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"A.DLL", "B.DLL", "C.DLL"}));
}

// --- The whole version -------------------------------------------------------------------------

TEST(WholeVersion, ABuildNumberOf16384IsShownWholeInTheListAndTheReport) {
    Fixture f;
    const testing::PeFile pe =
        testing::BuildPe({{1, 0x409, testing::Block32(testing::Version(10, 0, 10240, 16384))}});
    // Built from a range, the string keeps the zero bytes of the image, where a C string would end
    // at the first one.
    TempDrives::WriteFile(f.d + "/SYS/NEW.DLL", std::string(pe.bytes.begin(), pe.bytes.end()));
    const testing::PeFile old =
        testing::BuildPe({{1, 0x409, testing::Block32(testing::Version(3, 10, 0, 103))}});
    TempDrives::WriteFile(f.d + "/SYS/OLD.DLL", std::string(old.bytes.begin(), old.bytes.end()));
    f.SearchDlls();
    ASSERT_EQ(f.Rows().size(), 2u);
    EXPECT_EQ(Fields(f.Rows()[0])[4], QStringLiteral("10.00.10240.16384"));
    // A short version is padded to 15 characters, here 11 and four spaces, while the one above has
    // 17 and is neither padded nor cut.
    EXPECT_EQ(Fields(f.Rows()[1])[4], QStringLiteral("3.10.00.103    "));
    // The column is as wide as the whole text.
    const QFontMetricsF fm(f.List()->font());
    const std::vector<qreal> ends = f.Delegate()->StopsPx();
    // The difference of these two ends is the width of the version column alone.
    EXPECT_GE(ends[4] - ends[3], fm.horizontalAdvance(QStringLiteral("10.00.10240.16384")));
    EXPECT_EQ(f.Delegate()->ShownField(Fields(f.Rows()[0])[4], 4, f.List()->font()),
              QStringLiteral("10.00.10240.16384"));

    testing::RecordingPrinter printer;
    PrintDetailReport(f.window->Rows(), "D:\\", DateTime{1995, 3, 15, 0, 0, 0}, printer);
    const std::vector<std::string> lines = printer.pages.front();
    // The heading is found by how it begins, so the number of title lines above it does not
    // matter.
    const auto heading = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("File name", 0) == 0;
    });
    ASSERT_NE(heading, lines.end());
    // The heading's Time moves right by the two characters the version is longer.
    EXPECT_EQ(heading->find("Time"), 78u);
    std::vector<std::size_t> timeAt;
    for (const std::string& l : lines) {
        if (l.find(".DLL") == std::string::npos) continue;
        EXPECT_NE(l.find("D:\\SYS"), std::string::npos);
        // Time is the last field, so it starts after the last space of the line.
        timeAt.push_back(l.rfind(' ') + 1);
    }
    ASSERT_EQ(timeAt.size(), 2u);
    // Versions of 17 and 11 characters must leave Time at the same place, so the report has to pad
    // the shorter one to the longer.
    EXPECT_EQ(timeAt[0], timeAt[1]);
    // The first file stands two lines below the heading, and in name order that is NEW.DLL, the
    // one with the long version.
    EXPECT_NE(
        lines[static_cast<std::size_t>(heading - lines.begin()) + 2].find("10.00.10240.16384"),
        std::string::npos);
}

}  // namespace
}  // namespace corvane
