// The calculator from the keyboard (digits, point, operators in every spelling, Enter and =,
// Backspace, Esc), its access keys, and the trace saved through the file dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include "accessories/tests/RecordingPlatform.h"
#include "accessories/ui/Calculator.h"
#include "platform/testing/ScriptedPrompt.h"
#include "tests/support/TempDrive.h"

namespace corvane {
namespace {

using testing::RecordingPlatform;
using testing::ScriptedPrompt;
using testing::TempDrives;

class CalculatorKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = new Calculator(platform, &prompt);
        window->show();
        QApplication::setActiveWindow(window);
    }
    void TearDown() override {
        delete window.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString Display() { return qobject_cast<QLabel*>(window->Control("Readout"))->text(); }
    void Type(const QString& keys) {
        for (QChar c : keys) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(window, &press);
        }
    }
    void Key(Qt::Key key) { QTest::keyClick(window, key); }

    TempDrives drives;
    RecordingPlatform platform{drives.Options()};
    ScriptedPrompt prompt;
    QPointer<Calculator> window;
};

TEST_F(CalculatorKeysTest, TypedSumsGiveWhatTheButtonsGive) {
    struct Case {
        QString typed;
        const char* shown;
    };
    // QKeyEvent text as the keyboard layout gives it; 0x00D7 and 0x00F7 are the times and
    // division signs, 0x2212 the minus sign.
    const Case cases[] = {
        {QStringLiteral("12+30="), "42"},
        {QStringLiteral("7*6="), "42"},
        {QStringLiteral("7") + QChar(0x00D7) + QStringLiteral("6="), "42"},
        {QStringLiteral("84/2="), "42"},
        {QStringLiteral("84") + QChar(0x00F7) + QStringLiteral("2="), "42"},
        {QStringLiteral("50-8="), "42"},
        {QStringLiteral("50") + QChar(0x2212) + QStringLiteral("8="), "42"},
        {QStringLiteral("1.5+1,25="), "2.75"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        window->Engine().ClearAll();
        Type(c.typed);
        EXPECT_EQ(Display().toStdString(), c.shown);
    }
    window->Engine().ClearAll();
    Type(QStringLiteral("6*7"));
    Key(Qt::Key_Return);
    EXPECT_EQ(Display(), QStringLiteral("42"));
    Type(QStringLiteral("+1"));
    Key(Qt::Key_Enter);
    EXPECT_EQ(Display(), QStringLiteral("43"));
}

TEST_F(CalculatorKeysTest, BackspaceTakesBackWhatWasTyped) {
    struct Case {
        const char* typed;
        int backspaces;
        const char* shown;
        int beeps;
    };
    const Case cases[] = {
        {"123", 1, "12.", 0}, {"12.34", 1, "12.3", 0}, {"12.3", 2, "12.", 0}, {"12.3", 3, "1.", 0},
        {"7", 1, "0.", 0},    {"7", 2, "0.", 1},       {"5+", 1, "5.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        window->Engine().ClearAll();
        prompt.beeps = 0;
        Type(QString::fromLatin1(c.typed));
        for (int i = 0; i < c.backspaces; ++i) Key(Qt::Key_Backspace);
        EXPECT_EQ(Display().toStdString(), c.shown);
        EXPECT_EQ(prompt.beeps, c.beeps);
    }
    // Typing goes on where Backspace left the number.
    window->Engine().ClearAll();
    Type(QStringLiteral("12.34"));
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    Type(QStringLiteral("9"));
    EXPECT_EQ(Display(), QStringLiteral("129."));
}

TEST_F(CalculatorKeysTest, EscClearsAndOnAClearCalculatorCloses) {
    Type(QStringLiteral("12+3"));
    Key(Qt::Key_Escape);
    EXPECT_EQ(Display(), QStringLiteral("0."));
    EXPECT_EQ(window->Engine().OperandCount(), 0);
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    Key(Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(CalculatorKeysTest, TheTraceGoesWhereTheFileDialogSaysAndTheNextProposalIsThere) {
    QStandardPaths::setTestModeEnabled(false);
    Type(QStringLiteral("2+2="));
    window->Engine().ToggleTrace();
    Type(QStringLiteral("3+4="));
    ASSERT_FALSE(window->Engine().TraceList().empty());

    const std::string folder = drives.DriveC() + "/traces";
    TempDrives::MakeDir(folder);
    std::vector<QString> proposals;
    QString answer = QString::fromStdString(folder + "/mine.txt");
    window->SetTraceFileAsker([&](const QString& proposed) {
        proposals.push_back(proposed);
        return answer;
    });
    QString told;
    QObject::connect(window, &Calculator::TraceSaved, [&](const QString& p) { told = p; });
    qobject_cast<QPushButton*>(window->Control("Command3"))->click();
    ASSERT_EQ(proposals.size(), 1u);
    EXPECT_TRUE(proposals[0].endsWith(QStringLiteral("/calc00.txt"))) << proposals[0].toStdString();
    EXPECT_NE(proposals[0].toStdString().find(drives.DriveC()), 0u);  // not an archive folder
    EXPECT_EQ(told, QString::fromStdString(folder + "/MINE.TXT"))
        << (prompt.messages.empty() ? "" : prompt.messages[0].text);
    // A new file is named as the DOS view names it.
    const std::string written = TempDrives::ReadFile(folder + "/MINE.TXT");
    EXPECT_NE(written.find("3.\r\n+\r\n"), std::string::npos) << written;
    EXPECT_TRUE(prompt.inputs.empty());  // no input box any more

    // The next save proposes the folder used last.
    qobject_cast<QPushButton*>(window->Control("Command3"))->click();
    ASSERT_EQ(proposals.size(), 2u);
    EXPECT_EQ(proposals[1].toStdString(), folder + "/calc00.txt");

    // Cancelled: nothing written, nothing told.
    told.clear();
    answer.clear();
    qobject_cast<QPushButton*>(window->Control("Command3"))->click();
    EXPECT_TRUE(told.isEmpty());

    // A file that cannot be written is told, and not told as saved.
    answer = QStringLiteral("/proc/self/trace.txt");
    prompt.messages.clear();
    qobject_cast<QPushButton*>(window->Control("Command3"))->click();
    EXPECT_EQ(prompt.messages.size(), 1u);
    EXPECT_TRUE(told.isEmpty());
}

// A button's access key clicks it the way a screen click shows it, a moment later: waited for
// with a bound only a hang would reach.
TEST_F(CalculatorKeysTest, TheCommandButtonsAnswerTheirAltLetters) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_FALSE(window->Engine().TraceOn());
    QTest::keyClick(window->windowHandle(), Qt::Key_T, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->Engine().TraceOn(); }, 10000));

    Type(QStringLiteral("5"));
    window->Engine().StartDragFromDisplay();
    window->Engine().DropOnMemory();
    ASSERT_EQ(window->Engine().MemoryList().size(), 1u);
    QTest::keyClick(window->windowHandle(), Qt::Key_D, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->Engine().MemoryList().empty(); }, 10000));

    prompt.inputAnswers.push_back(std::string("a note"));
    QTest::keyClick(window->windowHandle(), Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !prompt.inputs.empty(); }, 10000));
}

}  // namespace
}  // namespace corvane
