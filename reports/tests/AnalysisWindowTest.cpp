// The analysis window offscreen: what it shows, how it opens, closes, scales and prints.

#include <gtest/gtest.h>

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "reports/tests/OutcomeRecorder.h"
#include "reports/tests/PdfText.h"
#include "reports/ui/AnalysisWindow.h"
#include "reports/ui/PrinterService.h"
#include "widgets/ListColumns.h"

namespace corvane {
namespace {

// Deletions put off with deleteLater wait for an event loop, and processEvents alone does not
// carry them out when called outside one. Sending the DeferredDelete events by hand destroys
// closed windows at once, so a test can check that they are gone.
void ProcessDeletions() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Holds the data that the window reads through pointers and callbacks, so a test can change it
// between opening, printing and reopening. The default data is the three-record table with 5,930
// bytes in files and 2,548 in duplicates, plus six list rows.
class AnalysisWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        owner_.resize(300, 200);
        stats_.ExtStats[0] = {"DLL", 3, 600, 2, 500};
        stats_.ExtStats[1] = {"", 1, 1234, 0, 0};
        stats_.ExtStats[2] = {"TAR.GZ", 2, 4096, 1, 2048};
        stats_.ExtCount = 3;
        // Six rows match the 3 + 1 + 2 files of the records, so before any deletion the list and
        // the statistics agree.
        for (int i = 0; i < 6; ++i) lstfiles_.AddRow("row\t" + std::to_string(i), i + 1);
        // Printing goes to a PDF in the temporary directory, so the tests need no real printer and
        // can read the result back.
        printers_.Printer().setOutputFormat(QPrinter::PdfFormat);
        printers_.Printer().setOutputFileName(dir_.filePath(QStringLiteral("analysis.pdf")));
    }
    void TearDown() override {
        // A window left open would be returned by the next test's ShowAnalysis in place of a new
        // one, and it would outlive the statistics and list it was given pointers to.
        if (AnalysisWindow* open = AnalysisWindow::Current()) open->close();
        ProcessDeletions();
    }

    // The pointers and the captured this refer to the fixture, so the window must be gone before
    // the fixture is. dir1Path reads dir1_ at each call and so sees a later change; today is fixed
    // to keep the caption and title constant.
    AnalysisSources Sources() {
        AnalysisSources s;
        s.stats = &stats_;
        s.lstfiles = &lstfiles_;
        s.dir1Path = [this] { return dir1_; };
        s.today = [] { return DateTime{1995, 3, 15, 10, 0, 0}; };
        s.printers = &printers_;
        return s;
    }

    // Gives an empty list when the window has no List1, so a missing control shows as a failed
    // comparison and not as a crash.
    static QStringList Rows(const AnalysisWindow* window) {
        QStringList rows;
        auto* list = window->findChild<QListWidget*>(QStringLiteral("List1"));
        for (int i = 0; list != nullptr && i < list->count(); ++i) rows << list->item(i)->text();
        return rows;
    }

    // Declared first and so destroyed last: the directory is removed after the printer service
    // that writes into it.
    QTemporaryDir dir_;
    QWidget owner_;
    ExtensionStats stats_;
    RowListModel lstfiles_;
    std::string dir1_ = "C:\\WINDOWS";
    PrinterService printers_;
};

TEST_F(AnalysisWindowTest, ShowsCaptionRowsTotalsAndTheSearchedDirectory) {
    AnalysisWindow* window = AnalysisWindow::ShowAnalysis(&owner_, Sources());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Corvane 3.40 Analysis 03-15-1995"));
    EXPECT_EQ(
        Rows(window),
        (QStringList{QStringLiteral("DLL\t          2\t        500\t         3\t        600"),
                     QStringLiteral("   \t          0\t          0\t         1\t      1,234"),
                     QStringLiteral("TAR.GZ\t          1\t      2,048\t         2\t      4,096"),
                     QStringLiteral(" "),
                     QStringLiteral("Total files: 6  Dupe size: 2,548   Total size: 5,930"),
                     QStringLiteral(" "), QStringLiteral("C:\\WINDOWS Searched.")}));
    auto* list = window->findChild<QListWidget*>(QStringLiteral("List1"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    // Assistive tools get the full row text, the same as is drawn.
    EXPECT_EQ(list->item(0)->data(Qt::AccessibleTextRole).toString(), list->item(0)->text());
    // The columns come from the same set-up as the result list.
    auto* delegate = qobject_cast<TabStopDelegate*>(list->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // The expected stops are computed with the list's own font, so the check holds whatever font
    // the machine supplies.
    const ColumnSetup expected = ComputeColumns(AnalysisColumnChars, list->font());
    ASSERT_EQ(delegate->StopsPx().size(), 6u);
    // A stop counts quarters of the average character width: a stop of 40 with characters 8 pixels
    // wide lies at 40 * 8 / 4 = 80 pixels. Index 5 is the last of the six.
    EXPECT_DOUBLE_EQ(delegate->StopsPx()[5], expected.stops[5] * expected.averageCharWidth / 4.0);

    auto* frame = window->findChild<QGroupBox*>(QStringLiteral("Frame3D1"));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), QStringLiteral("File Space Analysis"));
    EXPECT_TRUE(frame->font().bold());
    EXPECT_DOUBLE_EQ(frame->font().pointSizeF(), 13.5);
    auto* label = window->findChild<QLabel*>(QStringLiteral("Label1"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(),
              QStringLiteral("Extension  Dupls          Size     Files         Size  "));
    // The heading must fit its label, or its last column title would be cut off.
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width());
    for (const char* name :
         {"Frame3D1", "Panel3D1", "Label1", "List1", "Command3D2", "Command3D1"}) {
        auto* control = window->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr) << name;
        EXPECT_FALSE(control->accessibleName().isEmpty()) << name;
    }
    EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("Command3D2"))->text(),
              QStringLiteral("&Print"));
    EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("Command3D1"))->text(),
              QStringLiteral("&Ok"));
}

