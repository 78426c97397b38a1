// The main window on the desktop: File, Go to Folder with DOS and host paths, the drives' tooltips,
// type-ahead in the directory list, the folder and options kept for the next start, access keys,
// the focus mark, the colours on a light and a dark palette (measured on the rendered window), and
// the status line shortened in its middle.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTest>
#include <QToolTip>
#include <filesystem>
#include <map>
#include <set>

#include "accessories/ui/Calculator.h"
#include "app/core/FolderMemory.h"
#include "app/core/Settings.h"
#include "app/tests/MainWindowTesting.h"
#include "app/ui/MainWindow.h"
#include "fileops/ui/CopyDestDialog.h"
#include "platform/HostPlatform.h"
#include "platform/testing/ScriptedPrompt.h"
#include "tests/support/TempDrive.h"
#include "widgets/DesktopKit.h"
#include "widgets/DriveDirLists.h"

namespace corvane {
namespace {

using testing::ScriptedPrompt;
using testing::TempDrives;

// D:\ with a few folders to go to.
struct Fixture : testing::MainWindowFixture {
    // The folders are made before Open(), so they are already on disk when the window is created
    // and first reads D:.
    Fixture() : MainWindowFixture(false) {
        TempDrives::MakeDir(d + "/Games/Old");
        TempDrives::MakeDir(d + "/Work");
        TempDrives::MakeDir(d + "/Windows/System");
        TempDrives::MakeDir(d + "/Winamp");
        Open();
    }
};

// Each case queues an answer for the scripted prompt, triggers the menu action and compares the
// folder shown afterwards. All cases share one window, so a case starts from the folder the last
// accepted one left. The refused cases stand at the end and must all stay on D:\, where "d:" put
// them.
TEST(GoToFolder, TakesDosAndHostPathsAndRefusesUnknownOnesChangingNothing) {
    Fixture f;
    auto* go = f.window->findChild<QAction*>(QStringLiteral("menugoto"));
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));

