/*
 * Drives a Calculator window through its named controls and checks what the user would see:
 * geometry, captions, display text, list rows, drag cursors and the clipboard. The fixture opens a
 * new window before a test and hands it a recording platform and a scripted prompt, from which the
 * tests read started command lines and messages. Helpers find controls by object name, click them
 * or send them mouse events, and the outcome is read back from the same widgets. A closed window
 * is destroyed by a deferred delete, so tests flush that event before they look at the window
 * pointer.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

#include "accessories/tests/RecordingPlatform.h"
#include "accessories/ui/Calculator.h"
#include "accessories/ui/HelpLauncher.h"
#include "platform/AppTitle.h"
#include "platform/testing/ScriptedPrompt.h"
#include "tests/support/TempDrive.h"
#include "widgets/ResizeScaler.h"

namespace corvane {
namespace {

using testing::RecordingPlatform;
using testing::ScriptedPrompt;
using testing::TempDrives;

class CalculatorWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The window keeps working with the fixture's platform and prompt, so it has to be gone
        // before those members are destroyed; TearDown sees to that.
        window = new Calculator(platform, &prompt);
        window->show();
    }
    void TearDown() override {
        // A test may already have closed the window. The QPointer is then null, and deleting null
        // does nothing.
        delete window.data();
        // Deferred deletes wait for an event loop that a test does not run, so they are sent by
        // hand; otherwise leftovers would live on into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QPushButton* Button(const char* name) {
        // The cast gives null for a missing control as well as for one that is no push button. The
        // failure is recorded with EXPECT, since ASSERT cannot be used in a function that returns
        // a value.
        auto* b = qobject_cast<QPushButton*>(window->Control(name));
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    void Click(const char* name) {
        if (QPushButton* b = Button(name)) b->click();
    }
    // Presses buttons named by their object names, separated by blanks.
    void ClickAll(const std::string& names) {
        // For "number(5) Operator(1)" the first blank is at 9, so the first name is characters 0
        // to 8 and the next starts at 10. No blank follows it, so the end is clamped from npos to
        // the length 21, and start becomes 22, which ends the loop. Names must be separated by
        // exactly one blank, as two would produce an empty name.
        std::size_t start = 0;
        while (start < names.size()) {
            const std::size_t end = std::min(names.find(' ', start), names.size());
            Click(names.substr(start, end - start).c_str());
            start = end + 1;
        }
    }
    // The text is returned untrimmed, so a leading blank or a trailing point counts in
    // comparisons: "8", " 8" and "8." are different displays.
    QString Display() { return Readout()->text(); }
    QLabel* Readout() { return qobject_cast<QLabel*>(window->Control("Readout")); }
    QListWidget* List(const char* name) {
        return qobject_cast<QListWidget*>(window->Control(name));
    }

    // A mouse button pressed on one control and released over another, as the user drags: the
    // pressed control keeps the mouse, so the move and the release go to it too.
    void Drag(QWidget* from, QPoint fromPos, QWidget* to, QPoint toPos,
              Qt::MouseButton button = Qt::LeftButton) {
        // Both points become global coordinates first, since the two controls have different
        // origins.
        const QPoint fromGlobal = from->mapToGlobal(fromPos);
        const QPoint toGlobal = to->mapToGlobal(toPos);
        // The three events follow Qt's convention: a press names its button and lists it as held,
        // a move names no button but lists the held one, and a release names the button with none
        // held any more.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(fromPos), QPointF(fromGlobal), button,
                          button, Qt::NoModifier);
        QApplication::sendEvent(from, &press);
        // The cursor has to be sampled between press and release, because the override cursor is
        // gone again when the drag ends. Without one a null image is stored.
        cursorDuringDrag = QApplication::overrideCursor() != nullptr
                               ? QApplication::overrideCursor()->pixmap().toImage()
                               : QImage();
        // The move and release positions are expressed in the pressed control's own coordinates
        // and may therefore lie outside its rectangle, even at negative values.
        const QPoint moveLocal = from->mapFromGlobal(toGlobal);
        QMouseEvent move(QEvent::MouseMove, QPointF(moveLocal), QPointF(toGlobal), Qt::NoButton,
                         button, Qt::NoModifier);
        QApplication::sendEvent(from, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(moveLocal), QPointF(toGlobal),
                            button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(from, &release);
    }
    // A list widget receives its mouse events through its viewport, and visualItemRect answers in
    // viewport coordinates, so drags start and end there and not on the list itself.
    QWidget* MemoryViewport() { return List("List1")->viewport(); }
    // The row must exist in the memory list, because its item is looked up without a check.
    QPoint RowCentre(int row) {
        QListWidget* l = List("List1");
        return l->visualItemRect(l->item(row)).center();
    }

    // Members are initialised in the order of their declaration, and platform takes its options
    // from drives, so drives must stay first.
    TempDrives drives;
    RecordingPlatform platform{drives.Options()};
    ScriptedPrompt prompt;
    // Becomes null by itself when the window is destroyed, which is how the tests see that closing
    // really deleted it.
    QPointer<Calculator> window;
    // Image of the override cursor shown while the latest Drag held the button, or a null image if
    // there was none.
    QImage cursorDuringDrag;
};

TEST_F(CalculatorWindowTest, OpensWithTitleClearedDisplayAndHiddenTrace) {
    EXPECT_EQ(window->windowTitle(), QString::fromLatin1(AppTitle));
    EXPECT_EQ(window->accessibleName(), QStringLiteral("Calculator"));
    EXPECT_EQ(Display(), QStringLiteral("0."));
    EXPECT_EQ(List("List1")->count(), 0);
    // A child of a window that is not shown reports itself invisible too, so these checks mean
    // something only because SetUp has shown the window.
    EXPECT_FALSE(List("List2")->isVisible());
    EXPECT_FALSE(Button("Command2")->isVisible());
    EXPECT_FALSE(Button("Command3")->isVisible());
    EXPECT_FALSE(window->Control("Label1")->isVisible());
    // The design size belongs to the central widget; the menu bar takes its height in addition to
    // it.
    EXPECT_EQ(window->centralWidget()->size(), QSize(Twips(5295), Twips(3390)));
}

TEST_F(CalculatorWindowTest, ControlsStandAtTheirPlacesWithTheirCaptions) {
    // The rectangle is relative to the control's parent, as geometry() reports it.
    struct Place {
        const char* name;
        const char* caption;
        QRect rect;
    };
    // The sq, sqr, abs and int buttons have places relative to Frame1. The last one ends at 1440 +
    // 495 = 1935, exactly the frame's width. The captions also tell which Operator index does what
    // in the later tests: 0 divides, 1 adds, 2 multiplies, 3 subtracts and 4 is the equals key.
    const Place places[] = {
        {"Readout", "", TwipsRect(300, 120, 2655, 375)},
        {"number(7)", "7", TwipsRect(240, 720, 495, 495)},
        {"number(5)", "5", TwipsRect(720, 1200, 495, 495)},
        {"number(3)", "3", TwipsRect(1200, 1680, 495, 495)},
        {"number(0)", "0", TwipsRect(240, 2280, 855, 375)},
        {"Decimal", ".", TwipsRect(1320, 2280, 375, 360)},
        {"Cancel", "C", TwipsRect(2040, 720, 495, 495)},
        {"CancelEntry", "CE", TwipsRect(2520, 720, 495, 495)},
        {"Operator(0)", "/", TwipsRect(2520, 1200, 495, 495)},
        {"Operator(1)", "+", TwipsRect(2040, 1680, 495, 495)},
        {"Operator(2)", "X", TwipsRect(2040, 1200, 495, 495)},
        {"Operator(3)", "-", TwipsRect(2520, 1680, 495, 495)},
        {"Operator(4)", "=", TwipsRect(1920, 2280, 615, 375)},
        {"past", "&Paste", TwipsRect(120, 2880, 615, 375)},
        {"cop", "&Copy", TwipsRect(720, 2880, 615, 375)},
        {"byby", "&Exit", TwipsRect(2280, 2880, 735, 375)},
        {"Command5", "&Delete", TwipsRect(3240, 0, 675, 195)},
        {"Command1", "&Trace", TwipsRect(4560, 0, 555, 195)},
        {"List1", "", TwipsRect(3240, 240, 1935, 1980)},
        {"List2", "", TwipsRect(3240, 1080, 1935, 1200)},
        {"Command2", "&Note", TwipsRect(3240, 2280, 495, 195)},
        {"Command3", "&Save", TwipsRect(4560, 2280, 615, 195)},
        {"Frame1", "", TwipsRect(3240, 2520, 1935, 735)},
        {"Command10", "sq", TwipsRect(0, 420, 495, 255)},
        {"Command7", "sqr", TwipsRect(480, 420, 495, 255)},
        {"Command8", "abs", TwipsRect(960, 420, 495, 255)},
        {"Command9", "int", TwipsRect(1440, 420, 495, 255)},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        QWidget* w = window->Control(p.name);
        // A missing control ends the whole test here, because the checks below dereference the
        // pointer.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), p.rect);
        // Controls without a caption, such as the lists and the frame, need an accessible name as
        // well.
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name).isEmpty());
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(b->text(), QString::fromLatin1(p.caption));
            // The ampersand marks the shortcut letter and must not reach a screen reader: "&Paste"
            // is announced as "Paste".
            EXPECT_EQ(b->accessibleName(), QString::fromLatin1(p.caption).remove(QLatin1Char('&')));
        }
    }
    // The display is read as the number it shows.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Readout())->text(QAccessible::Name),
              QStringLiteral("0."));
    EXPECT_EQ(List("List1")->accessibleName(), QStringLiteral("Memory list"));
    EXPECT_EQ(List("List2")->accessibleName(), QStringLiteral("Trace list"));
    // This parent is what makes the four function buttons' rectangles above relative to the frame.
    EXPECT_EQ(window->Control("Command10")->parentWidget(), window->Control("Frame1"));
    EXPECT_EQ(List("List1")->palette().color(QPalette::Base), QColor(224, 224, 224));
    EXPECT_TRUE(Readout()->font().bold());
    EXPECT_EQ(Readout()->font().pointSizeF(), 12.0);
    EXPECT_TRUE(Button("number(1)")->font().bold());
    EXPECT_EQ(Button("number(1)")->font().pointSizeF(), 13.5);
    EXPECT_EQ(Button("Cancel")->font().pointSizeF(), 12.0);
}

// Collects the widest texts the display may have to hold and measures them with the label's own
// font against the room it has for text.
TEST_F(CalculatorWindowTest, EveryResultFitsTheDisplayAtTheDesignSize) {
    // -1234567890123456 times 1 has more digits than a result shows: -1.23456789012346E+15.
    ClickAll(
        "Operator(3) number(1) number(2) number(3) number(4) number(5) number(6) number(7) "
        "number(8) number(9) number(0) number(1) number(2) number(3) number(4) number(5) "
        "number(6) Operator(4) Operator(2) number(1) Operator(4)");
    // The number has 16 digits and the display shows 15, so 1.234567890123456 is rounded up to
    // 1.23456789012346. The minus pressed first, on a cleared display, becomes the number's sign.
    ASSERT_EQ(Display(), QStringLiteral("-1.23456789012346E+15"));
    QStringList shown{Display()};
    // The widest a result can be: every digit, both signs, a three-digit exponent.
    for (const char* text : {"-8.88888888888888E+308", " 8.88888888888888E-308",
                             "-0.000888888888888888", " 0.000888888888888888"}) {
        // Pasting brings these extremes onto the display directly, without a calculation that
        // yields exactly these digits.
        QGuiApplication::clipboard()->setText(QString::fromLatin1(text));
        Click("past");
        shown << Display();
    }
    const int room = ReadoutTextWidth(Readout());
    for (const QString& text : shown) {
        // Measured with the font the label has now, so a change that widens the face or narrows
        // the label fails here.
        EXPECT_LE(QFontMetrics(Readout()->font()).horizontalAdvance(text), room)
            << text.toStdString();
    }
    // Narrowed, not made smaller: the display keeps its 12-point bold face.
    EXPECT_EQ(Readout()->font().pointSizeF(), 12.0);
    EXPECT_TRUE(Readout()->font().bold());
    EXPECT_GT(room, 150);
    // The window as it looks with the result, for a look at it.
    QGuiApplication::clipboard()->setText(QStringLiteral("-1.23456789012346E+15"));
    Click("past");
    // A picture is written only when the environment variable is set. The result of save is
    // ignored, so a directory that does not exist costs the picture but does not fail the test.
    if (const QByteArray shot = qgetenv("CORVANE_SCREENSHOT_DIR"); !shot.isEmpty()) {
        window->grab().save(QString::fromLocal8Bit(shot) + QStringLiteral("/calculator.png"));
    }
}

TEST_F(CalculatorWindowTest, MenusHaveTheirCaptions) {
    QStringList titles;
    // These are the top-level entries alone; the items inside the menus are found by object name
    // below.
    for (QAction* a : window->menuBar()->actions()) titles << a->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("&File"), QStringLiteral("&Help")}));
    auto* exit = window->findChild<QAction*>(QStringLiteral("menuexit"));
    auto* index = window->findChild<QAction*>(QStringLiteral("menuindex"));
    ASSERT_NE(exit, nullptr);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(exit->text(), QStringLiteral("&Exit"));
    EXPECT_EQ(index->text(), QStringLiteral("&Index"));
}

TEST_F(CalculatorWindowTest, ButtonsForwardToTheCalculation) {
    ClickAll("number(5) Operator(1) number(3) Operator(4)");
    EXPECT_EQ(Display(), QStringLiteral("8"));
    ClickAll("Cancel number(7) Operator(0) number(2) Operator(4)");
    EXPECT_EQ(Display(), QStringLiteral("3.5"));
    // The second operator completes the first operation: 9 X 4 gives 36, and 36 - 6 gives 30.
    ClickAll("Cancel number(9) Operator(2) number(4) Operator(3) number(6) Operator(4)");
    EXPECT_EQ(Display(), QStringLiteral("30"));
    // A digit after a result starts a new number. CE drops the 1.5 typed so far, then 2 is squared
    // to 4. A non-negative result of a function key carries a leading blank, unlike the results of
    // the equals key above.
    ClickAll("number(1) Decimal number(5) CancelEntry number(2) Command10");
    EXPECT_EQ(Display(), QStringLiteral(" 4"));
    // Works on the 4 left by the line before and takes its square root, so the two calls must stay
    // in this order.
    ClickAll("Command7");
    EXPECT_EQ(Display(), QStringLiteral(" 2"));
    ClickAll("Cancel Operator(3) number(8) Command8");
    EXPECT_EQ(Display(), QStringLiteral(" 8"));
    // The int key rounds down and not towards zero: -2.5 becomes -3.
    ClickAll("Cancel Operator(3) number(2) Decimal number(5) Command9");
    EXPECT_EQ(Display(), QStringLiteral("-3"));
}

TEST_F(CalculatorWindowTest, DivisionByZeroShowsTheMessage) {
    ClickAll("number(9) Operator(0) number(0) Operator(4)");
    // Asserted, since the next lines index the first message.
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "Can't divide by zero");
    EXPECT_EQ(prompt.messages[0].icon, MessageIcon::Exclamation);
    // The failed division leaves the dividend 9 on the display, not the 0 that was typed last.
    EXPECT_EQ(Display(), QStringLiteral("9."));
}

TEST_F(CalculatorWindowTest, TraceSwitchesTheListsAndTheirHeights) {
    // Pressed before the trace is switched on, so neither the 5 nor the plus may appear in the
    // rows compared below.
    ClickAll("number(5) Operator(1)");
    Click("Command1");
    EXPECT_TRUE(List("List2")->isVisible());
    EXPECT_TRUE(Button("Command2")->isVisible());
    EXPECT_TRUE(Button("Command3")->isVisible());
    // With the trace open the memory list is cut to a height of 810 to make room for the trace
    // list, which begins at 1080.
    EXPECT_EQ(List("List1")->geometry(), TwipsRect(3240, 240, 1935, 810));
    ClickAll("number(3) Operator(4)");
    QStringList rows;
    for (int i = 0; i < List("List2")->count(); ++i) rows << List("List2")->item(i)->text();
    // The typed operand, the operator key and the result take one row apiece, and the newest row
    // becomes the current one.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("3."), QStringLiteral("="), QStringLiteral("8")}));
    EXPECT_EQ(List("List2")->currentRow(), 2);

    Click("Command1");
    EXPECT_FALSE(List("List2")->isVisible());
    EXPECT_FALSE(Button("Command2")->isVisible());
    EXPECT_FALSE(Button("Command3")->isVisible());
    // Switching the trace off gives a height of 2000, not the 1980 the list has when the window
    // opens.
    EXPECT_EQ(List("List1")->geometry(), TwipsRect(3240, 240, 1935, 2000));
    Click("Command1");
    // Switching the trace on again starts with an empty list; the three earlier rows are not kept.
    EXPECT_EQ(List("List2")->count(), 0);
}

TEST_F(CalculatorWindowTest, ResizingScalesTheControlsAndKeepsTheTraceHeight) {
    // Switched on before resizing, so that the scaling is tested on the reduced list height and
    // not on the one at opening.
    Click("Command1");
    const QSize design = window->centralWidget()->size();
    // Only the central area is to double. The menu bar keeps its height, so the window grows by
    // one design height instead of being doubled; the assertion below confirms the sum.
    window->resize(window->width() * 2, window->height() + design.height());
    ASSERT_EQ(window->centralWidget()->size(), QSize(design.width() * 2, design.height() * 2));
    const QRect list1 = List("List1")->geometry();
    const QRect designList1 = TwipsRect(3240, 240, 1935, 810);
    // One pixel of tolerance allows for rounding when twips are converted and scaled.
    EXPECT_NEAR(list1.height(), designList1.height() * 2, 1);
    EXPECT_NEAR(list1.width(), designList1.width() * 2, 1);
    EXPECT_NEAR(window->Control("Readout")->width(), TwipsRect(300, 120, 2655, 375).width() * 2, 1);
    Click("Command1");
    // The height set by the switch must follow the current scale as well: 2000 twips doubled, not
    // the plain design value.
    EXPECT_NEAR(List("List1")->height(), TwipsRect(0, 0, 0, 2000).height() * 2, 1);
}

TEST_F(CalculatorWindowTest, NoteAsksThroughThePromptAndSaveThroughTheFileDialog) {
    Click("Command1");
    ClickAll("number(4) Operator(1)");
    // The answer has to be queued before Note is clicked, because the click asks for it at once.
    prompt.inputAnswers = {std::string("subtotal")};
    const QString target = QString::fromStdString(drives.ProgramHostDir() + "/TRACE.TXT");
    // Takes the place of the file dialog, which would wait for a user. The lambda refers to the
    // local target, so Save may be clicked only while this test's scope is alive.
    window->SetTraceFileAsker([&target](const QString&) { return target; });
    Click("Command2");
    ASSERT_EQ(List("List2")->count(), 3);
    EXPECT_EQ(List("List2")->item(2)->text(), QStringLiteral("subtotal"));
    Click("Command3");
    // One input in total: Note used the prompt, while Save got its file name from the asker.
    ASSERT_EQ(prompt.inputs.size(), 1u);
    // The file holds one trace row per line in list order, with CR LF after the last row too.
    EXPECT_EQ(TempDrives::ReadFile(drives.ProgramHostDir() + "/TRACE.TXT"),
              "4.\r\n+\r\nsubtotal\r\n");
}

TEST_F(CalculatorWindowTest, DragFromDisplayToMemoryAndBack) {
    ClickAll("number(1) number(2)");
    // Dropping the display on the memory list stores its text and makes the new entry current.
    Drag(Readout(), QPoint(5, 5), MemoryViewport(), QPoint(10, 10));
    EXPECT_EQ(cursorDuringDrag, window->DragIcon(DragFromDisplay).pixmap().toImage());
    EXPECT_FALSE(window->Dragging());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(List("List1")->count(), 1);
    EXPECT_EQ(List("List1")->item(0)->text(), QStringLiteral("12."));
    EXPECT_EQ(List("List1")->currentRow(), 0);

    ClickAll("Cancel number(3) number(4)");
    // Stores 34 as the second entry, which the drag back onto the display picks up as row 1.
    Drag(Readout(), QPoint(5, 5), MemoryViewport(), QPoint(10, 40));
    ASSERT_EQ(List("List1")->count(), 2);

    // The second entry dragged onto the display counts as a typed number.
    ClickAll("Cancel number(2) Operator(2)");
    Drag(MemoryViewport(), RowCentre(1), Readout(), QPoint(20, 10));
    EXPECT_EQ(cursorDuringDrag, window->DragIcon(DragFromMemory).pixmap().toImage());
    // The two icons must differ, or the cursor checks could not tell one drag direction from the
    // other.
    EXPECT_NE(window->DragIcon(DragFromMemory).pixmap().toImage(),
              window->DragIcon(DragFromDisplay).pixmap().toImage());
    EXPECT_EQ(Display(), QStringLiteral("34."));
    EXPECT_EQ(List("List1")->currentRow(), 1);
    // The dropped 34 serves as the second operand: 2 X 34 is 68.
    Click("Operator(4)");
    EXPECT_EQ(Display(), QStringLiteral("68"));
}

TEST_F(CalculatorWindowTest, DropsElsewhereOrOnTheSourceDoNothing) {
    ClickAll("number(6)");
    // Neither the display itself nor a digit button accepts the display's number, so nothing is
    // stored and the 9 is not typed.
    Drag(Readout(), QPoint(5, 5), Readout(), QPoint(30, 10));
    Drag(Readout(), QPoint(5, 5), Button("number(9)"), QPoint(5, 5));
    EXPECT_EQ(List("List1")->count(), 0);
    EXPECT_EQ(Display(), QStringLiteral("6."));
    // A drag with the right mouse button works like one with the left.
    Drag(Readout(), QPoint(5, 5), MemoryViewport(), QPoint(5, 5), Qt::RightButton);
    ASSERT_EQ(List("List1")->count(), 1);
    // An entry dropped on its own list is neither copied nor removed.
    Drag(MemoryViewport(), RowCentre(0), MemoryViewport(), QPoint(5, 60));
    EXPECT_EQ(List("List1")->count(), 1);
    // Lands on the bare window background, which takes nothing, so the display keeps its 6.
    Drag(MemoryViewport(), RowCentre(0), window->centralWidget(), QPoint(2, 2));
    EXPECT_EQ(Display(), QStringLiteral("6."));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(CalculatorWindowTest, DeleteRemovesTheSelectedMemoryEntry) {
    for (const char* digit : {"number(1)", "number(2)", "number(3)"}) {
        // Cancel comes first so that the digits stay separate numbers and do not run together as
        // 12 and 123.
        ClickAll(std::string("Cancel ") + digit);
        // The drop point is the same three times, yet new entries go to the end of the list, so
        // the rows read 1, 2, 3.
        Drag(Readout(), QPoint(5, 5), MemoryViewport(), QPoint(5, 5));
    }
    ASSERT_EQ(List("List1")->count(), 3);
    List("List1")->setCurrentRow(2);
    Drag(MemoryViewport(), RowCentre(2), Readout(), QPoint(5, 5));  // selects row 2 as well
    EXPECT_EQ(Display(), QStringLiteral("3."));
    Click("Command5");
    ASSERT_EQ(List("List1")->count(), 2);
    EXPECT_EQ(List("List1")->item(1)->text(), QStringLiteral("2."));
    // After a deletion the first entry becomes current, not the neighbour of the deleted one.
    EXPECT_EQ(List("List1")->currentRow(), 0);
}

TEST_F(CalculatorWindowTest, CopyAndPasteUseTheClipboard) {
    ClickAll("number(4) number(2)");
    Click("cop");
    // The copied text is the display's own, including the trailing point of a typed number.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("42."));
    QGuiApplication::clipboard()->setText(QStringLiteral("2.5"));
    Click("past");
    EXPECT_EQ(Display(), QStringLiteral("2.5"));
    // A pasted number counts as an operand: 2.5 X 4 is 10.
    ClickAll("Operator(2) number(4) Operator(4)");
    EXPECT_EQ(Display(), QStringLiteral("10"));
    QGuiApplication::clipboard()->clear();
    Click("past");
    // Pasting from an empty clipboard blanks the display, which the copy check below relies on.
    EXPECT_EQ(Display(), QString());
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    Click("cop");  // an empty display copies nothing
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

TEST_F(CalculatorWindowTest, ExitAndFileExitCloseTheWindow) {
    Click("byby");
    // Closing only schedules the deletion; the pointer turns null once the event has been sent.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());

    // A second window is needed to try the menu's way out. It goes into the fixture's pointer, so
    // TearDown removes it should the menu fail to.
    window = new Calculator(platform, &prompt);
    window->show();
    window->findChild<QAction*>(QStringLiteral("menuexit"))->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(CalculatorWindowTest, HelpIndexStartsTheHelpViewerNotModal) {
    window->findChild<QAction*>(QStringLiteral("menuindex"))->trigger();
    ASSERT_EQ(platform.started.size(), 1u);
    // The viewer gets the manual's DOS path in the program directory, not a path of the host
    // system.
    EXPECT_EQ(platform.started[0], "winhelp.exe C:\\CORVANE\\corvan.hlp");
    ASSERT_NE(OpenHelpLauncher(), nullptr);
    EXPECT_FALSE(OpenHelpLauncher()->isModal());
    // The launcher is not owned by the fixture, so it is deleted here, while the platform it was
    // given still exists.
    delete OpenHelpLauncher();
}

// Runs without the fixture because ShowCalculator itself creates the window and must find none
// open at first.
TEST(CalculatorWindow, ReopeningStartsAfreshAndShowCalculatorKeepsOneWindow) {
    TempDrives drives;
    HostPlatform platform(drives.Options());
    QPointer<Calculator> first = ShowCalculator(platform, nullptr);
    ASSERT_FALSE(first.isNull());
    // Changes the trace switch and the display, so the second window has something it could
    // wrongly inherit.
    first->Engine().ToggleTrace();
    first->Engine().Digit(5);
    // While the window is open, a further request returns it instead of creating another.
    EXPECT_EQ(ShowCalculator(platform, nullptr), first.data());
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(first.isNull());

    QPointer<Calculator> second = ShowCalculator(platform, nullptr);
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(second->Engine().Display(), "0.");
    EXPECT_FALSE(second->Engine().TraceOn());
    EXPECT_TRUE(second->Engine().MemoryList().empty());
    // Deleted by hand because the platform is a local object that ends with this test.
    delete second.data();
}

}  // namespace
}  // namespace corvane
