/*
 * Plays the user of the copy/move destination dialog through its own widgets and checks both what
 * the dialog reports and what reaches the disk. Temporary host directories stand in for the DOS
 * drives, a platform is built over them, and a scripted prompt records messages and supplies
 * answers. A test usually constructs the dialog, opens it, sets a directory on Dir1, clicks a
 * button and then reads ArchiveResult() and the host files. ArchiveResult() stays equal to the
 * source path until an archive succeeds, then becomes C or M followed by the destination path.
 * Choosing for many files gives a Choice instead, and AskArchiveDestination is tested through a
 * timer because it blocks.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "fileops/tests/FileOpsTesting.h"
#include "fileops/ui/CopyDestDialog.h"
#include "platform/testing/ScriptedPrompt.h"
#include "tests/support/TempDrive.h"
#include "widgets/DesktopKit.h"
#include "widgets/DriveDirLists.h"
#include "widgets/ResizeScaler.h"

namespace corvane {
namespace {

using testing::Exists;
using testing::NamesIn;
using testing::ObservedPlatform;
using testing::ScriptedPrompt;
using testing::TempDrives;

// Also the expected outcome whenever nothing was archived, so several tests compare
// ArchiveResult() with it.
const std::string Source = "C:\\WIN\\SAMPLE.DLL";

// Gives each test a C: with WIN\SAMPLE.DLL, containing the text "library", and a D: with a SAVE
// directory. GoogleTest builds a new fixture object per test, so recorded messages and current
// directories do not carry over.
class FileOpsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        TempDrives::WriteFile(drives.DriveC() + "/WIN/SAMPLE.DLL", "library");
        TempDrives::MakeDir(driveD + "/SAVE");
        // The dialog opens on the current directory, which is therefore the source's own. A test
        // that clicks Ok without setting another directory gets the refusal for equal directories.
        platform.ChangeDirectory("C:\\WIN");
    }
    // Host path of the file that Source names in DOS form, for looking at it without going through
    // the platform.
    std::string SourceHost() const { return drives.DriveC() + "/WIN/SAMPLE.DLL"; }

    // Must stay the first member: driveD and platform are initialised from it, and members are
    // initialised in declaration order.
    TempDrives drives;
    // Before the platform, which reads the drive table once.
    std::string driveD = drives.AddDrive('D');
    ObservedPlatform platform{drives.Options()};
    ScriptedPrompt prompt;
};

TEST_F(FileOpsDialogTest, ControlsStandAtTheirPlaces) {
    CopyDestDialog dialog(Source, platform, prompt);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Corvane 3.40"));
    // One line taller than the controls: the file being archived is named under them.
    EXPECT_EQ(dialog.size(), QSize(Twips(5160), Twips(3480)));
    // Equal limits make the window fixed in size, so the places below hold for as long as it is
    // shown.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.palette().color(QPalette::Window), QColor(192, 192, 192));

    struct Place {
        QWidget* widget;
        const char* name;
        QRect rect;
    };
    // The rectangles are relative to each widget's parent. optCopy at (120, 360) lies inside
    // frmOpt at (240, 720), which puts it at (360, 1080) in the dialog. The buttons end at 2520 +
    // 375 = 2895 of 3480 twips, leaving 585 below them for the file name.
    const Place places[] = {
        {dialog.Drive1(), "Drive1", TwipsRect(240, 240, 2415, 315)},
        {dialog.Dir1(), "Dir1", TwipsRect(2880, 240, 2055, 2055)},
        {dialog.FrmOpt(), "frmOpt", TwipsRect(240, 720, 2415, 1575)},
        {dialog.OptCopy(), "optCopy", TwipsRect(120, 360, 855, 255)},
        {dialog.OptMove(), "optMove", TwipsRect(120, 720, 855, 255)},
        {dialog.CmdOk(), "cmdOk", TwipsRect(3600, 2520, 1335, 375)},
        {dialog.CmdCancel(), "cmdCancel", TwipsRect(240, 2520, 1335, 375)},
    };
    for (const Place& p : places) {
        EXPECT_EQ(p.widget->objectName(), QString::fromLatin1(p.name));
        EXPECT_EQ(p.widget->geometry(), p.rect) << p.name;
        // The accessible name only has to be present; its wording is left open.
        EXPECT_FALSE(p.widget->accessibleName().isEmpty()) << p.name;
    }
    EXPECT_EQ(dialog.OptCopy()->parentWidget(), dialog.FrmOpt());
    EXPECT_EQ(dialog.OptMove()->parentWidget(), dialog.FrmOpt());
    EXPECT_EQ(dialog.FrmOpt()->title(), QStringLiteral("Options"));
    EXPECT_EQ(dialog.OptCopy()->text(), QStringLiteral("Copy"));
    EXPECT_EQ(dialog.OptMove()->text(), QStringLiteral("Move"));
    EXPECT_EQ(dialog.CmdOk()->text(), QStringLiteral("&Ok"));
    EXPECT_EQ(dialog.CmdCancel()->text(), QStringLiteral("&Cancel"));
    EXPECT_TRUE(dialog.CmdOk()->isDefault());
    // Copy is preselected, so accepting the dialog without touching the options keeps the source
    // file.
    EXPECT_TRUE(dialog.OptCopy()->isChecked());
    EXPECT_FALSE(dialog.OptMove()->isChecked());

    // Tab order: the controls in the order of the table, whatever lies between them.
    std::vector<QWidget*> order;
    const std::vector<QWidget*> ours{dialog.Drive1(),  dialog.Dir1(),  dialog.OptCopy(),
                                     dialog.OptMove(), dialog.CmdOk(), dialog.CmdCancel()};
    QWidget* w = dialog.Drive1();
    // The focus chain is a ring that also runs through labels, the frame and other children, so
    // widgets outside the list are passed over. The walk ends on returning to Drive1; the size
    // limit stops it if listed controls kept recurring without that.
    do {
        if (std::find(ours.begin(), ours.end(), w) != ours.end()) order.push_back(w);
        w = w->nextInFocusChain();
    } while (w != dialog.Drive1() && order.size() < 20);
    EXPECT_EQ(order, ours);
}

TEST_F(FileOpsDialogTest, OpensOnTheCurrentDirectoryCentredOverTheMainWindow) {
    QWidget main;
    main.setGeometry(100, 80, 800, 600);
    // The dialog is never shown in this test, so its directory, drive and position must all be
    // settled by the constructor.
    CopyDestDialog dialog(Source, platform, prompt, &main);
    EXPECT_EQ(dialog.Dir1()->Path(), "C:\\WIN");
    EXPECT_EQ(dialog.Drive1()->Drive(), "C:");
    // The centring is measured on the outer frame, and the halves are integer divisions as in the
    // expected value: with a frame 800 wide starting at 100, the left edge is 100 + (800 - width)
    // / 2.
    const QRect m = main.frameGeometry();
    EXPECT_EQ(dialog.pos(), QPoint(m.left() + (m.width() - dialog.width()) / 2,
                                   m.top() + (m.height() - dialog.height()) / 2));
    EXPECT_EQ(dialog.ArchiveResult(), Source);
}

TEST_F(FileOpsDialogTest, OkCopiesAndCloses) {
    CopyDestDialog dialog(Source, platform, prompt);
    // open() shows the dialog without blocking, so the test can go on to click its controls
    // directly. The modal, blocking way is covered by AskAndAnswer.
    dialog.open();
    dialog.Dir1()->SetPath("D:\\SAVE");
    dialog.CmdOk()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The first C stands for the copy and is not part of the path: "C" + "D:\SAVE" +
    // "\SAMPLE.DLL".
    EXPECT_EQ(dialog.ArchiveResult(), "CD:\\SAVE\\SAMPLE.DLL");
    EXPECT_EQ(TempDrives::ReadFile(driveD + "/SAVE/SAMPLE.DLL"), "library");
    EXPECT_TRUE(Exists(SourceHost()));
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(FileOpsDialogTest, OkMovesWhenMoveIsChosen) {
    CopyDestDialog dialog(Source, platform, prompt);
    dialog.open();
    dialog.OptMove()->click();
    // A root already ends in a backslash, so the result must be D:\SAMPLE.DLL without a doubled
    // one, whereas D:\SAVE needs a separator added.
    dialog.Dir1()->SetPath("D:\\");
    dialog.CmdOk()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.ArchiveResult(), "MD:\\SAMPLE.DLL");
    EXPECT_FALSE(Exists(SourceHost()));
    EXPECT_EQ(TempDrives::ReadFile(driveD + "/SAMPLE.DLL"), "library");
}

// Here the dialog gets an empty source and a file count, and Ok only records the directory and the
// copy or move option. The caller does the archiving, so SAVE must still be empty after both
// rounds.
TEST_F(FileOpsDialogTest, ForManyFilesOkOnlyTakesTheDestinationAndCancelTakesNothing) {
    for (const bool move : {false, true}) {
        CopyDestDialog dialog(std::string(), platform, prompt);
        dialog.ChooseForMany(3);
        dialog.open();
        if (move) dialog.OptMove()->click();
        dialog.Dir1()->SetPath("D:\\SAVE");
        dialog.CmdOk()->click();
        EXPECT_FALSE(dialog.isVisible());
        // Stops the test here if there is no choice, since the next lines dereference it.
        ASSERT_TRUE(dialog.Choice().has_value());
        EXPECT_EQ(dialog.Choice()->destinationDir, "D:\\SAVE");
        EXPECT_EQ(dialog.Choice()->move, move);
    }
    CopyDestDialog cancelled(std::string(), platform, prompt);
    cancelled.ChooseForMany(2);
    cancelled.open();
    cancelled.CmdCancel()->click();
    EXPECT_FALSE(cancelled.Choice().has_value());
    // Nothing was copied by the dialog itself: each file is archived afterwards.
    EXPECT_TRUE(NamesIn(driveD + "/SAVE").empty());
    EXPECT_TRUE(prompt.messages.empty());
}

// Refusing must cost the user nothing: the dialog stays up for another choice, and the file and
// the result are unchanged even though Move was selected. Cancelling afterwards still reports the
// plain source.
TEST_F(FileOpsDialogTest, SameDirectoryKeepsTheDialogOpen) {
    CopyDestDialog dialog(Source, platform, prompt);
    dialog.open();
    dialog.OptMove()->click();
    dialog.CmdOk()->click();  // Dir1 is still on C:\WIN
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(prompt.Texts(),
              std::vector<std::string>{"Source and destination directories must be different"});
    EXPECT_EQ(dialog.ArchiveResult(), Source);
    EXPECT_EQ(TempDrives::ReadFile(SourceHost()), "library");
    dialog.CmdCancel()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.ArchiveResult(), Source);
}

// A move may remove the source only after the copy is complete. With the copy made to fail, the
// source must keep its contents and no partial file may remain in SAVE.
TEST_F(FileOpsDialogTest, MoveThenFailedCopyThenCancelLeavesTheSource) {
    platform.FailCopyWritesAfter(2);
    CopyDestDialog dialog(Source, platform, prompt);
    dialog.open();
    dialog.OptMove()->click();
    dialog.Dir1()->SetPath("D:\\SAVE");
    dialog.CmdOk()->click();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(prompt.messages.size(), 1u);
    // rfind with position 0 returns 0 only when the text starts with the given string. This fixes
    // the first line, up to the \r, and leaves what follows open.
    EXPECT_EQ(prompt.messages[0].text.rfind(
                  "Unable to copy C:\\WIN\\SAMPLE.DLL to D:\\SAVE\\SAMPLE.DLL\r", 0),
              0u);
    dialog.CmdCancel()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.ArchiveResult(), Source);
    EXPECT_EQ(TempDrives::ReadFile(SourceHost()), "library");
    EXPECT_TRUE(NamesIn(driveD + "/SAVE").empty());
}

// The user steps the drive list with the arrow keys, as on the keyboard.
void PressKey(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // sendEvent delivers the key before it returns and straight to the widget, so neither keyboard
    // focus nor an event loop is needed.
    QApplication::sendEvent(w, &press);
}

TEST_F(FileOpsDialogTest, ChoosingADriveShowsItsCurrentDirectory) {
    // The platform keeps a current directory for each drive. Visiting D:\SAVE first and C:\WIN
    // last leaves C: as the current drive while D: still remembers \SAVE.
    platform.ChangeDirectory("D:\\SAVE");
    platform.ChangeDirectory("C:\\WIN");
    CopyDestDialog dialog(Source, platform, prompt);
    dialog.open();
    ASSERT_EQ(dialog.Drive1()->Drive(), "C:");
    PressKey(dialog.Drive1(), Qt::Key_Down);
    EXPECT_EQ(dialog.Drive1()->Drive(), "D:");
    EXPECT_EQ(dialog.Dir1()->Path(), "D:\\SAVE");
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(FileOpsDialogTest, ADriveThatIsNotReadyIsReportedAndTheListsStay) {
    // D: now leads to a host directory that does not exist. The fixture's platform has already
    // read the drive table, so the change is seen only by a platform built after it.
    drives.AddDriveAt('D', drives.Root() + "/nowhere");
    ObservedPlatform withGone(drives.Options());
    withGone.ChangeDirectory("C:\\WIN");
    CopyDestDialog dialog(Source, withGone, prompt);
    dialog.open();
    PressKey(dialog.Drive1(), Qt::Key_Down);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text.rfind("Unable to read drive D:\r", 0), 0u);
    EXPECT_EQ(dialog.Dir1()->Path(), "C:\\WIN");
    // The key press had moved the selection to D:, so the drive list has to return to C: to agree
    // with the directory list.
    EXPECT_EQ(dialog.Drive1()->Drive(), "C:");
}

// AskArchiveDestination runs the dialog modally; a timer plays the user once it is up.
std::string AskAndAnswer(const std::string& source, Platform& platform, Prompt& prompt,
                         const std::function<void(CopyDestDialog&)>& user) {
    // The timer is queued before the blocking call and fires inside the dialog's own event loop.
    // user is captured by reference, which holds only because that loop runs before this function
    // returns.
    QTimer::singleShot(0, [&user] {
        CopyDestDialog* dialog = nullptr;
        // AskArchiveDestination creates the dialog itself and hands out no pointer, so it is
        // looked up among the visible top-level windows.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<CopyDestDialog*>(w);
            if (d != nullptr && d->isVisible()) dialog = d;
        }
        if (dialog == nullptr) {
            ADD_FAILURE() << "no destination dialog shown";
            return;
        }
        EXPECT_EQ(QApplication::activeModalWidget(), dialog);
        user(*dialog);
    });
    return AskArchiveDestination(source, platform, prompt, nullptr);
}

TEST_F(FileOpsDialogTest, AskArchiveDestinationReturnsTheOutcome) {
    // Cancel goes first, while SAVE is still empty, so the check after it shows that cancelling
    // copied nothing.
    EXPECT_EQ(
        AskAndAnswer(Source, platform, prompt, [](CopyDestDialog& d) { d.CmdCancel()->click(); }),
        Source);
    EXPECT_TRUE(NamesIn(driveD + "/SAVE").empty());

    EXPECT_EQ(AskAndAnswer(Source, platform, prompt,
                           [](CopyDestDialog& d) {
                               d.Dir1()->SetPath("D:\\SAVE");
                               d.CmdOk()->click();
                           }),
              "CD:\\SAVE\\SAMPLE.DLL");
    EXPECT_EQ(TempDrives::ReadFile(driveD + "/SAVE/SAMPLE.DLL"), "library");
}

TEST_F(FileOpsDialogTest, NamesTheFileItArchives) {
    CopyDestDialog dialog(Source, platform, prompt);
    // isVisible() on a child is true only when its window is shown too, so the label check below
    // needs this call.
    dialog.show();
    ASSERT_NE(dialog.FileLabel(), nullptr);
    EXPECT_EQ(dialog.FileLabel()->text(), QStringLiteral("Archiving C:\\WIN\\SAMPLE.DLL"));
    EXPECT_TRUE(dialog.FileLabel()->isVisible());
    EXPECT_EQ(dialog.accessibleDescription(), dialog.FileLabel()->text());
    // Wholly inside the dialog, below every control of its own.
    EXPECT_TRUE(dialog.rect().contains(dialog.FileLabel()->geometry()));
    // QRect::bottom() is top + height - 1. For a button at 168 with a height of 25 it is 192, so
    // the label may start at 193 at the earliest.
    EXPECT_GT(dialog.FileLabel()->geometry().top(), dialog.CmdOk()->geometry().bottom());
}

TEST_F(FileOpsDialogTest, NewFolderMakesTheFolderAndShowsIt) {
    CopyDestDialog dialog(Source, platform, prompt);
    dialog.open();
    dialog.Dir1()->SetPath("D:\\SAVE");
    ASSERT_NE(dialog.CmdNewFolder(), nullptr);
    EXPECT_EQ(dialog.CmdNewFolder()->text(), QStringLiteral("&New folder\u2026"));

    struct Case {
        std::string typed;
        bool made;
    };
    // The order matters. " Old Games " is trimmed and upper-cased to OLD GAMES, and the last row,
    // "old games", fails because that folder then exists. The rows between are names that cannot
    // be used, among them the empty one.
    const Case cases[] = {{" Old Games ", true}, {"bad/name", false}, {"a:b", false},
                          {"..", false},         {"", false},         {"old games", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A successful row leaves Dir1 inside the new folder, so each row starts again from SAVE.
        dialog.Dir1()->SetPath("D:\\SAVE");
        prompt.messages.clear();
        // The answer has to be queued before the click, because the button's handler asks for the
        // name while click() is running.
        prompt.inputAnswers.push_back(c.typed);
        dialog.CmdNewFolder()->click();
        EXPECT_NE(prompt.inputs.back().prompt.find("D:\\SAVE"), std::string::npos);
        if (c.made) {
            EXPECT_TRUE(prompt.messages.empty());
            EXPECT_EQ(dialog.Dir1()->Path(), "D:\\SAVE\\OLD GAMES");
            EXPECT_TRUE(Exists(driveD + "/SAVE/OLD GAMES"));
        } else {
            EXPECT_EQ(prompt.messages.size(), 1u);
            EXPECT_EQ(dialog.Dir1()->Path(), "D:\\SAVE");
        }
    }
    // Cancelled: nothing asked further, nothing made.
    prompt.messages.clear();
    // No value means the input was cancelled, unlike the empty string above, which counts as an
    // answer and brings a message.
    prompt.inputAnswers.push_back(std::nullopt);
    dialog.CmdNewFolder()->click();
    EXPECT_TRUE(prompt.messages.empty());
    // The file goes into the new folder.
    dialog.Dir1()->SetPath("D:\\SAVE\\OLD GAMES");
    dialog.CmdOk()->click();
    EXPECT_EQ(dialog.ArchiveResult(), "CD:\\SAVE\\OLD GAMES\\SAMPLE.DLL");
}

TEST_F(FileOpsDialogTest, TheFocusedControlIsMarkedAndTheListTakesTypedLetters) {
    // The directories are made before Dir1 is set to SAVE, so that the list finds them when it
    // reads that directory.
    TempDrives::MakeDir(driveD + "/SAVE/ALPHA");
    TempDrives::MakeDir(driveD + "/SAVE/BETA");
    CopyDestDialog dialog(Source, platform, prompt);
    dialog.show();
    // Qt gives keyboard focus only to widgets of the active window, so setFocus() below depends on
    // this.
    QApplication::setActiveWindow(&dialog);
    dialog.Dir1()->SetPath("D:\\SAVE");
    auto* ring = dialog.findChild<FocusRing*>(QString(), Qt::FindChildrenRecursively);
    ASSERT_NE(ring, nullptr);
    for (QWidget* w : std::initializer_list<QWidget*>{dialog.Drive1(), dialog.Dir1(),
                                                      dialog.CmdNewFolder(), dialog.CmdOk()}) {
        w->setFocus(Qt::TabFocusReason);
        // Lets pending focus and repaint events run before the ring's target is read.
        QApplication::processEvents();
        EXPECT_EQ(ring->Target(), w) << w->objectName().toStdString();
        EXPECT_TRUE(ring->isVisible());
    }
    dialog.Dir1()->setFocus();
    // The list's type-ahead search: "b" must pass over alpha and land on beta. The list shows
    // names in lower case although the directory is BETA, and trimmed() drops any padding around
    // the text.
    dialog.Dir1()->keyboardSearch(QStringLiteral("b"));
    EXPECT_EQ(dialog.Dir1()->currentItem()->text().trimmed(), QStringLiteral("beta"));
}

}  // namespace
}  // namespace corvane
