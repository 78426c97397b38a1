// The result list's rows acted on in the real main window, offscreen: nothing stays selected
// after a row goes, a selection of many rows deleted and archived at once, the row menu, and
// File, Export List read back as CSV.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <algorithm>
#include <filesystem>

#include "app/ui/MainWindow.h"
#include "fileops/tests/FileOpsTesting.h"
#include "platform/HostPlatform.h"
#include "platform/testing/ScriptedPrompt.h"
#include "tests/support/TempDrive.h"

namespace corvane {
namespace {

using testing::MapHolder;
using testing::NamesIn;
using testing::ScriptedPrompt;
using testing::TempDrives;

// Files in the Trash of the test's own data directory.
std::vector<std::string> TrashNames() {
    // The variable is read at each call, so the answer follows the OwnDataHome alive at that
    // moment. Without a Trash directory yet the result is empty rather than an error.
    const std::string files = qEnvironmentVariable("XDG_DATA_HOME").toStdString() + "/Trash/files";
    if (!std::filesystem::exists(files)) return {};
    return NamesIn(files);
}

// The desktop's data directory (and so the Trash) of one test, on the files' own volume.
class OwnDataHome {
public:
    // The old value is saved in the initializer list, before the body overwrites the variable. The
    // directory is made first, so that the variable does not name a missing one.
    explicit OwnDataHome(const std::string& dir) : saved_(qgetenv("XDG_DATA_HOME")) {
        TempDrives::MakeDir(dir);
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir));
    }
    ~OwnDataHome() { qputenv("XDG_DATA_HOME", saved_); }
    OwnDataHome(const OwnDataHome&) = delete;
    OwnDataHome& operator=(const OwnDataHome&) = delete;

private:
    QByteArray saved_;
};

// Splits at CR LF and keeps only finished lines: "a\r\nb\r\n" gives a and b, while "a\r\nb" gives
// a alone. A log whose last line lacks its ending therefore shows up as one line too few.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Drive D: with five DLLs in one directory (listed A.DLL .. E.DLL), searched.
struct ListFixture {
    // The members are built from top to bottom and destroyed in reverse. The drives come first
    // because the data directory and the platform are set up from them, and the window, which is
    // given platform and prompt, goes before both.
    TempDrives drives;
    std::string d = drives.AddDrive('D');
    // In place before the window exists, so that files deleted by a test land in a Trash of its
    // own.
    OwnDataHome dataHome{drives.Root() + "/data"};
    HostPlatform platform{drives.Options()};
    ScriptedPrompt prompt;
    std::unique_ptr<MainWindow> window;
    QAbstractItemView* list = nullptr;