    // One answer to the prompt and the upper-case DOS path the window must then show.
    struct Case {
        std::string typed;
        std::string shown;  // "" : refused
    };
    const std::string host = f.d + "/Games/Old";
    const std::vector<Case> cases = {
        {"d:\\windows\\system", "D:\\WINDOWS\\SYSTEM"},
        {"D:/Work/", "D:\\WORK"},
        {host, "D:\\GAMES\\OLD"},
        {f.d, "D:\\"},
        {"d:", "D:\\"},
        {"D:\\NOSUCH", ""},
        {f.d + "/nosuch", ""},
        {"/proc/../nowhere-at-all", ""},
        {"Q:\\", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string before = f.window->ChosenDirectory();
        // The message list grows over the cases. Emptying it here lets the check below count the
        // messages of this case alone.
        f.prompt.messages.clear();
        // The answer has to be queued before trigger(), because the prompt is asked while the
        // action runs.
        f.prompt.inputAnswers.push_back(c.typed);
        go->trigger();
        // The prompt must offer the folder shown before the command, whether or not the answer is
        // then accepted.
        ASSERT_EQ(f.prompt.inputs.back().proposed, before);
        if (c.shown.empty()) {
            EXPECT_EQ(f.window->ChosenDirectory(), before);
            ASSERT_EQ(f.prompt.messages.size(), 1u);
            EXPECT_NE(f.prompt.messages[0].text.find(c.typed), std::string::npos)
                << f.prompt.messages[0].text;
            // A refusal must leave the platform's own current directory alone too, not just the
            // folder the window shows.
            EXPECT_EQ(f.platform.CurrentDirectory(f.platform.CurrentDrive()), before);
        } else {
            // The text after << is evaluated only if the check fails, that is when the list has an
            // entry, so index 0 is valid there.
            EXPECT_TRUE(f.prompt.messages.empty()) << f.prompt.messages[0].text;
            EXPECT_EQ(f.window->ChosenDirectory(), c.shown);
            // The first two characters of the expected path are the drive, "D:" from "D:\WORK",
            // and the drive box has to follow the folder.
            EXPECT_EQ(f.Get<DosDriveList>("Drive1")->Drive(), c.shown.substr(0, 2));
        }
    }
}

TEST(DriveList, EachDriveTellsWhatItStandsFor) {
    Fixture f;
    // Z: is added after the fixture has opened its window, so the test builds its own platform
    // from the drive options as they now stand and hangs a separate list on it.
    f.drives.AddDriveAt('Z', "/");
    HostPlatform platform(f.drives.Options());
    DosDriveList list(platform);
    std::map<std::string, QString> tips;
    for (int i = 0; i < list.count(); ++i) {
        // The item's data is its drive with a colon, such as "C:", which serves as the key for
        // looking up the tooltips below.
        tips[list.itemData(i).toString().toStdString()] =
            list.itemData(i, Qt::ToolTipRole).toString();
        EXPECT_EQ(list.itemData(i, Qt::AccessibleTextRole), list.itemData(i, Qt::ToolTipRole));
    }
    EXPECT_EQ(tips["C:"], QStringLiteral("c: [drive_c]"));
    EXPECT_EQ(tips["Z:"], QStringLiteral("z: [/]"));
    // D: lies outside the prefix: its host directory.
    EXPECT_EQ(tips["D:"], QStringLiteral("d: [") +
                              QString::fromStdString(std::filesystem::canonical(f.d).string()) +
                              QStringLiteral("]"));
    // Choosing a drive must also give the closed box that drive's tooltip and accessible
    // description, not just the item in its list.
    list.SetDrive("Z:");
    EXPECT_EQ(list.toolTip(), QStringLiteral("z: [/]"));
    EXPECT_EQ(list.accessibleDescription(), QStringLiteral("z: [/]"));
}

// The names starting with w are Winamp, Windows and Work. The test first reaches Work by two
// letters typed together, then steps through the others by single ones.
TEST(DirectoryList, TypedLettersSelectTheNextNameThatStartsWithThem) {
    Fixture f;
    auto* dir = f.Get<DosDirList>("Dir1");
    dir->setFocus();
    // The item text is trimmed, so blanks around a name do not matter to the comparison.
    const auto current = [dir] { return dir->currentItem()->text().trimmed().toStdString(); };
    QTest::keyClicks(dir, QStringLiteral("wo"));
    EXPECT_EQ(current(), "work");
    // Letters typed within Qt's keyboard input interval count as one search. Without waiting past
    // it, the next w would extend "wo" to "wow" and match nothing.
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    // The search goes on from the current item: from work, the last w name, it wraps round to
    // winamp.
    QTest::keyClicks(dir, QStringLiteral("w"));
    EXPECT_EQ(current(), "winamp");
    QTest::keyClicks(dir, QStringLiteral("w"));  // the same letter again: the next one
    EXPECT_EQ(current(), "windows");
    // Typing only moves the selection. Return is what opens the folder and changes the chosen
    // directory.
    QTest::keyClick(dir, Qt::Key_Return);
    EXPECT_EQ(f.window->ChosenDirectory(), "D:\\WINDOWS");
}

// A first window searches D:\GAMES, moves on to D:\WORK and closes. The files it leaves are
// checked, then a second window is opened on the same drives and must show the searched folder and
// the options again.
TEST(RememberedState, TheLastFolderSearchedAndTheOptionsComeBackAtTheNextStart) {
    Fixture f;
    f.prompt.inputAnswers.push_back("D:\\GAMES");
    f.window->GoToFolderCommand();
    f.Get<QCheckBox>("chkdups")->setChecked(true);
    f.Get<QCheckBox>("chkrecurse")->setChecked(false);
    f.Get<QCheckBox>("chkother")->setChecked(true);
    f.Get<QLineEdit>("txtother")->setText(QStringLiteral("*.EXE"));
    f.window->SearchCommand();
    // Moving on after the search is not the folder searched.
    f.prompt.inputAnswers.push_back("D:\\WORK");
    f.window->GoToFolderCommand();
    // The window is closed and destroyed before the files are read, so they are examined in the
    // state it leaves behind.
    f.window->close();
    f.window.reset();

    const std::string settings = f.drives.ProgramHostDir() + "/corvan.fil";
    const std::string fil = TempDrives::ReadFile(settings);
    EXPECT_EQ(fil.substr(0, 7), ".main\r\n");
    // One line for the ".main" header and one for each setting, hence SettingsCount + 1 line ends.
    EXPECT_EQ(std::count(fil.begin(), fil.end(), '\n'), SettingsCount + 1) << fil;
    const std::string ini = TempDrives::ReadFile(f.drives.ProgramHostDir() + "/corvane.ini");
    EXPECT_NE(ini.find("folder=D:\\GAMES\r\n"), std::string::npos) << ini;

    // The current directory is moved off D: first, so that D:\GAMES in the new window can come
    // only from the remembered state.
    f.platform.ChangeDirectory("C:\\");
    f.Open();
    EXPECT_EQ(f.window->ChosenDirectory(), "D:\\GAMES");
    EXPECT_TRUE(f.Get<QCheckBox>("chkdups")->isChecked());
    EXPECT_FALSE(f.Get<QCheckBox>("chkrecurse")->isChecked());
    EXPECT_TRUE(f.Get<QCheckBox>("chkother")->isChecked());
    // This box was not touched in the first window, so it must come back unchecked.
    EXPECT_FALSE(f.Get<QCheckBox>("chkdll")->isChecked());
    EXPECT_EQ(f.Get<QLineEdit>("txtother")->text(), QStringLiteral("*.EXE"));
}

// The stored folder does not exist, so the window must start in the platform's current directory,
// here D:\WORK. The dlls=1 line after it must still take effect, and the line without an equals
// sign must do no harm.
TEST(RememberedState, AFolderThatIsGoneLeavesTheStartFolder) {
    Fixture f;
    // The first window is gone before the file is written by hand, and the window opened below is
    // the one that reads it.
    f.window.reset();
    TempDrives::WriteFile(f.drives.ProgramHostDir() + "/corvane.ini",
                          "[corvane]\r\nfolder=D:\\GONE\r\ndlls=1\r\nrubbish\r\n");
    f.platform.ChangeDirectory("D:\\WORK");
    f.Open();
    EXPECT_EQ(f.window->ChosenDirectory(), "D:\\WORK");
    EXPECT_TRUE(f.Get<QCheckBox>("chkdll")->isChecked());
}

// Every access key of the window's check boxes, buttons and menu titles, and the letters used.
TEST(Keyboard, EveryCheckBoxHasAnAccessKeyNoOtherControlUses) {
    Fixture f;
    // A multiset keeps repeats, so count() tells how many controls claim a letter: two controls
    // with Alt+S give 2 and fail the check.
    std::multiset<QChar> keys;
    // Gives the letter after the first ampersand in lower case, so "D&LLs" yields l. A text
    // without an ampersand, or with one at its very end, yields a null QChar.
    const auto keyOf = [](const QString& text) {
        const int amp = text.indexOf(QLatin1Char('&'));
        return amp < 0 || amp + 1 >= text.size() ? QChar() : text[amp + 1].toLower();
    };
    for (auto* box : f.window->findChildren<QCheckBox*>()) {
        // findChildren() also descends into child windows, whose access keys work apart from the
        // main window's, so those are passed over.
        if (box->window() != f.window.get()) continue;
        SCOPED_TRACE(box->objectName().toStdString());
        EXPECT_FALSE(keyOf(box->text()).isNull()) << box->text().toStdString();
        keys.insert(keyOf(box->text()));
    }
    // The wait window's Stop is a window of its own (Alt+S there does not reach Search).
    for (auto* b : f.window->findChildren<QPushButton*>()) {
        if (b->window() == f.window.get()) keys.insert(keyOf(b->text()));
    }
    for (QAction* m : f.window->menuBar()->actions()) keys.insert(keyOf(m->text()));
    for (QChar k : keys) {
        // Buttons and menu titles without an access key were inserted as null characters. Several
        // of them may share that value without being a clash.
        if (!k.isNull()) {
            EXPECT_EQ(keys.count(k), 1u) << "Alt+" << QString(k).toStdString();
        }
    }
    EXPECT_EQ(f.Get<QCheckBox>("chkdll")->text(), QStringLiteral("D&LLs"));
    // A screen reader must get the plain name, with the ampersand taken out.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(f.Get("chkdll"))->text(QAccessible::Name),
              QStringLiteral("DLLs"));
}

