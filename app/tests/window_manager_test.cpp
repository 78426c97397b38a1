// The windows under a real window manager (openbox on Xvfb, see wm-rig.sh): where they stand
// once their frame, title bar and border included, is on the screen.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <functional>

#include "accessories/helpviewer/HelpViewer.h"
#include "app/ui/MainWindow.h"
#include "app/ui/WaitWindow.h"
#include "fileops/ui/CopyDestDialog.h"
#include "platform/HostPlatform.h"
#include "platform/testing/ScriptedPrompt.h"
#include "reports/ui/AnalysisWindow.h"
#include "tests/support/TempDrive.h"
#include "widgets/QtPrompt.h"

namespace corvane {
namespace {

using testing::ScriptedPrompt;
using testing::TempDrives;

// Lets events run until done() holds or a generous limit has passed (the caller's expectations
// then say what did not happen).
template <typename F>
bool RunEventsUntil(F done, qint64 limitMs = 20000) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < limitMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// The window has its frame from the window manager, and it has stood still for a moment.
bool Framed(QWidget* w) { return w->isVisible() && w->frameGeometry().height() > w->height() + 10; }

void LetItSettle() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

std::string Describe(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

void ExpectCentredWithItsFrame(QWidget* w) {
    ASSERT_TRUE(RunEventsUntil([w] { return Framed(w); }))
        << "no frame: " << Describe(w->frameGeometry());
    const QRect screen = w->screen()->geometry();
    RunEventsUntil(
        [&] { return std::abs(w->frameGeometry().center().y() - screen.center().y()) <= 1; });
    LetItSettle();
    const QRect frame = w->frameGeometry();
    SCOPED_TRACE("frame " + Describe(frame) + " on " + Describe(screen));
    EXPECT_LE(std::abs(frame.top() - (screen.height() / 2 - frame.height() / 2)), 1);
    EXPECT_LE(std::abs(frame.left() - (screen.width() / 2 - frame.width() / 2)), 1);
}

struct MainFixture : ::testing::Test {
    TempDrives drives;
    HostPlatform platform{drives.Options()};
    ScriptedPrompt prompt;
};

TEST_F(MainFixture, TheMainWindowIsCentredWithItsFrame) {
    MainWindow window(platform, prompt);
    window.Load();
    ExpectCentredWithItsFrame(&window);
    window.close();
}

TEST_F(MainFixture, TheAnalysisWindowIsCentredWithItsFrame) {
    MainWindow window(platform, prompt);
    window.Load();
    window.ShowAnalysis();
    AnalysisWindow* analysis = AnalysisWindow::Current();
    ASSERT_NE(analysis, nullptr);
    ExpectCentredWithItsFrame(analysis);
    window.close();
}

// The window's _MOTIF_WM_HINTS as xprop reads them: flags, functions, decorations, ...
std::vector<unsigned long> MotifHints(QWidget* w) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w->winId()),
                                          QStringLiteral("_MOTIF_WM_HINTS")});
    xprop.waitForFinished(10000);
    // _MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x4, 0xa, 0x0, 0x0
    const QString out = QString::fromLocal8Bit(xprop.readAllStandardOutput());
    std::vector<unsigned long> values;
    for (const QString& v : out.section(QLatin1Char('='), 1).split(QLatin1Char(','))) {
        bool ok = false;
        const unsigned long n = v.trimmed().toULong(&ok, 0);
        if (ok) values.push_back(n);
    }
    return values;
}

// Framed with a title bar, and told the window manager that it may only be moved: no minimise,
// maximise or close function, and no such buttons or menu among the decorations.
void ExpectTitleBarWithoutButtons(QWidget* w) {
    ASSERT_TRUE(RunEventsUntil([w] { return Framed(w); }))
        << "no frame: " << Describe(w->frameGeometry());
    const std::vector<unsigned long> hints = MotifHints(w);
    ASSERT_GE(hints.size(), 3u);
    constexpr unsigned long FunctionsGiven = 1, DecorationsGiven = 2;
    constexpr unsigned long FuncAll = 1, FuncMinimize = 8, FuncMaximize = 16, FuncClose = 32;
    constexpr unsigned long DecorAll = 1, DecorTitle = 8, DecorMenu = 16, DecorMinimize = 32,
                            DecorMaximize = 64;
    EXPECT_EQ(hints[0] & (FunctionsGiven | DecorationsGiven), FunctionsGiven | DecorationsGiven);
    EXPECT_EQ(hints[1] & (FuncAll | FuncMinimize | FuncMaximize | FuncClose), 0u) << hints[1];
    EXPECT_EQ(hints[2] & (DecorAll | DecorMenu | DecorMinimize | DecorMaximize), 0u) << hints[2];
    EXPECT_NE(hints[2] & DecorTitle, 0u) << hints[2];
}