    explicit ListFixture(const std::vector<std::string>& names = {"A.DLL", "B.DLL", "C.DLL",
                                                                  "D.DLL", "E.DLL"}) {
        // Each file's content carries its name, so the sizes follow from the names: "bytes of
        // A.DLL" is 14 bytes.
        for (const std::string& n : names) TempDrives::WriteFile(d + "/LIB/" + n, "bytes of " + n);
        TempDrives::MakeDir(d + "/ARCH");
        platform.ChangeDirectory("D:\\");
        window = std::make_unique<MainWindow>(platform, prompt);
        window->Load();
        list = qobject_cast<QAbstractItemView*>(window->Control("lstfiles"));
        // The kind of file is chosen before the search is started. The tests read the rows right
        // after construction, so the second click must have finished the search when it returns.
        qobject_cast<QAbstractButton*>(window->Control("chkdll"))->click();
        qobject_cast<QAbstractButton*>(window->Control("cmdstart"))->click();
    }
    // Goes from the row to its item value and from there to the table. A row number names another
    // file once a row above it is gone, so tests that need a file later keep its path, not its
    // row.
    std::string PathOf(int row) { return window->Table().FullPathOf(window->Rows().RowValue(row)); }
    std::string HostOf(int row) { return platform.HostPathOf(PathOf(row)); }
    std::vector<std::string> RowPaths() {
        std::vector<std::string> paths;
        for (int r = 0; r < window->Rows().RowCount(); ++r) paths.push_back(PathOf(r));
        return paths;
    }
    std::string DeletionLog() {
        return TempDrives::ReadFile(drives.ProgramHostDir() + "/deleted.lst");
    }
    std::string ArchiveLog() {
        return TempDrives::ReadFile(drives.ProgramHostDir() + "/archive.lst");
    }
    QPoint RowCentre(int row) { return list->visualRect(window->Rows().index(row)).center(); }
    // A click of the left button on a row, with the modifiers the user holds.
    void Click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Qt counts the pressed button among the held buttons in a press event but no longer in
        // the release event, and the two events below are filled in that way.
        const QPointF at(RowCentre(row));
        const QPointF global(list->viewport()->mapToGlobal(RowCentre(row)));
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                          modifiers);
        QApplication::sendEvent(list->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                            modifiers);
        QApplication::sendEvent(list->viewport(), &release);
    }
    void PressDelete() {
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(list, &del);
    }
    // Sends one mouse event to the list's viewport for a point given in screen coordinates. The
    // point may lie over another widget, as it does while a drag is under way: the widget that
    // took the press goes on receiving the events.
    void SendMouse(QEvent::Type type, QPoint global, Qt::MouseButton button,
                   Qt::MouseButtons held) {
        QWidget* viewport = list->viewport();
        QMouseEvent e(type, QPointF(viewport->mapFromGlobal(global)), QPointF(global), button, held,
                      Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    }
    // Right button down and up again on a row, without moving.
    void RightClick(int row) {
        const QPoint at = list->viewport()->mapToGlobal(RowCentre(row));
        SendMouse(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
        SendMouse(QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    }
    // Right button down on a row, moved onto a picture and released there.
    void DragOnto(int row, const char* picture) {
        // Only the position comes from the picture: move and release are still sent to the list's
        // viewport, so the window has to find the picture under the point by itself.
        QWidget* target = window->Control(picture);
        const QPoint at = target->mapToGlobal(target->rect().center());
        SendMouse(QEvent::MouseButtonPress, list->viewport()->mapToGlobal(RowCentre(row)),
                  Qt::RightButton, Qt::RightButton);
        // A move changes no button, so it carries NoButton while the right button is listed as
        // held.
        SendMouse(QEvent::MouseMove, at, Qt::NoButton, Qt::RightButton);
        SendMouse(QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    }
    QAction* Action(const char* name) {
        auto* a = window->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    // The archive destination dialog answered with the real copy into D:\ARCH.
    void ArchiveIntoArch(std::vector<std::string>* asked) {
        window->SetArchiveDestinationAsker([this, asked](const std::string& source) {
            asked->push_back(source);
            // The part after the last backslash is kept: for D:\LIB\D.DLL the answer is
            // CD:\ARCH\D.DLL, a letter followed by the target path.
            return "C" + std::string("D:\\ARCH\\") + source.substr(source.rfind('\\') + 1);
        });
    }
};

// --- Nothing is selected after a row goes ------------------------------------------------------

TEST(ListAfterRemoval, DeletingTwiceWithoutConfirmationRemovesOnlyTheFilePicked) {
    ListFixture f;
    ASSERT_EQ(f.window->Rows().RowCount(), 5);
    // Turns the confirmation off; the empty list of messages checked at the end depends on it.
    f.Action("notdelete")->trigger();
    const std::vector<std::string> before = TrashNames();
    // Both paths are taken now, because after the deletion row 1 shows what was row 2. A Delete
    // that acted on the same row number again would take C.DLL, and next would be gone.
    const std::string picked = f.HostOf(1);
    const std::string next = f.HostOf(2);
    f.Click(1);
    ASSERT_EQ(f.window->SelectedRows(), std::vector<int>{1});
    f.PressDelete();
    EXPECT_EQ(f.window->Rows().RowCount(), 4);
    EXPECT_TRUE(f.window->SelectedRows().empty());
    EXPECT_FALSE(f.list->currentIndex().isValid());
    // The second Delete, the menu's Delete and Archive, and a drop of the list do nothing.
    f.PressDelete();
    f.Action("menudel")->trigger();
    std::vector<std::string> asked;
    f.ArchiveIntoArch(&asked);
    f.Action("menuarc")->trigger();
    QWidget* trash = f.window->Control("imgtrash");
    const QPoint trashAt = trash->mapToGlobal(trash->rect().center());
    // A point far below the last row, so the drag starts on no file and the release over the trash
    // picture has nothing to take.
    f.SendMouse(QEvent::MouseButtonPress, f.list->viewport()->mapToGlobal(QPoint(2, 2000)),
                Qt::RightButton, Qt::RightButton);
    f.SendMouse(QEvent::MouseMove, trashAt, Qt::NoButton, Qt::RightButton);
    f.SendMouse(QEvent::MouseButtonRelease, trashAt, Qt::RightButton, Qt::NoButton);

    EXPECT_EQ(f.window->Rows().RowCount(), 4);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(f.prompt.messages.empty());
    EXPECT_FALSE(std::filesystem::exists(picked));
    EXPECT_TRUE(std::filesystem::exists(next));
    std::vector<std::string> after = TrashNames();
    // Leaves only the names added since before was read. find must succeed for each name, since
    // erase may not be given end().
    for (const std::string& n : before) after.erase(std::find(after.begin(), after.end(), n));
    EXPECT_EQ(after, std::vector<std::string>{"B.DLL"});
    EXPECT_EQ(Lines(f.DeletionLog()).size(), 1u);
}

TEST(ListAfterRemoval, WithConfirmationTheNextDeleteAsksNothingAboutAnotherFile) {
    ListFixture f;
    f.Click(0);
    // One answer for one question: the second Delete must not reach the prompt at all, as the
    // unchanged count of one message shows.
    f.prompt.messageAnswers = {MessageAnswer::Yes};
    f.PressDelete();
    ASSERT_EQ(f.prompt.Texts(), std::vector<std::string>{"OK to delete D:\\LIB\\A.DLL?"});
    f.PressDelete();
    EXPECT_EQ(f.prompt.messages.size(), 1u);
    EXPECT_EQ(f.window->Rows().RowCount(), 4);
}

TEST(ListAfterRemoval, AfterAnArchiveNothingIsSelectedEither) {
    ListFixture f;
    f.Action("notdelete")->trigger();
    std::vector<std::string> asked;
    f.ArchiveIntoArch(&asked);
    f.Click(3);
    f.Action("menuarc")->trigger();
    ASSERT_EQ(asked, std::vector<std::string>{"D:\\LIB\\D.DLL"});
    EXPECT_EQ(f.window->Rows().RowCount(), 4);
    EXPECT_TRUE(f.window->SelectedRows().empty());
    EXPECT_FALSE(f.list->currentIndex().isValid());
    // Read after the first archive, so the comparison further down covers the Delete key and the
    // drag that follow.
    const std::vector<std::string> before = TrashNames();
    f.PressDelete();
    f.Action("menuarc")->trigger();
    f.DragOnto(0, "imgcopy");  // a drag picks its row: this one goes
    // One question for the first archive and one for the drag; the Archive without a selection
    // asked nothing.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked.back(), "D:\\LIB\\A.DLL");
    EXPECT_EQ(TrashNames(), before);
    EXPECT_EQ(f.DeletionLog(), "");
    EXPECT_EQ(f.RowPaths(),
              (std::vector<std::string>{"D:\\LIB\\B.DLL", "D:\\LIB\\C.DLL", "D:\\LIB\\E.DLL"}));
}

// --- Many rows at once -------------------------------------------------------------------------

// A sort by a heading keeps the rows the user picked picked, by the files they show.
TEST(ListSelection, ASortKeepsEverySelectedRow) {
    ListFixture f;
    f.Click(0);
    f.Click(2, Qt::ControlModifier);
    f.Click(4, Qt::ControlModifier);
    const std::vector<std::string> picked = {f.PathOf(0), f.PathOf(2), f.PathOf(4)};
    for (int click = 0; click < 2; ++click) {
        f.window->SortByColumn(0);  // by name, then the reverse
        std::vector<std::string> selected;
        for (int row : f.window->SelectedRows()) selected.push_back(f.PathOf(row));
        std::sort(selected.begin(), selected.end());
        EXPECT_EQ(selected, picked) << click;
    }
}

TEST(ListSelection, ShiftAndCtrlPickRowsAndTheDeleteKeyAsksOnceAndReportsTheFileInUse) {
    ListFixture f;
    // A running program has C.DLL mapped: the in-use check refuses it.
    MapHolder holder(f.HostOf(2));
    ASSERT_TRUE(holder.Ready());
    // Row 0 and Shift on row 2 select 0, 1 and 2; Ctrl on row 1 takes 1 out again and Ctrl on row
    // 4 adds 4, which leaves 0, 2 and 4.
    f.Click(0);
    f.Click(2, Qt::ShiftModifier);
    f.Click(1, Qt::ControlModifier);
    f.Click(4, Qt::ControlModifier);
    ASSERT_EQ(f.window->SelectedRows(), (std::vector<int>{0, 2, 4}));
    // The texts are read while the rows still exist, to be compared with the log at the end.
    const std::vector<std::string> rows = {f.window->Rows().RowText(0), f.window->Rows().RowText(2),
                                           f.window->Rows().RowText(4)};
    const std::vector<std::string> before = TrashNames();

    // Declined: nothing happens, nothing is logged, the selection stays.
    f.PressDelete();
    // No answer was scripted, and the checks below expect the result of a refusal. ASSERT stops
    // the test before messages[0] is read from an empty list.
    ASSERT_EQ(f.prompt.messages.size(), 1u);
    // Refers into the list of messages, so it must not be used after the clear below.
    const MessageRequest& question = f.prompt.messages[0];
    EXPECT_EQ(question.text, "Delete these 3 files ?");
    EXPECT_EQ(question.caption, "Corvane 3.40");
    EXPECT_EQ(question.icon, MessageIcon::Question);
    EXPECT_EQ(question.buttons, MessageButtons::YesNo);
    EXPECT_EQ(question.defaultButton, MessageAnswer::No);
    EXPECT_EQ(f.window->Rows().RowCount(), 5);
    EXPECT_EQ(f.DeletionLog(), "");
    EXPECT_EQ(f.window->SelectedRows(), (std::vector<int>{0, 2, 4}));

    f.prompt.messages.clear();
    f.prompt.messageAnswers = {MessageAnswer::Yes};
    f.PressDelete();
    ASSERT_EQ(f.prompt.messages.size(), 2u) << f.prompt.Texts().back();
    EXPECT_EQ(f.prompt.messages[1].text,
              "1 of 3 files were not deleted:\r\rFile is currently in use:\rD:\\LIB\\C.DLL");
    // A.DLL and E.DLL are gone and C.DLL has moved up from row 2 to row 1, which is the row the
    // next check asks for.
    EXPECT_EQ(f.RowPaths(),
              (std::vector<std::string>{"D:\\LIB\\B.DLL", "D:\\LIB\\C.DLL", "D:\\LIB\\D.DLL"}));
    EXPECT_TRUE(std::filesystem::exists(f.HostOf(1)));
    std::vector<std::string> after = TrashNames();
    for (const std::string& n : before) after.erase(std::find(after.begin(), after.end(), n));
    EXPECT_EQ(after, (std::vector<std::string>{"A.DLL", "E.DLL"}));
    // Every file of the selection was logged before its attempt, the refused one too.
    EXPECT_EQ(Lines(f.DeletionLog()), rows);
    EXPECT_TRUE(f.window->SelectedRows().empty());
    EXPECT_FALSE(f.list->currentIndex().isValid());
}

TEST(ListSelection, DraggingARowOfTheSelectionTakesTheWholeSelection) {
    ListFixture f;
    f.Action("notdelete")->trigger();
    f.Click(1);
    f.Click(3, Qt::ControlModifier);
    f.DragOnto(3, "imgtrash");
    EXPECT_TRUE(f.prompt.messages.empty());
    EXPECT_EQ(f.RowPaths(),
              (std::vector<std::string>{"D:\\LIB\\A.DLL", "D:\\LIB\\C.DLL", "D:\\LIB\\E.DLL"}));
    // A row outside the selection is picked alone by the right button.
    f.Click(0);
    f.Click(1, Qt::ControlModifier);
    // A.DLL and C.DLL are selected when the drag starts on row 2, which is E.DLL. Only E.DLL goes,
    // so the selection was given up for the row under the button.
    f.DragOnto(2, "imgtrash");
    EXPECT_EQ(f.RowPaths(), (std::vector<std::string>{"D:\\LIB\\A.DLL", "D:\\LIB\\C.DLL"}));
}

TEST(ListSelection, ArchiveOfASelectionAsksForTheDestinationOnce) {
    ListFixture f;
    std::vector<int> counts;
    // Records the number of files at each call; the vector must end with the single entry 3, one
    // question for three files.
    f.window->SetArchiveChoiceAsker([&](int count) {
        counts.push_back(count);
        return std::optional<ArchiveChoice>(ArchiveChoice{"D:\\ARCH", false});
    });
    f.Click(0);
    f.Click(1, Qt::ControlModifier);
    f.Click(4, Qt::ControlModifier);
    f.Action("menuarc")->trigger();
    EXPECT_EQ(counts, std::vector<int>{3});
    EXPECT_EQ(NamesIn(f.d + "/ARCH"), (std::vector<std::string>{"A.DLL", "B.DLL", "E.DLL"}));
    const std::vector<std::string> lines = {"Copied D:\\LIB\\A.DLL to D:\\ARCH\\A.DLL",
                                            "Copied D:\\LIB\\B.DLL to D:\\ARCH\\B.DLL",
                                            "Copied D:\\LIB\\E.DLL to D:\\ARCH\\E.DLL"};
    EXPECT_EQ(Lines(f.ArchiveLog()), lines);
    ASSERT_EQ(f.prompt.messages.size(), 1u);
    EXPECT_EQ(f.prompt.messages[0].text,
              "3 of 3 files archived:\r" + lines[0] + "\r" + lines[1] + "\r" + lines[2]);
    EXPECT_EQ(f.RowPaths(), (std::vector<std::string>{"D:\\LIB\\C.DLL", "D:\\LIB\\D.DLL"}));
    EXPECT_TRUE(f.window->SelectedRows().empty());

    // Cancelled: nothing happens and the selection stays.
    f.window->SetArchiveChoiceAsker([](int) { return std::optional<ArchiveChoice>(); });
    f.Click(0);
    f.Click(1, Qt::ControlModifier);
    f.Action("menuarc")->trigger();
    EXPECT_EQ(f.window->Rows().RowCount(), 2);
    EXPECT_EQ(f.window->SelectedRows(), (std::vector<int>{0, 1}));
}

// --- The row menu ------------------------------------------------------------------------------

TEST(ListRowMenu, ARightClickOpensTheMenuAndCopyPathPutsThePathsOnTheClipboard) {
    ListFixture f;
    f.RightClick(2);
    QMenu* menu = f.window->RowMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_FALSE(f.window->Dragging());
    std::vector<std::string> captions;
    for (QAction* a : menu->actions()) {
        captions.push_back(a->isSeparator() ? "" : a->text().toStdString());
        EXPECT_TRUE(a->isEnabled());
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"&Open containing folder", "", "Copy &path",
                                                  "Copy &host path", "", "&Delete",
                                                  "&Archive\u2026", "", "P&roperties"}));
    EXPECT_EQ(f.window->SelectedRows(), std::vector<int>{2});
    f.Action("mnuRowCopyPath")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("D:\\LIB\\C.DLL"));
    f.Action("mnuRowCopyHostPath")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(f.d + "/LIB/C.DLL"));
    // Triggering an action directly does not close the menu, as a click in it would.
    menu->hide();

    // On a row of a selection the menu takes the whole selection.
    f.Click(1, Qt::ControlModifier);
    // Row 2 is still selected from before and Ctrl added row 1. The paths come out in row order,
    // B.DLL before C.DLL, although C.DLL was picked first.
    f.RightClick(1);
    f.Action("mnuRowCopyPath")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("D:\\LIB\\B.DLL\nD:\\LIB\\C.DLL"));
    EXPECT_TRUE(f.prompt.messages.empty());
}

