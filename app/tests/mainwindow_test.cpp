// The main window offscreen: its layout at the design size, menus, tab order, resizing, and the
// behaviour of its options, status line, buttons and start-up/shut-down, on a temporary drive.

#include "app/ui/MainWindow.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPrinter>
#include <QProcess>
#include <QSizeGrip>
#include <QStatusBar>
#include <filesystem>

#include "app/core/Settings.h"
#include "app/tests/MainWindowTesting.h"
#include "app/ui/WaitWindow.h"
#include "platform/HostPlatform.h"
#include "platform/testing/ScriptedPrompt.h"
#include "reports/ui/PrinterService.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDrive.h"
#include "widgets/ResizeScaler.h"

namespace corvane {
namespace {

using testing::ScriptedPrompt;
using testing::TempDrives;

using Fixture = testing::MainWindowFixture;
using TestPlatform = testing::WindowTestPlatform;

// One row of the expected layout. Qt geometry is relative to the parent widget, so left and top of
// a row with inFrame set count from the corner of Frame3D1, and the other rows count from the
// client area. Moving a control into or out of the frame therefore needs new numbers here as well
// as a new inFrame.
struct Geometry {
    const char* name;
    int left, top, width, height;
    bool inFrame;
    bool visible;
};

// Places and sizes in twips at the design size of the client area (9360 x 5055).
const Geometry kLayout[] = {
    {"Frame3D1", 0, 300, 10155, 5295, false, true},
    {"info", 0, 0, 5595, 375, false, true},
    {"Label1", 5520, 0, 4635, 375, false, true},
    {"txtheading", 180, 300, 9015, 225, true, true},
    {"lstfiles", 180, 780, 9075, 2175, true, true},
    {"chkdll", 360, 3300, 1695, 375, true, true},
    {"chkdups", 360, 3600, 1935, 375, true, true},
    {"chkother", 360, 3900, 1875, 315, true, true},
    {"txtother", 300, 4260, 1815, 375, true, false},
    {"Dir1", 2400, 3060, 1935, 1155, true, true},
    {"Drive1", 2400, 4320, 1935, 315, true, true},
    {"chkrecurse", 4440, 3180, 1575, 315, true, true},
    {"cmdstart", 4440, 3960, 1335, 615, true, true},
    {"Image1", 6240, 3120, 480, 480, true, true},
    {"Image2", 6960, 3120, 480, 480, true, true},
    {"imgtrash", 7920, 3060, 480, 480, true, true},
    {"imgcopy", 8640, 3060, 480, 480, true, true},
    {"Command3D2", 6240, 3960, 1335, 375, true, false},
    {"Command3D1", 6240, 4320, 1335, 375, true, false},
    {"Command3D3", 7800, 3960, 1455, 375, true, true},
    {"command1", 7800, 4320, 1455, 375, true, true},
    {"lstfastfiles", 8580, 4860, 1515, 225, true, false},
};

// Walks kLayout and compares place, parent and visibility for each row, then checks the start
// values that a geometry row cannot hold. A missing control ends the test at the ASSERT, before
// its pointer is used; the other mismatches are collected, each labelled with the control's name.
TEST(MainWindowLayout, EveryControlAtItsDesignPlaceWithItsStartState) {
    Fixture f;
    QWidget* frame = f.Get("Frame3D1");
    for (const Geometry& g : kLayout) {
        QWidget* w = f.Get(g.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), TwipsRect(g.left, g.top, g.width, g.height)) << g.name;
        EXPECT_EQ(w->parentWidget() == frame, g.inFrame) << g.name;
        EXPECT_EQ(w->isVisible(), g.visible) << g.name;
    }
    EXPECT_EQ(f.window->centralWidget()->size(), QSize(Twips(9360), Twips(5055)));
    EXPECT_FALSE(f.Get("imgYesDrop")->isVisible());
    EXPECT_FALSE(f.Get("imgNoDrop")->isVisible());
    EXPECT_TRUE(f.Get<QAbstractButton>("chkrecurse")->isChecked());
    EXPECT_FALSE(f.Get<QAbstractButton>("chkdll")->isChecked());
    EXPECT_FALSE(f.Get<QAbstractButton>("chkdups")->isChecked());
    EXPECT_FALSE(f.Get<QAbstractButton>("chkother")->isChecked());
    EXPECT_EQ(f.Get<QLineEdit>("txtother")->text(), QStringLiteral("*.*"));
    EXPECT_EQ(f.window->StatusText(), QString());
    EXPECT_EQ(f.window->windowTitle(), QStringLiteral("Corvane 3.40"));
    EXPECT_EQ(f.window->focusWidget(), f.Get("lstfiles"));
}

// Measures each caption in the control's own font, so the result depends on the fonts present
// where the test runs. A longer caption or a narrower control in the layout fails here even when
// the geometry test has been updated to match.
TEST(MainWindowLayout, CaptionsFitTheirControlsAtTheDesignSize) {
    Fixture f;
    for (const char* name : {"chkdll", "chkdups", "chkother", "chkrecurse", "cmdstart",
                             "Command3D1", "Command3D2", "Command3D3", "command1"}) {
        auto* b = f.Get<QAbstractButton>(name);
        QString text = b->text();
        // The ampersand marks the mnemonic letter and takes no width when drawn, so counting it
        // would make the caption look wider than it is.
        text.remove(QLatin1Char('&'));
        // A check box needs room for its indicator, a button for its bevel.
        const int extra = qobject_cast<QCheckBox*>(b) != nullptr ? 20 : 8;
        EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(text) + extra, b->width()) << name;
    }
}

