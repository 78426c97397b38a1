/*
 * Checks the help viewer on two levels: the HelpViewer widget inside the test process, and the
 * built winhelp program started as a child process. The widget tests share a fixture that puts the
 * manual on a temporary drive table and opens it by DOS path through a HostPlatform. The program
 * tests either run winhelp with --check and read its exit code and output, or give it a private
 * runtime directory, where a ViewerInstance in the test and the child find each other through one
 * socket file.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include "accessories/helpviewer/HelpViewer.h"
#include "platform/HostPlatform.h"
#include "tests/support/TempDrive.h"

namespace corvane {
namespace {

using testing::TempDrives;

std::string SourceDir() { return CORVANE_TEST_SOURCE_DIR; }
std::string BinDir() { return CORVANE_TEST_BIN_DIR; }

// Reads the source tree's copy, so comparing it with the file in BinDir() shows whether the build
// copied the current manual.
std::string Manual() { return TempDrives::ReadFile(SourceDir() + "/accessories/help/corvan.hlp"); }

// Every anchor name the document defines.
QSet<QString> AnchorNames(const QTextDocument* doc) {
    // Qt records anchors in character formats, on a block or on a text fragment inside it, so both
    // places are read. An anchor that spans several fragments is found more than once, and the set
    // keeps one.
    QSet<QString> names;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (const QString& n : b.charFormat().anchorNames()) names.insert(n);
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            for (const QString& n : it.fragment().charFormat().anchorNames()) names.insert(n);
        }
    }
    return names;
}

class HelpViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        TempDrives::WriteFile(drives.ProgramHostDir() + "/corvan.hlp", Manual());
    }
    TempDrives drives;
    // Built from drives.Options(), so drives has to be declared first; destruction runs in
    // reverse, which ends the platform before its drives go.
    HostPlatform platform{drives.Options()};
    HelpViewer viewer;
};

TEST_F(HelpViewerTest, ShowsTheManualAtItsContents) {
    ASSERT_TRUE(viewer.Open(platform, "C:\\CORVANE\\CORVAN.HLP"));
    viewer.show();
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Corvane 3.40 Help"));
    const QString text = viewer.Browser()->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Corvane 3.40"))) << text.left(80).toStdString();
    EXPECT_LT(text.indexOf(QStringLiteral("Contents")), text.indexOf(QStringLiteral("Searching")));
    EXPECT_EQ(viewer.Browser()->verticalScrollBar()->value(), 0);
}

TEST_F(HelpViewerTest, OpensWhollyOnTheScreen) {
    ASSERT_TRUE(viewer.Open(platform, "C:\\CORVANE\\CORVAN.HLP"));
    viewer.show();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(viewer.frameGeometry()))
        << "screen " << screen.width() << "x" << screen.height() << ", viewer at "
        << viewer.frameGeometry().x() << "," << viewer.frameGeometry().y() << " "
        << viewer.frameGeometry().width() << "x" << viewer.frameGeometry().height();
    EXPECT_EQ(viewer.frameGeometry().center().x(), screen.center().x());
}

TEST_F(HelpViewerTest, EveryLinkOfTheManualLeadsToATopic) {
    ASSERT_TRUE(viewer.Open(platform, "C:\\CORVANE\\corvan.hlp"));
    const QSet<QString> anchors = AnchorNames(viewer.Browser()->document());
    // Links come from the manual's raw HTML and anchors from the parsed document, so an anchor
    // that the viewer loses while loading shows up as a dead link.
    const QString html = QString::fromStdString(Manual());
    // Takes only links within the manual: href="#drives" gives "drives", while a link without the
    // # is not counted.
    const QRegularExpression href(QStringLiteral("href=\"#([^\"]+)\""));
    int links = 0;
    for (auto m = href.globalMatch(html); m.hasNext();) {
        const QString target = m.next().captured(1);
        EXPECT_TRUE(anchors.contains(target)) << target.toStdString();
        ++links;
    }
    // Keeps the loop from passing with nothing to check, for instance if the HTML came to quote
    // its links in another way.
    EXPECT_GE(links, 15);
    // A topic that lost both its link and its anchor would pass the loop above, so these are
    // looked for by name.
    for (const char* topic : {"searching", "drives", "list", "deleting", "archiving", "logs",
                              "printing", "analysis", "calculator", "calendar", "files"}) {
        EXPECT_TRUE(anchors.contains(QString::fromLatin1(topic))) << topic;
    }
}

TEST_F(HelpViewerTest, ClickingALinkGoesToTheTopicAndContentsComesBack) {
    ASSERT_TRUE(viewer.Open(platform, "C:\\CORVANE\\corvan.hlp"));
    // Small enough that the calculator topic lies below the first view, so reaching it has to move
    // the scroll bar.
    viewer.resize(600, 400);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    QTextBrowser* browser = viewer.Browser();

    // The contents entry "The calculator" is a link; click its middle.
    QTextCursor found = browser->document()->find(QStringLiteral("The calculator"));
    ASSERT_FALSE(found.isNull());
    QTextCursor middle(browser->document());
    // For a match from 200 to 214, the length of this text, the cursor goes to 207, well inside
    // the link.
    middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    // cursorRect() is in the viewport's coordinates, so the click must go to the viewport and not
    // to the browser.
    const QPoint point = browser->cursorRect(middle).center();
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, point);

    EXPECT_EQ(browser->source().fragment(), QStringLiteral("calculator"));
    EXPECT_GT(browser->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(browser->isBackwardAvailable());

    browser->home();
    EXPECT_EQ(browser->verticalScrollBar()->value(), 0);
}

TEST_F(HelpViewerTest, MissingFileGetsTheViewersOwnMessage) {
    EXPECT_FALSE(viewer.Open(platform, "C:\\NOWHERE\\corvan.hlp"));
    const QString text = viewer.Browser()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Help file not found")));
    EXPECT_TRUE(text.contains(QStringLiteral("C:\\NOWHERE\\corvan.hlp")));
    EXPECT_FALSE(viewer.findChild<QAction*>(QStringLiteral("contents"))->isEnabled());
    EXPECT_FALSE(viewer.Open(platform, "Q:\\corvan.hlp"));  // a drive that does not exist
    EXPECT_FALSE(viewer.Open(platform, "C:\\CORVANE"));     // a directory
}

TEST(HelpViewerProgram, TheBuildPutsTheManualAndTheViewerBesideTheProgram) {
    EXPECT_EQ(TempDrives::ReadFile(BinDir() + "/corvan.hlp"), Manual());
    EXPECT_TRUE(QFileInfo(QString::fromStdString(BinDir() + "/winhelp")).isExecutable());
}

// The real viewer program, run offscreen on a temporary drive table.
struct ViewerRun {
    // Stays at -1 when the viewer does not start or finish, so it can't be taken for the 0 or 1
    // the tests expect.
    int exitCode = -1;
    QString output;
};

ViewerRun RunViewer(const TempDrives& drives, const std::string& dosPath) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child builds its own drive table; pointing WINEPREFIX into the test's drives is how a
    // path such as C:\MY TOOLS means the same folder there as here.
    env.insert(QStringLiteral("WINEPREFIX"), QString::fromStdString(drives.Root() + "/prefix"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(QString::fromStdString(BinDir() + "/winhelp"),
                  {QStringLiteral("--check"), QString::fromStdString(dosPath)});
    ViewerRun run;
    // Also false when the program could not be started. On a timeout the QProcess destructor kills
    // the child.
    if (!process.waitForFinished(60000)) return run;
    run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    return run;
}

// The viewer program in a runtime directory of its own, so it meets only the viewers of the
// test that started it.
QProcessEnvironment ViewerEnvironment(const QTemporaryDir& runtime) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// Lets events run until done() or a generous limit, which the caller's expectation reports.
template <typename F>
void RunEventsUntil(F done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 30000) {
        // Handles events for at most about 20 ms, then done() is asked again. Events must keep
        // running because a ViewerInstance in this process answers the child, which a blocking
        // wait would prevent.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

TEST(HelpViewerProgram, ASecondViewerHandsItsFileToTheRunningOneAndEnds) {
    QTemporaryDir runtime;
    // Here the test plays the running viewer: it listens on the socket before the child starts, so
    // the child finds a viewer to pass its path to.
    ViewerInstance running(runtime.filePath(QStringLiteral("corvane-help")));
    ASSERT_TRUE(running.Listen());
    QStringList requests;
    QObject::connect(&running, &ViewerInstance::Requested, &running,
                     [&](const QString& path) { requests << path; });
    QProcess second;
    second.setProcessEnvironment(ViewerEnvironment(runtime));
    second.start(QString::fromStdString(BinDir() + "/winhelp"),
                 {QStringLiteral("C:\\CORVANE\\CORVAN.HLP")});
    RunEventsUntil([&] { return second.state() == QProcess::NotRunning; });
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(requests, QStringList{QStringLiteral("C:\\CORVANE\\CORVAN.HLP")});
}

TEST(HelpViewerProgram, TheRunningViewerTakesTheNextRequest) {
    QTemporaryDir runtime;
    const QString socket = runtime.filePath(QStringLiteral("corvane-help"));
    QProcess first;
    first.setProcessEnvironment(ViewerEnvironment(runtime));
    first.start(QString::fromStdString(BinDir() + "/winhelp"),
                {QStringLiteral("C:\\CORVANE\\CORVAN.HLP")});
    ASSERT_TRUE(first.waitForStarted(30000));
    // Stops early if the viewer ends, so a failed start does not use up the whole 30 seconds; the
    // next line tells the two cases apart.
    RunEventsUntil(
        [&] { return QFileInfo::exists(socket) || first.state() == QProcess::NotRunning; });
    ASSERT_TRUE(QFileInfo::exists(socket));
    ViewerInstance next(socket);
    EXPECT_TRUE(next.PassToRunning(QStringLiteral("C:\\CORVANE\\CORVAN.HLP")));
    EXPECT_TRUE(next.PassToRunning(QString()));
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    // The child has to be gone before runtime is destroyed and its directory removed.
    first.waitForFinished(30000);
}

TEST(HelpViewerProgram, ShowsARealManualAndReportsAMissingOne) {
    TempDrives drives;
    TempDrives::WriteFile(drives.DriveC() + "/MY TOOLS/corvan.hlp", Manual());

    const ViewerRun shown = RunViewer(drives, "C:\\MY TOOLS\\CORVAN.HLP");
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_TRUE(shown.output.startsWith(QStringLiteral("Corvane 3.40 Help\n")))
        << shown.output.left(200).toStdString();
    EXPECT_TRUE(shown.output.contains(QStringLiteral("The calculator")));

    const ViewerRun missing = RunViewer(drives, "C:\\MY TOOLS\\NONE.HLP");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.output.contains(
        QStringLiteral("The help file C:\\MY TOOLS\\NONE.HLP cannot be found or read.")))
        << missing.output.toStdString();
}

}  // namespace
}  // namespace corvane
