// The help viewer's keys (Esc, Ctrl+W, Ctrl+Q close it; Ctrl+F goes to the find field) and its
// search: the words found in the page, and every topic of the manual holding them listed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTextBrowser>

#include "accessories/HelpSearch.h"
#include "accessories/helpviewer/HelpViewer.h"
#include "platform/HostPlatform.h"
#include "tests/support/TempDrive.h"

namespace corvane {
namespace {

using testing::TempDrives;

// Reads the manual from the source tree, so the tests below depend on its real topics and wording.
std::string Manual() {
    return TempDrives::ReadFile(std::string(CORVANE_TEST_SOURCE_DIR) +
                                "/accessories/help/corvan.hlp");
}

TEST(HelpTopics, TheManualsTopicsAndTheOnesHoldingTheWords) {
    const std::vector<HelpTopic> topics = HelpTopics(Manual());
    ASSERT_GT(topics.size(), 10u);
    EXPECT_EQ(topics[0].anchor, "contents");
    std::vector<std::string> titles;
    // The words are given in mixed case and must still be found.
    for (const HelpTopic* t : TopicsHolding(topics, "MEMORY list")) titles.push_back(t->title);
    EXPECT_NE(std::find(titles.begin(), titles.end(), "The calculator"), titles.end());
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "The calendar"), titles.end());
    EXPECT_TRUE(TopicsHolding(topics, "zebra unicorn").empty());
    // A search of blanks holds no words and matches no topic, rather than matching them all.
    EXPECT_TRUE(TopicsHolding(topics, "   ").empty());
    // A small manual with known contents: the first topic holds apple and pear, the second pear
    // only. It also shows that a topic begins at its anchor, takes its title from the heading and
    // has entities decoded, so "One &amp; two" becomes "One & two".
    const auto tiny = HelpTopics(
        "<a name=\"a\"></a><h2>One &amp; two</h2><p>apple <b>pear</b></p>"
        "<a name=\"b\"></a><h3>Three</h3><p>pear only</p>");
    ASSERT_EQ(tiny.size(), 2u);
    EXPECT_EQ(tiny[0].title, "One & two");
    // A topic must hold both words, in whatever order they stand, so only the first one qualifies.
    ASSERT_EQ(TopicsHolding(tiny, "pear apple").size(), 1u);
    EXPECT_EQ(TopicsHolding(tiny, "pear apple")[0]->anchor, "a");
    EXPECT_EQ(TopicsHolding(tiny, "PEAR").size(), 2u);
}

class HelpViewerKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Puts the manual into the host directory that stands for C:\CORVANE, so the viewer can
        // open it by its DOS path.
        TempDrives::WriteFile(drives.ProgramHostDir() + "/corvan.hlp", Manual());
        viewer = std::make_unique<HelpViewer>();
        // The name is in capitals while the file was written in lower case, so opening it has to
        // ignore case.
        ASSERT_TRUE(viewer->Open(platform, "C:\\CORVANE\\CORVAN.HLP"));
        viewer->show();
        // Shortcuts and focus need an active window, so the tests may not begin before that.
        ASSERT_TRUE(QTest::qWaitForWindowActive(viewer.get()));
    }
    TempDrives drives;
    HostPlatform platform{drives.Options()};
    // Declared after platform, so the viewer is destroyed first.
    std::unique_ptr<HelpViewer> viewer;
};

TEST_F(HelpViewerKeysTest, EscCtrlWAndCtrlQCloseIt) {
    for (const QKeyCombination key :
         {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::CTRL, Qt::Key_W),
          QKeyCombination(Qt::CTRL, Qt::Key_Q)}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        // The previous key has closed the viewer. Closing only hides it, as the fixture still owns
        // the object, so it can be shown again for the next key.
        viewer->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(viewer.get()));
        viewer->Browser()->setFocus();
        // Sent to the native window so that the key takes the normal route through focus and
        // shortcuts, with the page holding the focus.
        QTest::keyClick(viewer->windowHandle(), key.key(), key.keyboardModifiers());
        EXPECT_FALSE(viewer->isVisible());
    }
}

TEST_F(HelpViewerKeysTest, CtrlFFindsInThePageAndListsTheTopicsHoldingTheWords) {
    viewer->Browser()->setFocus();
    QTest::keyClick(viewer->windowHandle(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(viewer->FindField()->hasFocus());
    QTest::keyClicks(viewer->FindField(), QStringLiteral("memory list"));
    QTest::keyClick(viewer->FindField(), Qt::Key_Return);
    // A hit is marked by selecting it in the page, so the selected text shows what was found. It
    // is lowered in case because the search ignores case.
    EXPECT_EQ(viewer->Browser()->textCursor().selectedText().toLower(),
              QStringLiteral("memory list"));
    QListWidget* topics = viewer->TopicList();
    ASSERT_TRUE(topics->isVisible());
    QStringList titles;
    for (int i = 0; i < topics->count(); ++i) titles << topics->item(i)->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("The calculator")))
        << titles.join(u'|').toStdString();
    EXPECT_FALSE(titles.contains(QStringLiteral("The calendar")));
    // Going to a topic marks the words in it.
    const int row = static_cast<int>(titles.indexOf(QStringLiteral("The calculator")));
    // Moving the cursor to the start drops the earlier selection, so the one checked below must
    // come from opening the topic.
    viewer->Browser()->moveCursor(QTextCursor::Start);
    // Emits the list's signal directly in place of a user activating the row.
    Q_EMIT topics->itemActivated(topics->item(row));
    EXPECT_EQ(viewer->Browser()->textCursor().selectedText().toLower(),
              QStringLiteral("memory list"));

    viewer->FindField()->setText(QStringLiteral("zebra unicorn"));
    // Reports that nothing was found; the list then shows one row with a message instead of
    // topics.
    EXPECT_FALSE(viewer->Search(viewer->FindField()->text()));
    ASSERT_EQ(topics->count(), 1);
    EXPECT_EQ(topics->item(0)->text(), QStringLiteral("No topic holds these words."));
}

}  // namespace
}  // namespace corvane