TEST(MainWindowLayout, NothingOfTheWindowRunsAlongItsBottomEdge) {
    // The resizing component draws nothing: no status bar, no size grip; the frame of controls
    // fills the client area down to the window's bottom edge, where it is cut.
    Fixture f;
    EXPECT_TRUE(f.window->findChildren<QStatusBar*>().isEmpty());
    EXPECT_TRUE(f.window->findChildren<QSizeGrip*>().isEmpty());
    QWidget* client = f.window->centralWidget();
    // Mapping the point just below the client area into window coordinates must give the window's
    // full height. Anything laid out underneath, even one pixel high, would make the two differ.
    EXPECT_EQ(client->mapTo(f.window.get(), QPoint(0, client->height())).y(), f.window->height());
    // The frame ends at 300 + 5295 = 5595 twips while the client area is 5055 high, so its lower
    // edge has to lie outside. Both values here are in client coordinates.
    EXPECT_GT(f.Get("Frame3D1")->geometry().bottom(), client->height());
}

// Compares the menu bar with a nested list in which an empty string stands for a separator.
// Captions include their ampersands, so a changed mnemonic fails as surely as a changed word.
TEST(MainWindowLayout, MenuTreeCaptionsInOrder) {
    Fixture f;
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"&File",
         {"&Go to Folder\u2026", "", "Ar&chive", "De&lete", "P&rint Setup", "&Print",
          "E&xport List\u2026", "", "&Exit"}},
        {"&Options",
         {"&Don't confirm on delete", "A&nalysis", "Ini&tialize the deletion log",
          "I&nitialize the archive log", "&Task bar", "C&alculator", "Calen&dar"}},
        {"&Help", {"&Index"}},
    };
    const QList<QAction*> menus = f.window->menuBar()->actions();
    // The loop below indexes three menus, so a wrong count has to stop the test here instead of
    // reading past the list. The item count inside the loop is asserted for the same reason.
    ASSERT_EQ(menus.size(), 3);
    for (int m = 0; m < 3; ++m) {
        EXPECT_EQ(menus[m]->text().toStdString(), expected[static_cast<std::size_t>(m)].first);
        const QList<QAction*> items = menus[m]->menu()->actions();
        const auto& want = expected[static_cast<std::size_t>(m)].second;
        ASSERT_EQ(items.size(), static_cast<qsizetype>(want.size()));
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(items[static_cast<qsizetype>(i)]->text().toStdString(), want[i]);
            // A separator has an empty text, but so would an action that lost its caption; this
            // comparison tells the two apart.
            EXPECT_EQ(items[static_cast<qsizetype>(i)]->isSeparator(), want[i].empty());
            // Only Go to Folder has a key of its own, the one file managers use for a path.
            EXPECT_EQ(items[static_cast<qsizetype>(i)]->shortcut(),
                      m == 0 && i == 0 ? QKeySequence(Qt::CTRL | Qt::Key_L) : QKeySequence());
        }
    }
    // Found by object name, not by caption. The later tests that switch confirmation off look the
    // action up the same way, so renaming the object breaks them too.
    auto* notdelete = f.window->findChild<QAction*>(QStringLiteral("notdelete"));
    ASSERT_NE(notdelete, nullptr);
    EXPECT_TRUE(notdelete->isCheckable());
    EXPECT_FALSE(notdelete->isChecked());
}

// Follows Qt's focus chain from lstfiles and notes the controls that the Tab key could stop at.
// The chain is a ring that also holds hidden widgets and Qt's internal children, whose names start
// with qt_, so those are filtered out and the walk ends when it meets the first name again.
TEST(MainWindowLayout, TabOrderSkipsHiddenAndDisabledControls) {
    Fixture f;
    std::vector<std::string> seen;
    QWidget* w = f.Get("lstfiles");
    // Both limits keep the walk finite if lstfiles never comes round again. Ten names are expected
    // and up to twelve are kept, so an extra stop shows up as a mismatch instead of being cut off.
    for (int i = 0; i < 40 && seen.size() < 12; ++i) {
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"))) {
            if (!seen.empty() && seen.front() == w->objectName().toStdString()) break;
            seen.push_back(w->objectName().toStdString());
        }
        w = w->nextInFocusChain();
    }
    // Never the column heading: it only labels the list.
    const std::vector<std::string> want = {"lstfiles",   "chkdll",    "chkother", "chkdups",
                                           "chkrecurse", "Drive1",    "Dir1",     "cmdstart",
                                           "command1",   "Command3D3"};
    EXPECT_EQ(seen, want);
}