TEST(ListRowMenu, TheMenuOpensTheFolderShowsPropertiesAndDeletes) {
    ListFixture f;
    std::vector<QUrl> opened;
    // Takes the place of the desktop's opener: the folder's URL is recorded and success reported,
    // so no file manager starts.
    f.window->SetUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    MapHolder holder(f.HostOf(1));
    ASSERT_TRUE(holder.Ready());
    f.RightClick(1);
    f.Action("mnuRowOpenFolder")->trigger();
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(f.d + "/LIB"))});

    f.RightClick(1);
    f.Action("mnuRowProperties")->trigger();
    ASSERT_EQ(f.prompt.messages.size(), 1u);
    // The content has 14 bytes. FormatGrouped adds no comma to so small a number, so the plain
    // digits match the text of the box.
    const std::string size = std::to_string(std::string("bytes of B.DLL").size());
    const FoundFile& file = f.window->Table().AtDisplay(f.window->Rows().RowValue(1));
    // The process name expected here, corvane_map_hol, has 15 characters, the most Linux keeps of
    // a process name.
    EXPECT_EQ(f.prompt.messages[0].text,
              "Name: B.DLL\rPath: D:\\LIB\\B.DLL\rHost path: " + f.d + "/LIB/B.DLL\rSize: " + size +
                  " bytes\rModified: " + file.Stamp +
                  "\rVersion: (n/a)\rIn use: Yes: a running program has it loaded or mapped"
                  " (corvane_map_hol, process " +
                  std::to_string(holder.Pid()) + ")");
    EXPECT_EQ(f.prompt.messages[0].icon, MessageIcon::Information);
    // With the mapping given up the same row must now answer No, which shows that the box asks
    // afresh each time.
    holder.Release();
    f.prompt.messages.clear();
    f.RightClick(1);
    f.Action("mnuRowProperties")->trigger();
    ASSERT_EQ(f.prompt.messages.size(), 1u);
    EXPECT_NE(f.prompt.messages[0].text.find("\rIn use: No"), std::string::npos);

    f.prompt.messages.clear();
    f.prompt.messageAnswers = {MessageAnswer::Yes};
    f.RightClick(1);
    f.Action("mnuRowDelete")->trigger();
    EXPECT_EQ(f.prompt.Texts(), std::vector<std::string>{"OK to delete D:\\LIB\\B.DLL?"});
    EXPECT_EQ(f.window->Rows().RowCount(), 4);
    EXPECT_TRUE(f.window->SelectedRows().empty());
}