TEST_F(AnalysisWindowTest, BeforeAnySearchOnlyTheClosingLines) {
    // The data has to change before ShowAnalysis, because the rows are built when the window
    // opens.
    stats_.ExtCount = 0;
    lstfiles_.Clear();
    AnalysisWindow* window = AnalysisWindow::ShowAnalysis(&owner_, Sources());
    EXPECT_EQ(Rows(window),
              (QStringList{QStringLiteral(" "),
                           QStringLiteral("Total files:   Dupe size: 0   Total size: 0"),
                           QStringLiteral(" "), QStringLiteral("C:\\WINDOWS Searched.")}));
}

TEST_F(AnalysisWindowTest, IsCentredOnTheScreenAtItsDesignSize) {
    AnalysisWindow* window = AnalysisWindow::ShowAnalysis(&owner_, Sources());
    EXPECT_EQ(window->size(), QSize(493, 377));
    const QRect screen = window->screen()->geometry();
    const QRect outer = window->frameGeometry();
    // Each half is rounded down by itself, as integer division does. A screen 800 high and a
    // window 377 high give 400 - 188 = 212, whereas (800 - 377) / 2 would give 211.
    EXPECT_EQ(outer.top(), screen.top() + screen.height() / 2 - outer.height() / 2);
    EXPECT_EQ(outer.left(), screen.left() + screen.width() / 2 - outer.width() / 2);
}

TEST_F(AnalysisWindowTest, OkDestroysTheWindow) {
    // QPointer turns null when the window is destroyed, so it can be tested afterwards; a plain
    // pointer would dangle.
    QPointer<AnalysisWindow> window = AnalysisWindow::ShowAnalysis(&owner_, Sources());
    window->findChild<QPushButton*>(QStringLiteral("Command3D1"))->click();
    ProcessDeletions();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(AnalysisWindow::Current(), nullptr);
}

TEST_F(AnalysisWindowTest, EscAndEnterCloseItWhereverTheFocusIs) {
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        QPointer<AnalysisWindow> window = AnalysisWindow::ShowAnalysis(&owner_, Sources());
        // Waits until the window is active, since key handling depends on the active window and
        // its focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        window->findChild<QListWidget*>()->setFocus();
        // The key goes to the native window handle, not to a chosen widget, so it takes the usual
        // path through the focused list. This shows that the list does not keep Enter or Esc for
        // itself.
        QTest::keyClick(window->windowHandle(), key);
        // The window must be gone before the next round, or ShowAnalysis would hand back the old
        // one.
        ProcessDeletions();
        EXPECT_TRUE(window.isNull());
    }
}

TEST_F(AnalysisWindowTest, OpeningItAgainWhileOpenOnlyBringsItToTheFront) {
    AnalysisWindow* first = AnalysisWindow::ShowAnalysis(&owner_, Sources());
    const QStringList shown = Rows(first);
    // A new search and deletions change what a fresh window would show; the open one keeps its.
    stats_.ExtStats[0].Files = 99;
    lstfiles_.RemoveRow(0);
    AnalysisWindow* second = AnalysisWindow::ShowAnalysis(&owner_, Sources());
    EXPECT_EQ(second, first);
    EXPECT_EQ(Rows(second), shown);
    // The window is a child of its owner, so counting the owner's children shows that no second
    // one was made.
    EXPECT_EQ(owner_.findChildren<AnalysisWindow*>().size(), 1);
}