TEST(MainWindowLayout, ResizingToTwiceTheSizeDoublesPlacesAndSizes) {
    Fixture f;
    QWidget* client = f.window->centralWidget();
    const QSize design = client->size();
    QWidget* start = f.Get("cmdstart");
    const QRect before = start->geometry();
    // The part of the window outside the client area keeps its size, so adding the design size to
    // the window adds exactly that much to the client area. The assertion after the resize
    // confirms the doubling before any control is measured.
    f.window->resize(f.window->size() + design);
    QApplication::processEvents();
    ASSERT_EQ(client->size(), design * 2);
    // Converting a scaled place to whole pixels may round either way, hence the tolerance of one
    // pixel. The return to the design size below allows none: rounding must not build up from one
    // resize to the next.
    EXPECT_NEAR(start->x(), before.x() * 2, 1);
    EXPECT_NEAR(start->y(), before.y() * 2, 1);
    EXPECT_NEAR(start->width(), before.width() * 2, 1);
    EXPECT_NEAR(start->height(), before.height() * 2, 1);
    f.window->resize(f.window->size() - design);
    QApplication::processEvents();
    EXPECT_EQ(start->geometry(), before);
}

// The click returns with the message already recorded, because the scripted prompt answers in
// place of a modal box. The start button must be usable again afterwards, although no search took
// place.
TEST(MainWindowBehaviour, SearchWithNothingCheckedSaysNothingToDo) {
    Fixture f;
    EXPECT_FALSE(f.Get("Command3D1")->isVisible());
    f.Get<QAbstractButton>("cmdstart")->click();
    ASSERT_EQ(f.prompt.messages.size(), 1u);
    EXPECT_EQ(f.prompt.messages[0].text, "Nothing to do !");
    EXPECT_EQ(f.prompt.messages[0].caption, "Corvane 3.40");
    EXPECT_TRUE(f.Get("cmdstart")->isEnabled());
    // The analysis and print buttons appear with the first search and stay.
    EXPECT_TRUE(f.Get("Command3D1")->isVisible());
    EXPECT_TRUE(f.Get("Command3D2")->isVisible());
}

// Checking chkother unchecks and disables chkdll and shows the template field; unchecking it
// enables chkdll again and empties the field. The default *.* thus survives the first check but
// not the first uncheck, which is why the second check starts with an empty template.
TEST(MainWindowBehaviour, TemplateModeConstrainsTheDllSet) {
    Fixture f;
    auto* dll = f.Get<QAbstractButton>("chkdll");
    auto* other = f.Get<QAbstractButton>("chkother");
    auto* text = f.Get<QLineEdit>("txtother");
    dll->click();
    ASSERT_TRUE(dll->isChecked());
    other->click();
    EXPECT_TRUE(text->isVisible());
    EXPECT_FALSE(dll->isChecked());
    EXPECT_FALSE(dll->isEnabled());
    EXPECT_EQ(text->text(), QStringLiteral("*.*"));
    other->click();
    EXPECT_FALSE(text->isVisible());
    EXPECT_TRUE(dll->isEnabled());
    EXPECT_TRUE(text->text().isEmpty());
    // Checked again, it starts from the empty template; leaving it empty unchecks the mode.
    other->click();
    EXPECT_TRUE(text->text().isEmpty());
    // Called directly, so the outcome does not depend on which widget has the focus offscreen. The
    // empty field leaves template mode silently: the message list is still empty at the end.
    f.window->TemplateFocusLost();
    EXPECT_FALSE(other->isChecked());
    EXPECT_FALSE(text->isEnabled());
    EXPECT_TRUE(f.prompt.messages.empty());
}

TEST(MainWindowBehaviour, TemplateIsCheckedOnlyWhenTheFocusMovesToAnotherControl) {
    Fixture f;
    auto* other = f.Get<QAbstractButton>("chkother");
    auto* text = f.Get<QLineEdit>("txtother");
    other->click();
    // Sends a made-up focus-out event straight to the field. The real focus does not move, so the
    // same field can be left many times in a row, each time with a chosen reason.
    const auto leave = [&](Qt::FocusReason reason) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(text, &out);
    };
    // A menu opening, or another window becoming active, leaves the template as it is.
    text->clear();
    for (Qt::FocusReason reason :
         {Qt::PopupFocusReason, Qt::MenuBarFocusReason, Qt::ActiveWindowFocusReason}) {
        leave(reason);
        EXPECT_TRUE(other->isChecked()) << reason;
        EXPECT_TRUE(text->isVisible()) << reason;
    }
    // The colon makes this template invalid, so the silence after the next two events shows that
    // the check was not run at all, not that it ran and passed.
    text->setText(QStringLiteral("A:B"));
    leave(Qt::ActiveWindowFocusReason);
    leave(Qt::PopupFocusReason);
    EXPECT_TRUE(f.prompt.messages.empty());
    // Moving to another control of the window checks it.
    leave(Qt::TabFocusReason);
    EXPECT_EQ(f.prompt.Texts(), std::vector<std::string>{"Invalid wildcard"});
    f.prompt.messages.clear();
    text->clear();
    // An empty template is not an error: leaving the field unchecks the mode without a message.
    // The list was cleared just before, so an earlier message cannot be mistaken for a new one.
    leave(Qt::MouseFocusReason);
    EXPECT_FALSE(other->isChecked());
    EXPECT_TRUE(f.prompt.messages.empty());
}