// One ring serves the controls in turn: as focus moves, it must take the new control as its
// target, move under that control's parent and enclose its geometry.
TEST(Keyboard, TheFocusedControlIsAlwaysMarked) {
    Fixture f;
    f.window->show();
    // Focus takes effect in the active window, so the window is shown and activated before
    // setFocus() is called.
    QApplication::setActiveWindow(f.window.get());
    auto* ring = f.window->findChild<FocusRing*>(QString(), Qt::FindChildrenRecursively);
    ASSERT_NE(ring, nullptr);
    for (const char* name : {"lstfiles", "chkdll", "Drive1", "Dir1", "cmdstart", "command1"}) {
        SCOPED_TRACE(name);
        QWidget* w = f.Get(name);
        w->setFocus(Qt::TabFocusReason);
        // Pending events are handled first, so that the ring has been moved and shown before it is
        // examined.
        QApplication::processEvents();
        ASSERT_EQ(ring->Target(), w);
        EXPECT_TRUE(ring->isVisible());
        EXPECT_EQ(ring->parentWidget(), w->parentWidget());
        EXPECT_TRUE(ring->geometry().contains(w->geometry()));
        // Drawn over the control's edge, in the palette's highlight colour.
        const QImage shot = w->window()->grab().toImage();
        // A point one pixel in from the ring's left edge, halfway down, where its line is drawn.
        // It is mapped to the window because the picture is of the whole window.
        const QPoint corner = ring->mapTo(w->window(), QPoint(1, ring->height() / 2));
        EXPECT_EQ(shot.pixelColor(corner),
                  ring->palette().color(QPalette::Active, QPalette::Highlight));
    }
}

