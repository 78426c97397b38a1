/*
 * Checks the small window that starts the help viewer and then closes itself on a timer. ShowHelp
 * opens it, and OpenHelpLauncher returns the one that is open, or null. While it is open, a second
 * request starts nothing, which absorbs quick repeated clicks. The recording platform keeps the
 * command lines and can be told to fail, and failures arrive in the scripted prompt. Tests that
 * outlast the launcher must let events run, since its timer and its deletion both depend on them.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>

#include "accessories/tests/RecordingPlatform.h"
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

// Lets events run until the launcher has destroyed itself (or a generous limit has passed, which
// the caller's expectation then reports).
void WaitUntilLauncherGone() {
    QDeadlineTimer limit(30000);
    while (OpenHelpLauncher() != nullptr && !limit.hasExpired()) {
        // Lets the launcher's timer fire, waiting up to 50 ms a round. Deferred deletes are not
        // handled by this call outside an event loop, hence the separate flush after it.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class HelpLauncherTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The launcher is shared by the whole process. One left open would make the next test's
        // ShowHelp start nothing.
        delete OpenHelpLauncher();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TempDrives drives;
    ScriptedPrompt prompt;
};

TEST_F(HelpLauncherTest, StartsTheViewerOnTheManualInTheProgramDirectory) {
    RecordingPlatform platform(drives.Options());
    ShowHelp(platform, prompt, nullptr, false);
    ASSERT_EQ(platform.started.size(), 1u);
    EXPECT_EQ(platform.started[0], "winhelp.exe C:\\CORVANE\\corvan.hlp");
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(HelpLauncherTest, AtADriveRootThePathHasOneBackslash) {
    const std::string root = drives.AddDrive('D');
    TempDrives::WriteFile(root + "/corvane", "");
    HostPlatformOptions options = drives.Options();
    // Placing the program in the drive's root makes the program directory "D:\", which already
    // ends in a backslash.
    options.programHostPath = root + "/corvane";
    RecordingPlatform platform(options);
    // Makes sure the changed option took effect; otherwise the command line below would be tested
    // for the wrong directory.
    ASSERT_EQ(platform.ProgramDirectory().substr(0, 2), "D:");
    ShowHelp(platform, prompt, nullptr, false);
    ASSERT_EQ(platform.started.size(), 1u);
    EXPECT_EQ(platform.started[0], "winhelp.exe D:\\corvan.hlp");
}

TEST_F(HelpLauncherTest, WindowHasNoBorderStandsTopLeftAndHasItsTimer) {
    RecordingPlatform platform(drives.Options());
    ShowHelp(platform, prompt, nullptr, false);
    HelpLauncher* launcher = OpenHelpLauncher();
    ASSERT_NE(launcher, nullptr);
    EXPECT_EQ(launcher->objectName(), QStringLiteral("hlp"));
    EXPECT_EQ(launcher->pos(), QPoint(0, 0));
    EXPECT_EQ(launcher->size(), QSize(Twips(1560), Twips(345)));
    EXPECT_TRUE(launcher->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(launcher->Daemon()->objectName(), QStringLiteral("daemon"));
    // Interval in milliseconds of the timer that must already be running when ShowHelp returns.
    EXPECT_EQ(launcher->Daemon()->interval(), 250);
    EXPECT_TRUE(launcher->Daemon()->isActive());
}

TEST_F(HelpLauncherTest, TwoQuickRequestsStartOneViewerAndALaterOneAnother) {
    RecordingPlatform platform(drives.Options());
    ShowHelp(platform, prompt, nullptr, false);
    QPointer<HelpLauncher> first = OpenHelpLauncher();
    // No events run between the two requests, so the timer cannot have closed the first launcher
    // yet.
    ShowHelp(platform, prompt, nullptr, false);
    EXPECT_EQ(platform.started.size(), 1u);
    EXPECT_EQ(OpenHelpLauncher(), first.data());

    WaitUntilLauncherGone();
    ASSERT_EQ(OpenHelpLauncher(), nullptr);
    EXPECT_TRUE(first.isNull());
    ShowHelp(platform, prompt, nullptr, false);
    // With the launcher gone the next request counts as new and starts the viewer a second time.
    EXPECT_EQ(platform.started.size(), 2u);
}

TEST_F(HelpLauncherTest, ModalRequestReturnsOnceTheLauncherHasClosedItself) {
    RecordingPlatform platform(drives.Options());
    // The last argument asks for a modal launcher, so the call runs its own event loop and comes
    // back only after the launcher has gone; no waiting is needed here.
    ShowHelp(platform, prompt, nullptr, true);
    EXPECT_EQ(platform.started.size(), 1u);
    EXPECT_EQ(OpenHelpLauncher(), nullptr);
}

TEST_F(HelpLauncherTest, ViewerThatCannotBeStartedIsReportedAndTheLauncherStillCloses) {
    RecordingPlatform platform(drives.Options());
    platform.failStart = true;
    ShowHelp(platform, prompt, nullptr, false);
    // The message is there as soon as ShowHelp returns, before the launcher's timer has run.
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "The help viewer could not be started.");
    EXPECT_EQ(prompt.messages[0].caption, AppTitle);
    EXPECT_EQ(prompt.messages[0].icon, MessageIcon::Exclamation);
    WaitUntilLauncherGone();
    EXPECT_EQ(OpenHelpLauncher(), nullptr);
}

TEST_F(HelpLauncherTest, RealPlatformWithoutTheViewerDoesNotStopTheProgram) {
    // The temporary program directory holds no viewer, and the search path is emptied, so the
    // real start fails as it would on a machine where the viewer is missing.
    const QByteArray path = qgetenv("PATH");
    // The environment belongs to the whole process, so the old value is saved before and put back
    // before the assertions, where a failure would leave the test early.
    qputenv("PATH", QByteArray("/nonexistent"));
    HostPlatform platform(drives.Options());
    // Modal, so the launcher has closed itself by the time the call returns and the platform goes
    // out of scope.
    ShowHelp(platform, prompt, nullptr, true);
    qputenv("PATH", path);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "The help viewer could not be started.");
}

}  // namespace
}  // namespace corvane