// toggle() emits toggled but not clicked, whereas click() emits both. The window must therefore
// react to the toggled signal; a handler tied to clicked would pass the click tests and fail here.
TEST(MainWindowBehaviour, TemplateModeFollowsEveryToggleNotOnlyAClick) {
    Fixture f;
    auto* dll = f.Get<QAbstractButton>("chkdll");
    auto* other = f.Get<QAbstractButton>("chkother");
    auto* text = f.Get<QLineEdit>("txtother");
    dll->click();
    // As a screen reader's Toggle action or the space key does it: toggled, never clicked.
    other->toggle();
    EXPECT_TRUE(text->isVisible());
    EXPECT_TRUE(text->isEnabled());
    EXPECT_FALSE(dll->isChecked());
    EXPECT_FALSE(dll->isEnabled());
    other->toggle();
    EXPECT_FALSE(text->isVisible());
    EXPECT_TRUE(dll->isEnabled());
    EXPECT_TRUE(text->text().isEmpty());
}

// What a screen reader reads for a widget: its accessible name.
QString AccessibleName(QWidget* w) {
    // Qt caches and owns the interface, so it is not deleted here. The marker text for a missing
    // interface keeps that case apart from a widget whose accessible name is simply empty.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface != nullptr ? iface->text(QAccessible::Name) : QStringLiteral("<none>");
}

TEST(MainWindowBehaviour, TheStatusLineIsReadAsTheHintItShows) {
    Fixture f;
    QWidget* start = f.Get("cmdstart");
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), start->mapToGlobal(QPointF(3, 3)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(start, &move);
    // Asserted first: if the move did not set the hint, comparing the accessible name with it
    // would say nothing about how the line is read aloud.
    ASSERT_EQ(f.window->StatusText(), QStringLiteral("Begin the next search"));
    EXPECT_EQ(AccessibleName(f.Get("info")), QStringLiteral("Begin the next search"));
}

TEST(MainWindowBehaviour, TemplateWithAPathPartIsAnInvalidWildcard) {
    Fixture f;
    f.Get<QAbstractButton>("chkother")->click();
    auto* text = f.Get<QLineEdit>("txtother");
    // Each pattern carries a different forbidden character: a colon, a backslash and a forward
    // slash. The messages are cleared on each round, so the comparison demands exactly one message
    // per pattern.
    for (const char* bad : {"C:*.DLL", "..\\*.*", "SUB/*.DLL"}) {
        f.prompt.messages.clear();
        text->setText(QString::fromLatin1(bad));
        f.window->TemplateFocusLost();
        ASSERT_EQ(f.prompt.Texts(), std::vector<std::string>{"Invalid wildcard"}) << bad;
    }
    f.prompt.messages.clear();
    text->setText(QStringLiteral("*.TXT"));
    f.window->TemplateFocusLost();
    EXPECT_TRUE(f.prompt.messages.empty());
}