// Text and background of a rendered region: the commonest colour is the background, the colour
// farthest from it in luminance the text.
std::pair<QColor, QColor> TextAndBackground(const QImage& image) {
    // Counts how often each colour occurs in the picture, so the result needs no knowledge of
    // where the glyphs lie.
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (auto [rgb, n] : counts) {
        // On a tie the first colour in map order stays, since only a larger count replaces it.
        if (n > most) most = n, background = rgb;
    }
    QColor text;
    double best = 0;
    for (auto [rgb, n] : counts) {
        const double r = ContrastRatio(QColor(rgb), QColor(background));
        if (r > best) best = r, text = QColor(rgb);
    }
    return {text, QColor(background)};
}

// Window and Base are the same grey here, so a list and the window around it share one ground. The
// two-argument setColor() sets a role for the active, inactive and disabled groups alike.
QPalette DarkPalette() {
    // As qt6ct's "darker" scheme gives it.
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x3d, 0x3d, 0x3d));
    p.setColor(QPalette::WindowText, QColor(0xe7, 0xe4, 0xe0));
    p.setColor(QPalette::Base, QColor(0x3d, 0x3d, 0x3d));
    p.setColor(QPalette::AlternateBase, QColor(0x4a, 0x4a, 0x4a));
    p.setColor(QPalette::Text, QColor(0xe7, 0xe4, 0xe0));
    p.setColor(QPalette::Button, QColor(0x42, 0x42, 0x42));
    p.setColor(QPalette::ButtonText, QColor(0xe7, 0xe4, 0xe0));
    p.setColor(QPalette::Highlight, QColor(0x12, 0x60, 0x8a));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

// Sets the application's palette for one scope. The member initializer saves the old palette
// before the constructor body replaces it, and the destructor puts it back even if a failed ASSERT
// leaves the test early.
struct PaletteScope {
    QPalette saved = QApplication::palette();
    explicit PaletteScope(const QPalette& p) { QApplication::setPalette(p); }
    ~PaletteScope() { QApplication::setPalette(saved); }
};