TEST_F(MainFixture, TheWaitWindowAndTheArchiveDialogShowATitleBarWithoutButtons) {
    MainWindow window(platform, prompt);
    window.Load();
    ASSERT_TRUE(RunEventsUntil([&] { return Framed(&window); }));
    // Shown twice: the hints hold for every showing, not only the first.
    for (int showing = 0; showing < 2; ++showing) {
        window.Wait()->ShowOver();
        ExpectTitleBarWithoutButtons(window.Wait());
        window.Wait()->hide();
        QApplication::processEvents();
    }
    CopyDestDialog dialog("C:\\X.DLL", platform, prompt, &window);
    dialog.show();
    ExpectTitleBarWithoutButtons(&dialog);
    // A close request the window manager still sends cancels the dialog.
    dialog.close();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.ArchiveResult(), "C:\\X.DLL");
    window.close();
}

// A host platform on which the user does something while a search lets events run.
class UserPlatform : public HostPlatform {
public:
    using HostPlatform::HostPlatform;
    std::function<void()> onEvents;
    void LetEventsRun() override {
        if (onEvents) onEvents();
        HostPlatform::LetEventsRun();
    }
};

TEST(WindowManager, AltF4OnTheWaitWindowStopsTheSearch) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        GTEST_SKIP() << "xdotool is not installed";
    }
    TempDrives drives;
    const std::string d = drives.AddDrive('D');
    for (int n = 0; n < 200; ++n)
        TempDrives::WriteFile(d + "/D" + std::to_string(n) + "/X.DLL", "1");
    UserPlatform platform(drives.Options());
    platform.ChangeDirectory("D:\\");
    ScriptedPrompt prompt;
    MainWindow window(platform, prompt);
    window.Load();
    ASSERT_TRUE(RunEventsUntil([&] { return Framed(&window); }));
    WaitWindow* wait = window.Wait();
    bool pressed = false;
    bool active = false;
    platform.onEvents = [&] {
        if (pressed) return;
        pressed = true;
        // The window manager's close key, on the wait window once it has its frame and the
        // focus (never on the main window, whose close would end the program).
        RunEventsUntil([wait] { return Framed(wait); });
        // On a loaded machine the window manager may take the key before it has taken the
        // focus change: the wait window is activated and the key sent again, up to three times.
        for (int attempt = 0; attempt < 3 && !wait->StopAsked(); ++attempt) {
            QProcess::execute(QStringLiteral("xdotool"),
                              {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                               QString::number(wait->winId())});
            active = RunEventsUntil([wait] { return wait->isActiveWindow(); });
            if (!active) break;
            LetItSettle();
            QProcess::execute(QStringLiteral("xdotool"),
                              {QStringLiteral("key"), QStringLiteral("alt+F4")});
            RunEventsUntil([wait] { return wait->StopAsked(); }, 5000);
        }
        if (!active) wait->AskStop();
    };
    qobject_cast<QAbstractButton*>(window.Control("chkdll"))->click();
    qobject_cast<QAbstractButton*>(window.Control("cmdstart"))->click();
    platform.onEvents = nullptr;
    ASSERT_TRUE(active) << "the wait window never had the focus";
    EXPECT_TRUE(wait->StopAsked());
    EXPECT_LT(window.Rows().RowCount(), 200);
    EXPECT_EQ(window.StatusText(),
              QStringLiteral("Search stopped: %1 files found.").arg(window.Rows().RowCount()));
    EXPECT_FALSE(wait->isVisible());
    window.close();
}

TEST(WindowManager, TheHelpViewerOpensWhollyOnTheScreen) {
    HelpViewer viewer;
    viewer.ShowNoFile();
    viewer.show();
    ASSERT_TRUE(RunEventsUntil([&] { return Framed(&viewer); }));
    LetItSettle();
    const QRect screen = viewer.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(viewer.frameGeometry()))
        << Describe(viewer.frameGeometry()) << " on " << Describe(screen);
}

TEST(WindowManager, AMessageBoxIsAsWideAsItsTitleNeeds) {
    QtPrompt prompt;
    int frameWidth = 0;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        RunEventsUntil([box] { return Framed(box); });
        frameWidth = box->frameGeometry().width();
        box->done(QMessageBox::Ok);
    });
    prompt.Message({"Nothing to do !", "Corvane 3.40"});
    EXPECT_GE(frameWidth, TitleBarWidth(QStringLiteral("Corvane 3.40")));
}

}  // namespace
}  // namespace corvane