TEST(ListRowMenu, ARightButtonDragStillDragsAndOpensNoMenu) {
    ListFixture f;
    f.Action("notdelete")->trigger();
    f.DragOnto(0, "imgtrash");
    // RowMenu() may still be null when no menu has been opened, so both cases pass.
    EXPECT_TRUE(f.window->RowMenu() == nullptr || !f.window->RowMenu()->isVisible());
    EXPECT_EQ(f.window->Rows().RowCount(), 4);
    // A click on no row opens no menu either.
    const QPoint below =
        f.list->viewport()->mapToGlobal(QPoint(5, f.list->viewport()->height() - 2));
    // Two pixels above the lower edge of the viewport; the check needs a viewport taller than the
    // four rows left.
    f.SendMouse(QEvent::MouseButtonPress, below, Qt::RightButton, Qt::RightButton);
    f.SendMouse(QEvent::MouseButtonRelease, below, Qt::RightButton, Qt::NoButton);
    EXPECT_TRUE(f.window->RowMenu() == nullptr || !f.window->RowMenu()->isVisible());
}

TEST(ListRowMenu, TheMenuKeyAndShiftF10OpenTheMenuOfTheSelectionOnly) {
    ListFixture f;
    auto menuShown = [&] {
        return f.window->RowMenu() != nullptr && f.window->RowMenu()->isVisible();
    };
    // Sent with a point near the list's corner, though the menu must go by the selection: with
    // nothing selected no menu opens, and later the path copied is that of row 3.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(1, 1),
                          f.list->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(f.list, &key);
    EXPECT_FALSE(menuShown());  // nothing selected
    f.Click(3);
    QApplication::sendEvent(f.list, &key);
    ASSERT_TRUE(menuShown());
    // Hidden first, so that the next check can only pass through Shift+F10.
    f.window->RowMenu()->hide();
    QKeyEvent shiftF10(QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier);
    QApplication::sendEvent(f.list, &shiftF10);
    ASSERT_TRUE(menuShown());
    f.Action("mnuRowCopyPath")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("D:\\LIB\\D.DLL"));
}