// Gives the window something to measure: two files found by a search for DLLs, and a text in the
// status line. A failed ASSERT returns from this helper alone, and the calling test goes on.
void FillListAndStatus(Fixture& f) {
    TempDrives::WriteFile(f.d + "/Work/ALPHA.DLL", "x");
    TempDrives::WriteFile(f.d + "/Work/BETA.DLL", "xy");
    f.prompt.inputAnswers.push_back("D:\\WORK");
    f.window->GoToFolderCommand();
    f.Get<QCheckBox>("chkdll")->setChecked(true);
    f.window->SearchCommand();
    ASSERT_EQ(f.window->Rows().RowCount(), 2);
    f.Get<QLabel>("info")->setText(QStringLiteral("Begin the next search"));
}

// The light palette is held to the program's exact colours. On the dark one the grounds must be
// the palette's, and the texts need only enough contrast.
TEST(Palettes, TheProgramsColoursOnALightPaletteAndLegibleOnesOnADarkOne) {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    struct Case {
        const char* name;
        QPalette palette;
        bool dark;
    };
    const Case cases[] = {{"light", QApplication::style()->standardPalette(), false},
                          {"dark", DarkPalette(), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the fixture, so the window is built under this palette and destroyed
        // before the old one returns.
        PaletteScope scope(c.palette);
        Fixture f;
        FillListAndStatus(f);
        f.window->show();
        QApplication::processEvents();
        auto* files = f.Get<QListView>("lstfiles");
        // A selected or current row would bring highlight colours into the picture and could be
        // taken for the text or the ground.
        files->clearSelection();
        files->setCurrentIndex(QModelIndex());
        const auto [listText, listBack] = TextAndBackground(files->viewport()->grab().toImage());
        const auto [stripText, stripBack] = TextAndBackground(f.Get("info")->grab().toImage());
        const auto [boxText, boxBack] = TextAndBackground(f.Get("chkdups")->grab().toImage());
        if (!c.dark) {
            EXPECT_EQ(listText, QColor(0, 0, 255));
            EXPECT_EQ(stripBack, QColor(192, 192, 192));
            EXPECT_EQ(stripText, QColor(192, 0, 0));
            EXPECT_EQ(boxText, QColor(0, 0, 255));
            continue;
        }
        EXPECT_EQ(listBack, c.palette.color(QPalette::Base));
        EXPECT_EQ(stripBack, c.palette.color(QPalette::Window));
        // Glyph edges are blended; the text's own colour is the one farthest from the ground.
        EXPECT_GE(ContrastRatio(listText, listBack), 4.5) << listText.name().toStdString();
        EXPECT_GE(ContrastRatio(stripText, stripBack), 4.5) << stripText.name().toStdString();
        EXPECT_GE(ContrastRatio(boxText, boxBack), 4.5) << boxText.name().toStdString();
        // A picture is saved only if this environment variable names a directory. The checks do
        // not depend on it.
        if (const char* dir = std::getenv("CORVANE_SCREENSHOT_DIR")) {
            f.window->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/main-dark.png"));
        }
    }
}

// The secondary windows on a dark palette: every text of theirs stands out from its ground.
TEST(Palettes, TheOtherWindowsOnADarkPaletteAreLegible) {
    // The style is set here as well, so the test does not depend on another one having run before
    // it.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    PaletteScope scope(DarkPalette());
    Fixture f;
    FillListAndStatus(f);
    f.window->show();
    const char* dir = std::getenv("CORVANE_SCREENSHOT_DIR");
    const auto save = [dir](QWidget* w, const char* name) {
        if (dir != nullptr)
            w->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name));
    };

    f.window->ShowAnalysis();
    // The active window serves as a first candidate if it is not the main window. A visible
    // top-level window named "anal" found by the loop replaces it.
    auto* analysis = qobject_cast<QWidget*>(
        QApplication::activeWindow() != f.window.get() ? QApplication::activeWindow() : nullptr);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QStringLiteral("anal") && w->isVisible()) analysis = w;
    }
    ASSERT_NE(analysis, nullptr);
    QApplication::processEvents();
    save(analysis, "analysis-dark.png");
    auto* rows = analysis->findChild<QListWidget*>();
    ASSERT_NE(rows, nullptr);
    const auto [rowText, rowBack] = TextAndBackground(rows->viewport()->grab().toImage());
    EXPECT_GE(ContrastRatio(rowText, rowBack), 4.5);
    for (auto* heading : analysis->findChildren<QLabel*>()) {
        // Hidden or empty labels have no text to measure, so they are left out.
        if (!heading->isVisible() || heading->text().isEmpty()) continue;
        SCOPED_TRACE(heading->text().toStdString());
        const auto [text, back] = TextAndBackground(heading->grab().toImage());
        EXPECT_GE(ContrastRatio(text, back), 4.5);
    }
    analysis->close();

    f.window->ShowCalculator();
    QWidget* calculator = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QStringLiteral("Calculator") && w->isVisible()) calculator = w;
    }
    ASSERT_NE(calculator, nullptr);
    // A blank picture would give no text colour, so a 7 is entered and dropped on the memory
    // before the calculator's parts are measured.
    auto& engine = qobject_cast<Calculator*>(calculator)->Engine();
    engine.Digit(7);
    engine.StartDragFromDisplay();
    engine.DropOnMemory();
    qobject_cast<QPushButton*>(calculator->findChild<QWidget*>(QStringLiteral("number(7)")))
        ->click();
    QApplication::processEvents();
    save(calculator, "calculator-dark.png");
    for (const char* name : {"number(7)", "Operator(1)", "Readout", "List1"}) {
        SCOPED_TRACE(name);
        QWidget* key = calculator->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(key, nullptr);
        const auto [keyText, keyBack] = TextAndBackground(key->grab().toImage());
        EXPECT_GE(ContrastRatio(keyText, keyBack), 4.5);
    }
    calculator->close();

    // The dialog has the main window as parent but lives on the stack. Declared after the fixture,
    // it is destroyed first and so takes itself off its parent's children before the window goes.
    CopyDestDialog dialog("D:\\WORK\\ALPHA.DLL", f.platform, f.prompt, f.window.get());
    dialog.show();
    QApplication::processEvents();
    save(&dialog, "archive-dark.png");
    const auto [labelText, labelBack] = TextAndBackground(dialog.FileLabel()->grab().toImage());
    EXPECT_GE(ContrastRatio(labelText, labelBack), 4.5);
    const auto [optText, optBack] = TextAndBackground(dialog.OptCopy()->grab().toImage());
    EXPECT_GE(ContrastRatio(optText, optBack), 4.5);
}

