// The windows under a real window manager (openbox on Xvfb, see wm-rig.sh): where they stand
// once their frame, title bar and border included, is on the screen.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include "accessories/helpviewer/HelpViewer.h"
#include "app/ui/MainWindow.h"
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
bool RunEventsUntil(F done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 20000) {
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