// Moves the pointer over each control and then over the bare frame. The frame step empties the
// line between cases, so a control that sets no hint cannot pass on text left by the one before
// it.
TEST(MainWindowBehaviour, StatusLineFollowsThePointerAndTheFrameClearsIt) {
    Fixture f;
    const std::pair<const char*, const char*> cases[] = {
        {"lstfiles", "Drag and drop to delete or archive."},
        {"chkdll", "Search only for DLL extensions"},
        {"chkdups", "find only duplicate files."},
        {"chkother", "Define a search template"},
        {"chkrecurse", "Search Subdirs."},
        {"Dir1", "Select the directory to search"},
        {"cmdstart", "Begin the next search"},
        {"Command3D3", "This is bonus program, try it."},
        {"command1", "Quit Corvane"},
        {"imgtrash", "Drag file here to delete."},
        {"imgcopy", "Drag file here to archive."},
    };
    for (const auto& [name, text] : cases) {
        QWidget* w = f.Get(name);
        // In a scroll area the mouse events arrive at the viewport, not at the outer widget, so
        // the move has to be sent there, as for lstfiles.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) w = area->viewport();
        QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
        EXPECT_EQ(f.window->StatusText(), QString::fromLatin1(text)) << name;
        QWidget* frame = f.Get("Frame3D1");
        QMouseEvent back(QEvent::MouseMove, QPointF(2, 2), frame->mapToGlobal(QPointF(2, 2)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(frame, &back);
        EXPECT_EQ(f.window->StatusText(), QString()) << name;
    }
}

TEST(MainWindowBehaviour, DriveThatIsNotReadyGivesDiskErrorAndGoesBack) {
    Fixture f;
    // Drive E: is mapped to a host directory that was never created, which is what makes it fail
    // when chosen. The drive list is refreshed next so that it takes up the new letter before the
    // change.
    f.drives.AddDriveAt('E', f.drives.Root() + "/missing");
    auto* drive = f.Get<DosDriveList>("Drive1");
    drive->Refresh();
    const std::string before = f.window->ChosenDirectory();
    f.window->DriveChanged("E:");
    EXPECT_EQ(f.prompt.Texts(), std::vector<std::string>{"Disk error"});
    EXPECT_EQ(f.window->ChosenDirectory(), before);
    EXPECT_EQ(drive->Drive(), before.substr(0, 2));
}

TEST(MainWindowBehaviour, CompanionProgramStartedOrReportedMissing) {
    Fixture f;
    f.Get<QAbstractButton>("Command3D3")->click();
    ASSERT_EQ(f.platform.started.size(), 1u);
    // rfind with start position 0 can match at the very beginning and nowhere else, so this is a
    // prefix test. The space is part of the prefix: the program name must be followed by
    // arguments, whose content is left open.
    EXPECT_EQ(f.platform.started[0].rfind("wynbar.exe ", 0), 0u);
    EXPECT_TRUE(f.prompt.messages.empty());
    // From here on the platform refuses to start programs. The second attempt calls the window's
    // method instead of the button and must lead to the message about the missing program.
    f.platform.failStart = true;
    f.window->StartTaskBarProgram();
    EXPECT_EQ(f.prompt.Texts(),
              std::vector<std::string>{"Can't find wynbar.EXE, optional program you may download "
                                       "from your BBS or Greyfen BBS!"});
}

// Runs two windows one after the other on the same temporary drives. Each has its own platform and
// prompt and is destroyed at the end of its block, so the checked state can reach the second
// window through the settings file but not through memory.
TEST(MainWindowBehaviour, DontConfirmSurvivesARestartAndLogsExistAfterClose) {
    const std::string settings = "/CORVANE/corvan.fil";
    TempDrives drives;
    {
        TestPlatform platform(drives.Options());
        ScriptedPrompt prompt;
        MainWindow w(platform, prompt);
        w.Load();
        // Both logs must already exist after Load, before anything has been archived or deleted.
        EXPECT_TRUE(std::filesystem::exists(drives.ProgramHostDir() + "/archive.lst"));
        EXPECT_TRUE(std::filesystem::exists(drives.ProgramHostDir() + "/deleted.lst"));
        w.findChild<QAction*>(QStringLiteral("notdelete"))->trigger();
        w.close();
    }
    const std::string text = TempDrives::ReadFile(drives.DriveC() + settings);
    std::string expected = ".main\r\n";
    // The file is the line .main followed by twenty value lines, blank except index 16. That means
    // sixteen blank lines, then 1, then three more blank lines, all ending in CR LF. The whole
    // text is compared, so adding, removing or moving a value changes the expected string.
    for (int i = 0; i < 20; ++i) expected += i == 16 ? "1\r\n" : "\r\n";
    EXPECT_EQ(text, expected);
    {
        TestPlatform platform(drives.Options());
        ScriptedPrompt prompt;
        MainWindow w(platform, prompt);
        w.Load();
        EXPECT_TRUE(w.findChild<QAction*>(QStringLiteral("notdelete"))->isChecked());
        w.close();
    }
}

// The heading and the list are separate views, so their columns line up only while both delegates
// use the same stops. The test compares those first and then recomputes the stops from the column
// widths.
TEST(MainWindowBehaviour, HeadingAndRowsShareTheirTabStops) {
    Fixture f;
    auto* list = f.Get<QAbstractItemView>("lstfiles");
    auto* heading = f.Get<QAbstractItemView>("txtheading");
    // The cast gives null if the view uses another kind of delegate, so both pointers are asserted
    // before use.
    auto* a = qobject_cast<TabStopDelegate*>(list->itemDelegate());
    auto* b = qobject_cast<TabStopDelegate*>(heading->itemDelegate());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->StopsPx(), b->StopsPx());
    ASSERT_EQ(a->StopsPx().size(), 6u);
    // Column i is (width of ColumnChars(i)+1 X's) \ avg characters wide, in order.
    const ColumnSetup s = ComputeColumns(f.window->Columns(), list->font());
    QFontMetrics fm(list->font());
    int stop = 0;
    for (int i = 1; i <= 6; ++i) {
        // Stops add up, in units of a quarter of the average character width. If X is 8 pixels
        // wide and the average is 7, column 1 with 13 characters gives 14 * 8 = 112, 112 / 7 = 16
        // and a stop at 64; column 2 with 30 gives 248 / 7 = 35 and a stop at 64 + 140 = 204. The
        // division drops its remainder before the multiplication by 4, so changing that order
        // shifts the stops.
        stop += 4 * (fm.horizontalAdvance(QString(
                         f.window->Columns()[static_cast<std::size_t>(i)] + 1, QLatin1Char('X'))) /
                     s.averageCharWidth);
        EXPECT_EQ(s.stops[static_cast<std::size_t>(i - 1)], stop);
    }
    EXPECT_EQ(heading->model()->data(heading->model()->index(0, 0)).toString(),
              QStringLiteral("File name\tPath\tSize\tDate\tVersion\tTime"));
    // Element 0 is not used by the loop above, which starts at 1; elements 1 to 6 belong to the
    // six headings in their order.
    EXPECT_EQ(f.window->Columns(), (ColumnChars{0, 13, 30, 8, 8, 12, 8}));
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// A drive D: with two directories sharing a DLL name, plus other files.
struct SearchFixture : Fixture {
    // The base constructor has already built the window when these files are written, so they are
    // found by a search, not at start-up. X.DLL and x.dll differ in case and in size, 5 against 7
    // bytes, yet count as duplicates. Y.DLL has no twin, and README.TXT must stay out of a DLL
    // search.
    SearchFixture() {
        TempDrives::WriteFile(d + "/A/X.DLL", "12345");
        TempDrives::WriteFile(d + "/B/x.dll", "1234567");
        TempDrives::WriteFile(d + "/B/Y.DLL", "1");
        TempDrives::WriteFile(d + "/B/README.TXT", "text");
    }
    // Copies the row texts, so a result taken before a second search or a deletion stays
    // unchanged.
    std::vector<std::string> Rows() {
        std::vector<std::string> r;
        for (int i = 0; i < window->Rows().RowCount(); ++i) r.push_back(window->Rows().RowText(i));
        return r;
    }
    // Clicks the real start button. The search has finished when the click returns, so callers
    // read the rows straight afterwards; events handled meanwhile reach a test through
    // platform.onEvents.
    void Search() { Get<QAbstractButton>("cmdstart")->click(); }
};

// Records each text the wait window shows and compares the full sequence, so order matters as well
// as wording. The step about unique files belongs to the duplicates filter, and the final empty
// string is the status being cleared.
TEST(MainWindowSearch, StepsThroughTheWaitWindowAndFillsTheListSorted) {
    SearchFixture f;
    ASSERT_EQ(f.window->ChosenDirectory(), "D:\\");
    std::vector<std::string> steps;
    QObject::connect(f.window->Wait(), &WaitWindow::StatusShown, f.window.get(),
                     [&](const QString& t) { steps.push_back(t.toStdString()); });
    f.Get<QAbstractButton>("chkdll")->click();
    f.Get<QAbstractButton>("chkdups")->click();
    f.Search();
    EXPECT_TRUE(f.prompt.messages.empty());
    EXPECT_EQ(steps,
              (std::vector<std::string>{"Searching", "Sorting & Processing ", "Sorting list",
                                        "Removing unique files", "Getting complete info", ""}));
    // After the search the wait window is hidden but still loaded, and the override cursor is
    // gone. A cursor left on Qt's override stack would stay for the whole application.
    EXPECT_TRUE(f.window->WaitWindowLoaded());
    EXPECT_FALSE(f.window->Wait()->isVisible());
    EXPECT_TRUE(f.Get("cmdstart")->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    const auto rows = f.Rows();
    ASSERT_EQ(rows.size(), 2u);
    // Names are upper-cased and right-aligned in 12 characters: seven spaces, the five of X.DLL,
    // then the tab as the thirteenth. The two rows start alike and differ further on.
    EXPECT_EQ(rows[0].substr(0, 13), "       X.DLL\t");
    EXPECT_EQ(rows[1].substr(0, 13), "       X.DLL\t");
    EXPECT_NE(rows[0], rows[1]);
    EXPECT_EQ(f.window->Stats().ExtCount, 1);
    // Two files with the same name count as one duplicate, not two.
    EXPECT_EQ(f.window->Stats().ExtStats[0].Dups, 1);

    // Without the filter every DLL is listed, and the rows of the first search are gone.
    f.Get<QAbstractButton>("chkdups")->click();
    f.Search();
    EXPECT_EQ(f.Rows().size(), 3u);
}

TEST(MainWindowSearch, SearchDirsUncheckedWhileSearchingStopsTheDescent) {
    SearchFixture f;
    // Z.DLL lies one level below A, so it can be reached only by going down again after the first
    // subdirectories.
    TempDrives::WriteFile(f.d + "/A/C/Z.DLL", "1");
    f.Get<QAbstractButton>("chkdll")->click();
    int runs = 0;
    // The root is searched and its subdirectories listed; then the user unchecks the box.
    f.platform.onEvents = [&] {
        // The second call comes when A and B are already listed. Both are still searched, giving
        // two X.DLL and one Y.DLL, but C below A is no longer entered, so Z.DLL is absent.
        if (++runs == 2) f.Get<QAbstractButton>("chkrecurse")->click();
    };
    f.Search();
    // The callback refers to a local variable that is destroyed before the fixture, so it is
    // detached once the search is over.
    f.platform.onEvents = nullptr;
    std::vector<std::string> names;
    for (const std::string& row : f.Rows()) names.push_back(row.substr(0, 12));
    EXPECT_EQ(names, (std::vector<std::string>{"       X.DLL", "       X.DLL", "       Y.DLL"}));
    EXPECT_FALSE(f.Get<QAbstractButton>("chkrecurse")->isChecked());
}

TEST(MainWindowSearch, ARightClickOnTheListDuringASearchKeepsTheHourglass) {
    SearchFixture f;
    f.Get<QAbstractButton>("chkdll")->click();
    auto* list = f.Get<QAbstractItemView>("lstfiles");
    QWidget* viewport = list->viewport();
    std::vector<int> shapes;  // the pointer after each click, while the search runs
    // Sends a full right click into the list from inside the running search. A right press
    // normally starts a drag with its own effect on the pointer, so the cursor is noted after each
    // click; -1 stands for no override cursor.
    f.platform.onEvents = [&] {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(
                type, QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)), Qt::RightButton,
                type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &e);
        }
        const QCursor* c = QGuiApplication::overrideCursor();
        shapes.push_back(c != nullptr ? c->shape() : -1);
    };
    f.Search();
    f.platform.onEvents = nullptr;
    // Without at least one recorded click the loop below would pass without checking anything.
    ASSERT_FALSE(shapes.empty());
    for (int shape : shapes) EXPECT_EQ(shape, Qt::WaitCursor);
    EXPECT_FALSE(f.window->Dragging());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(MainWindowSearch, TheWaitWindowsStepIsReadAsTheStepItShows) {
    SearchFixture f;
    f.Get<QAbstractButton>("chkdll")->click();
    std::vector<std::pair<QString, QString>> seen;  // the step shown, and what is read
    QObject::connect(
        f.window->Wait(), &WaitWindow::StatusShown, f.window.get(), [&](const QString& t) {
            // The name is read inside the signal handler, so the label's accessible name must
            // already be updated when StatusShown is emitted. Updating it afterwards would pair
            // each step with the name of the one before.
            seen.emplace_back(
                t,
                AccessibleName(f.window->Wait()->findChild<QWidget*>(QStringLiteral("lblStatus"))));
        });
    f.Search();
    ASSERT_FALSE(seen.empty());
    for (const auto& [shown, read] : seen) EXPECT_EQ(read, shown);
}

TEST(MainWindowSearch, RightButtonDragsARowOntoTheTrashAndLeftButtonOnlySelects) {
    SearchFixture f;
    f.Get<QAbstractButton>("chkdll")->click();
    f.Search();
    ASSERT_EQ(f.Rows().size(), 3u);
    auto* list = f.Get<QAbstractItemView>("lstfiles");
    QWidget* viewport = list->viewport();
    QWidget* trash = f.Get("imgtrash");
    // Row 2 is the last of the three rows. visualRect gives viewport coordinates, while the other
    // two points are global, so this one is mapped where it is used.
    const QPoint rowAt = list->visualRect(f.window->Rows().index(2)).center();
    const QPoint trashAt = trash->mapToGlobal(trash->rect().center());
    const QPoint elsewhere = f.Get("cmdstart")->mapToGlobal(QPoint(5, 5));
    // Sends each event to the viewport, even when the point lies over another control, because Qt
    // keeps delivering the mouse to the widget where the button went down. The window has to find
    // the drop target from the position, not from the receiver. The held buttons are those after
    // the event, so a release passes none.
    auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButton button,
                    Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(viewport->mapFromGlobal(global)), QPointF(global), button, held,
                      Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    };

    // The left button selects and never drags.
    send(QEvent::MouseButtonPress, viewport->mapToGlobal(rowAt), Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(f.window->Dragging());
    send(QEvent::MouseButtonRelease, trashAt, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(f.Rows().size(), 3u);
    EXPECT_TRUE(f.prompt.messages.empty());

    // The right button drags; over the trash the icon says a drop is accepted.
    send(QEvent::MouseButtonPress, viewport->mapToGlobal(rowAt), Qt::RightButton, Qt::RightButton);
    ASSERT_TRUE(f.window->Dragging());
    EXPECT_FALSE(f.window->DragIconIsYes());
    send(QEvent::MouseMove, trashAt, Qt::NoButton, Qt::RightButton);
    EXPECT_TRUE(f.window->DragIconIsYes());
    send(QEvent::MouseMove, elsewhere, Qt::NoButton, Qt::RightButton);
    EXPECT_FALSE(f.window->DragIconIsYes());
    send(QEvent::MouseMove, trashAt, Qt::NoButton, Qt::RightButton);
    // Path and row text are taken before the drop, because the row is gone once the deletion
    // succeeds and both are needed for the checks afterwards.
    const std::string path = f.window->Table().FullPathOf(f.window->Rows().RowValue(2));
    const std::string line = f.window->Rows().RowText(2);
    f.prompt.messageAnswers = {MessageAnswer::Yes};
    send(QEvent::MouseButtonRelease, trashAt, Qt::RightButton, Qt::NoButton);
    EXPECT_FALSE(f.window->Dragging());
    ASSERT_EQ(f.prompt.messages.size(), 1u);
    EXPECT_EQ(f.prompt.messages[0].text, "OK to delete " + path + "?");
    EXPECT_EQ(f.Rows().size(), 2u);
    // The log holds the row exactly as the list showed it, plus CR LF, and nothing else, since
    // this is the first deletion on the drive.
    EXPECT_EQ(TempDrives::ReadFile(f.drives.ProgramHostDir() + "/deleted.lst"), line + "\r\n");

    // A drop away from the pictures does nothing.
    f.prompt.messages.clear();
    // Subtracting y - 2 from y leaves 2, so the press lands two pixels below the top of the
    // viewport at the same x, on the first row. With a centre of (200, 40) that gives (200, 2).
    send(QEvent::MouseButtonPress, viewport->mapToGlobal(rowAt - QPoint(0, rowAt.y() - 2)),
         Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, elsewhere, Qt::RightButton, Qt::NoButton);
    EXPECT_TRUE(f.prompt.messages.empty());
    EXPECT_EQ(f.Rows().size(), 2u);
}

// Archiving is driven here through the menu action menuarc, with a callback supplying the
// destination. The three rows shrink to two after the archive and to one after the delete.
TEST(MainWindowSearch, DropOnTheDiskArchivesAndTheDeleteKeyDeletes) {
    SearchFixture f;
    f.Get<QAbstractButton>("chkdll")->click();
    f.Search();
    std::vector<std::string> asked;
    f.window->SetArchiveDestinationAsker([&](const std::string& source) {
        asked.push_back(source);
        // The first character of the answer is separate from the path: the message below shows the
        // destination without it.
        return "C" + std::string("C:\\CORVANE\\X.DLL");
    });
    f.window->SelectRow(0);
    const std::string source = f.window->Table().FullPathOf(f.window->Rows().RowValue(0));
    f.window->findChild<QAction*>(QStringLiteral("menuarc"))->trigger();
    EXPECT_EQ(asked, std::vector<std::string>{source});
    EXPECT_EQ(f.prompt.Texts(),
              std::vector<std::string>{"Copied " + source + " to C:\\CORVANE\\X.DLL"});
    EXPECT_EQ(f.Rows().size(), 2u);

    // Delete with confirmation switched off: no question, the file goes, the line is logged.
    f.window->findChild<QAction*>(QStringLiteral("notdelete"))->trigger();
    f.prompt.messages.clear();
    f.window->SelectRow(0);
    const std::string victim = f.window->Table().FullPathOf(f.window->Rows().RowValue(0));
    // Delete with Shift held must do nothing in the list. With confirmation off a wrong reaction
    // would remove the row at once, so the count after this event catches it.
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_Delete, Qt::ShiftModifier);
    QApplication::sendEvent(f.Get("lstfiles"), &shifted);
    EXPECT_EQ(f.Rows().size(), 2u);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(f.Get("lstfiles"), &del);
    EXPECT_TRUE(f.prompt.messages.empty());
    EXPECT_EQ(f.Rows().size(), 1u);
    // The row count alone would not prove the deletion, so the file itself is looked up under its
    // host path.
    EXPECT_FALSE(std::filesystem::exists(f.platform.HostPathOf(victim)));
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(MainWindowSearch, PrintWritesTheListAndSaysWhereTheDocumentWent) {
    SearchFixture f;
    f.Get<QAbstractButton>("chkdll")->click();
    f.Search();
    const std::string pdf = f.drives.Root() + "/report.pdf";
    // This is the printer object the window itself prints with, held by reference, so switching it
    // to PDF output redirects the button's print job to the temporary drive.
    QPrinter& printer = f.window->Printers().Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    auto* print = f.Get<QAbstractButton>("Command3D2");
    // The button is disabled for as long as the document is being printed.
    std::vector<bool> enabledWhilePrinting;
    // The handler runs while Printed is being emitted, so it catches the button's state before the
    // job has returned. The expected list has one false: one document, with the button still
    // disabled.
    QObject::connect(&f.window->Printers(), &PrinterService::Printed, f.window.get(),
                     [&] { enabledWhilePrinting.push_back(print->isEnabled()); });
    print->click();
    EXPECT_EQ(enabledWhilePrinting, std::vector<bool>{false});
    EXPECT_TRUE(print->isEnabled());
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_GT(std::filesystem::file_size(pdf), 0u);
    EXPECT_EQ(f.window->StatusText(), QStringLiteral("Printed to ") + QString::fromStdString(pdf));
    EXPECT_TRUE(f.prompt.messages.empty());
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// Uses a real second process, because the window has to find out for itself who holds the file.
// Confirmation is switched off first, so that the message about the file in use is the sole one
// expected.
TEST(MainWindowSearch, AFileARunningProcessMapsIsKeptAndTheStatusLineNamesTheProcess) {
    SearchFixture f;
    f.Get<QAbstractButton>("chkdll")->click();
    f.Search();
    f.window->findChild<QAction*>(QStringLiteral("notdelete"))->trigger();
    f.window->SelectRow(0);
    const std::string held = f.window->Table().FullPathOf(f.window->Rows().RowValue(0));
    // A program that maps the file and keeps it mapped until its input ends.
    QProcess holder;
    // The script prints a line after the mapping is in place and then blocks reading its input.
    // Length 0 maps the whole file, which requires a file that is not empty; the DLLs of the
    // fixture hold 1, 5 and 7 bytes.
    holder.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import mmap, sys\n"
                                 "f = open(sys.argv[1], 'rb')\n"
                                 "m = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)\n"
                                 "print('up', flush=True)\n"
                                 "sys.stdin.read()\n"),
                  QString::fromStdString(f.platform.HostPathOf(held))});
    ASSERT_TRUE(holder.waitForStarted(-1));
    // Waiting for the printed line, not just for the start, ensures the file is mapped before
    // Delete is pressed; otherwise the deletion could win the race. The -1 means no time limit.
    ASSERT_TRUE(holder.waitForReadyRead(-1));

    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(f.Get("lstfiles"), &del);
    EXPECT_EQ(f.prompt.Texts(), std::vector<std::string>{"File is currently in use"});
    EXPECT_EQ(f.Rows().size(), 3u);
    EXPECT_EQ(f.window->StatusText().toStdString(),
              held + " is in use by python3 (process " + std::to_string(holder.processId()) + ")");
    // Closing the input ends the script's read, so it exits by itself. Waiting for that releases
    // the mapping before the temporary drive is cleaned up.
    holder.closeWriteChannel();
    holder.waitForFinished(-1);
}

}  // namespace
}  // namespace corvane