// --- Export List -------------------------------------------------------------------------------

// The CSV file read back by Python's csv module, one row of fields a line, fields joined by a
// unit separator.
std::vector<std::vector<std::string>> ReadCsvWithPython(const std::string& file) {
    // An independent reader checks the format. newline='' leaves the line ends to the csv module,
    // strict=True turns malformed input into an error and so into a nonzero exit code, and writing
    // bytes keeps the output UTF-8 whatever the locale is.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                 "    for row in csv.reader(f, strict=True):\n"
                                 "        sys.stdout.buffer.write('\\x1f'.join(row).encode() + "
                                 "b'\\n')\n"),
                  QString::fromStdString(file)});
    EXPECT_TRUE(python.waitForFinished(-1));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    std::vector<std::vector<std::string>> rows;
    // The output ends with a line feed, so split gives one empty piece at the end, which is
    // skipped. A field holding a line feed or the separator would be cut apart here; the names
    // used in the test have neither.
    for (const QByteArray& line : python.readAllStandardOutput().split('\n')) {
        if (line.isEmpty()) continue;
        std::vector<std::string> fields;
        for (const QByteArray& field : line.split('\x1f')) fields.push_back(field.toStdString());
        rows.push_back(fields);
    }
    return rows;
}

// Cuts a line of the list at its tabs and strips the blanks that pad each field: "A.DLL  ", a tab
// and "D:\LIB" give A.DLL and D:\LIB. A line without a tab gives one field, and a field of blanks
// alone gives an empty text.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        // With no further tab, npos as the count takes the rest of the line.
        std::string field = line.substr(start, tab == std::string::npos ? tab : tab - start);
        const auto first = field.find_first_not_of(' ');
        const auto last = field.find_last_not_of(' ');
        fields.push_back(first == std::string::npos ? "" : field.substr(first, last - first + 1));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