// The label keeps the whole text and shortens only what it draws: StatusText() and the tooltip
// give the full path, ShownText() the cut one.
TEST(StatusLine, ALongTextIsCutInItsMiddleAndWholeInItsTooltip) {
    Fixture f;
    auto* info = f.Get<ElidedLabel>("info");
    ASSERT_NE(info, nullptr);
    // Forty x's in the middle make the path too long for the line, while both ends stay
    // recognisable for the checks below.
    const QString path = QStringLiteral("Printed to /home/ann/Documents/reports/2026/december/") +
                         QString(40, QLatin1Char('x')) + QStringLiteral("/corvane-report.pdf");
    info->setText(path);
    EXPECT_EQ(f.window->StatusText(), path);
    const QString shown = info->ShownText();
    EXPECT_NE(shown, path);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Printed to"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("corvane-report.pdf"))) << shown.toStdString();
    // U+2026 is the single ellipsis character, not three dots.
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    f.window->show();
    // The tooltip event is sent straight to the label, so the test need not move the pointer and
    // wait.
    QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), info->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(info, &tip);
    EXPECT_EQ(QToolTip::text(), path);
    // A text that fits must be shown unchanged, with nothing left over from the cut one before it.
    info->setText(QStringLiteral("Begin the next search"));
    EXPECT_EQ(info->ShownText(), QStringLiteral("Begin the next search"));
}

}  // namespace
}  // namespace corvane