TEST_F(AnalysisWindowTest, ReopenedAfterOkItIsFilledAfreshNotAddedUp) {
    AnalysisWindow* first = AnalysisWindow::ShowAnalysis(&owner_, Sources());
    const QStringList shown = Rows(first);
    first->findChild<QPushButton*>(QStringLiteral("Command3D1"))->click();
    ProcessDeletions();
    AnalysisWindow* second = AnalysisWindow::ShowAnalysis(&owner_, Sources());
    EXPECT_EQ(Rows(second), shown);
    // Totals carried over from the first opening would double to 11,860 here.
    EXPECT_EQ(second->Shown().AnalysisSizeTotal, 5930);
    EXPECT_EQ(second->Shown().AnalysisDupeTotal, 2548);

    // After deletions in the main window the next opening counts the rows left.
    second->close();
    ProcessDeletions();
    lstfiles_.RemoveRow(0);
    lstfiles_.RemoveRow(0);
    AnalysisWindow* third = AnalysisWindow::ShowAnalysis(&owner_, Sources());
    // Six rows less two leave 4. The totals are at index 4, after three extension rows and a
    // blank.
    EXPECT_EQ(Rows(third).at(4),
              QStringLiteral("Total files: 4  Dupe size: 2,548   Total size: 5,930"));
    // Deleting list rows does not touch the statistics, so the extension rows stay the same.
    EXPECT_EQ(Rows(third).at(0), shown.at(0));
}

TEST_F(AnalysisWindowTest, ResizingScalesTheControls) {
    AnalysisWindow* window = AnalysisWindow::ShowAnalysis(&owner_, Sources());
    auto* list = window->findChild<QListWidget*>(QStringLiteral("List1"));
    auto* ok = window->findChild<QPushButton*>(QStringLiteral("Command3D1"));
    const QRect listAtDesign = list->geometry();
    window->resize(window->width() * 2, window->height() * 2);
    QCoreApplication::processEvents();
    EXPECT_NEAR(list->width(), listAtDesign.width() * 2, 3);
    EXPECT_NEAR(list->height(), listAtDesign.height() * 2, 3);
    // 408 is the button's left edge in the window at design size, so doubling the window should
    // bring it to 816. mapTo gives the position relative to the window whatever container holds
    // the button, and the tolerance allows for rounding.
    EXPECT_NEAR(ok->mapTo(window, QPoint(0, 0)).x(), 2 * 408, 4);
}

TEST_F(AnalysisWindowTest, PrintButtonPrintsTheAnalysisWithTheTotalsAsTheyAreNow) {
    AnalysisWindow* window = AnalysisWindow::ShowAnalysis(&owner_, Sources());
    // Both changes come after the window was filled and before printing, so the document shows
    // which parts are stored and which are read when the button is pressed.
    lstfiles_.RemoveRow(0);
    dir1_ = "D:\\ELSEWHERE";
    // The recorder has to exist before the click, or it would miss the signal.
    testing::OutcomeRecorder outcomes(printers_);
    window->findChild<QPushButton*>(QStringLiteral("Command3D2"))->click();
    const QString file = dir_.filePath(QStringLiteral("analysis.pdf"));
    ASSERT_EQ(printers_.LastOutputFile(), file);
    // The main window learns where the document went from the printer's signal.
    ASSERT_EQ(outcomes.printed.size(), 1u);
    EXPECT_EQ(outcomes.printed[0].outputFile, file);
    EXPECT_EQ(testing::PdfPageCount(file), 1);
    const QString text = testing::PdfText(file);
    // The title takes the directory as it is now, while the stored line further down still names
    // C:\WINDOWS.
    EXPECT_TRUE(text.contains(QStringLiteral("Corvane Analysis for D:\\ELSEWHERE 03-15-1995")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(
        testing::Squeezed(QStringLiteral("Extension      Dups      Size     Files      Size"))));
    EXPECT_TRUE(text.contains(QStringLiteral("C:\\WINDOWS Searched.")));
    EXPECT_TRUE(text.contains(
        testing::Squeezed(QStringLiteral("Total files: 6  Dupe size: 2,548   Total size: 5,930"))));
    EXPECT_TRUE(text.contains(
        testing::Squeezed(QStringLiteral("Total files: 5  Dupe size: 2,548   Total size: 5,930"))));
    // The order tells the two totals apart: the stored one with 6 files comes before the searched
    // line, the one built at printing with 5 files after it.
    EXPECT_LT(text.indexOf(QStringLiteral("Total files: 6")),
              text.indexOf(QStringLiteral("Searched.")));
    EXPECT_LT(text.indexOf(QStringLiteral("Searched.")),
              text.indexOf(QStringLiteral("Total files: 5")));
}

}  // namespace
}  // namespace corvane