TEST(ListExport, TheCsvReadBackEqualsTheRowsShown) {
    // The names cover a comma with quotes, a letter outside ASCII and mixed case. The literal with
    // \xc3\x9c (U+00DC in UTF-8) is broken off there because B and E are hex digits and would be
    // read as part of the escape.
    ListFixture f({"PLAIN.DLL", "A,\"QUOTED\".DLL",
                   "\xc3\x9c"
                   "BER.DLL",
                   "Mixed.dll"});
    ASSERT_EQ(f.window->Rows().RowCount(), 4);
    const std::string target = f.drives.Root() + "/out/list.csv";
    TempDrives::MakeDir(f.drives.Root() + "/out");
    f.window->SetExportFileAsker(
        [&] { return std::optional<QString>(QString::fromStdString(target)); });
    f.Action("menuexport")->trigger();
    EXPECT_TRUE(f.prompt.messages.empty());
    const auto csv = ReadCsvWithPython(target);
    ASSERT_EQ(csv.size(), 5u);
    EXPECT_EQ(csv[0], (std::vector<std::string>{"Name", "DOS path", "Host path", "Size", "Modified",
                                                "Version"}));
    for (int r = 0; r < 4; ++r) {
        // The row as the list shows it: name, directory, size with commas, date, version, time.
        const std::vector<std::string> shown = Fields(f.window->Rows().RowText(r));
        ASSERT_EQ(shown.size(), 6u);
        const std::vector<std::string>& got = csv[static_cast<std::size_t>(r) + 1];
        ASSERT_EQ(got.size(), 6u);
        EXPECT_EQ(got[0], shown[0]);
        EXPECT_EQ(got[1], shown[1] + "\\" + shown[0]);
        EXPECT_EQ(got[2], f.platform.HostPathOf(got[1]));
        std::string size = shown[2];
        size.erase(std::remove(size.begin(), size.end(), ','), size.end());
        EXPECT_EQ(got[3], size);
        // mm/dd/yy and hh:mm:ss on the screen; yyyy-mm-ddThh:mm:ss in the file.
        ASSERT_EQ(got[4].size(), 19u) << got[4];
        // From 1995-03-15T14:05:09 the pieces at 5, 8 and 2 are 03, 15 and 95, joined to 03/15/95.
        // The rest from 10 on is T14:05:09.
        EXPECT_EQ(got[4].substr(5, 2) + "/" + got[4].substr(8, 2) + "/" + got[4].substr(2, 2),
                  shown[3]);
        EXPECT_EQ(got[4].substr(10), "T" + shown[5]);
        EXPECT_EQ(got[5], shown[4]);
    }
    EXPECT_EQ(csv[1][0], "A,\"QUOTED\".DLL");
    EXPECT_EQ(csv[2][2], f.d + "/LIB/Mixed.dll");
    const std::string raw = TempDrives::ReadFile(target);
    // 45 characters of header and CR LF make 47. The bytes are checked apart from the parsed rows,
    // because the csv reader hides how lines end and fields are quoted.
    EXPECT_EQ(raw.substr(0, 47), "Name,DOS path,Host path,Size,Modified,Version\r\n");
    EXPECT_NE(raw.find("\"A,\"\"QUOTED\"\".DLL\""), std::string::npos);
    EXPECT_EQ(f.window->StatusText(),
              QStringLiteral("Exported 4 files to ") + QString::fromStdString(target));
}

TEST(ListExport, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
    ListFixture f;
    const std::string dir = f.drives.Root() + "/out";
    const std::string target = dir + "/list.csv";
    TempDrives::WriteFile(target, "keep me");
    f.window->SetExportFileAsker(
        [&] { return std::optional<QString>(QString::fromStdString(target)); });
    // No answer is scripted, so the question is asked and the old content has to stay.
    f.Action("menuexport")->trigger();
    ASSERT_EQ(f.prompt.messages.size(), 1u);
    EXPECT_EQ(f.prompt.messages[0].text, target + " already exists. Replace it ?");
    EXPECT_EQ(f.prompt.messages[0].icon, MessageIcon::Question);
    EXPECT_EQ(f.prompt.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(f.prompt.messages[0].defaultButton, MessageAnswer::No);
    EXPECT_EQ(TempDrives::ReadFile(target), "keep me");

    f.prompt.messageAnswers = {MessageAnswer::Yes};
    f.Action("menuexport")->trigger();
    EXPECT_EQ(Lines(TempDrives::ReadFile(target)).size(), 6u);
    // Written beside the target and renamed over it: nothing else is left in the directory.
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"list.csv"});

    // A directory that cannot be written: the old file stays and the user is told.
    f.prompt.messages.clear();
    // Without write permission on the directory no temporary file can be made there, though the
    // old file can still be read.
    std::filesystem::permissions(
        dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const std::string before = TempDrives::ReadFile(target);
    f.prompt.messageAnswers = {MessageAnswer::Yes};
    f.Action("menuexport")->trigger();
    // Given back before any check can end the test, so the temporary tree can be removed.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    // Root is not bound by the permission bits and may write all the same, so the failure is
    // checked for other users only.
    if (::geteuid() != 0) {
        ASSERT_EQ(f.prompt.messages.size(), 2u);
        // The first message is the question about replacing. rfind with position 0 tests for a
        // prefix; the reason that follows the path is not compared.
        EXPECT_EQ(f.prompt.messages[1].text.rfind("The list could not be exported to " + target, 0),
                  0u);
        EXPECT_EQ(TempDrives::ReadFile(target), before);
    }
    // A directory that is not there: nothing is written, and the user is told why.
    f.prompt.messages.clear();
    const std::string nowhere = f.drives.Root() + "/missing/list.csv";
    f.window->SetExportFileAsker(
        [&] { return std::optional<QString>(QString::fromStdString(nowhere)); });
    f.Action("menuexport")->trigger();
    // One message only: with no file at the target there is nothing to ask about replacing.
    ASSERT_EQ(f.prompt.messages.size(), 1u);
    EXPECT_EQ(
        f.prompt.messages[0].text.rfind("The list could not be exported to " + nowhere + "\r", 0),
        0u);
    EXPECT_FALSE(std::filesystem::exists(f.drives.Root() + "/missing"));
    // Cancelled in the file dialog: nothing is asked or written.
    f.prompt.messages.clear();
    f.window->SetExportFileAsker([] { return std::optional<QString>(); });
    f.Action("menuexport")->trigger();
    EXPECT_TRUE(f.prompt.messages.empty());
}

}  // namespace
}  // namespace corvane
