// The Qt prompt's message boxes, offscreen: each is wide enough for its own title.

#include "widgets/QtPrompt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <cctype>
#include <cstdlib>

#include "platform/AppTitle.h"

namespace corvane {
namespace {

struct TitleCase {
    const char* text;
    const char* caption;
};

class QtPromptTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(QtPromptTitle, TheBoxIsAtLeastAsWideAsItsTitleNeeds) {
    const TitleCase& c = GetParam();
    QtPrompt prompt;
    int width = 0;
    QString title;
    // The box is modal: it is measured, then answered, from the event loop it runs.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            width = box->frameGeometry().width();
            title = box->windowTitle();
            box->done(QMessageBox::Ok);
        }
    });
    prompt.Message({c.text, c.caption});
    EXPECT_EQ(title, QString::fromLatin1(c.caption));
    EXPECT_GE(width, TitleBarWidth(title));
    // The title's own text, in a bold face, and more room than that for the icon and buttons.
    QFont bold = QApplication::font();
    bold.setBold(true);
    EXPECT_GT(TitleBarWidth(title), QFontMetrics(bold).horizontalAdvance(title) + 80);
}

INSTANTIATE_TEST_SUITE_P(
    Widgets, QtPromptTitle,
    ::testing::Values(TitleCase{"Nothing to do !", AppTitle}, TitleCase{"Disk error", AppTitle},
                      TitleCase{"C", "A much longer caption than any text of the box"}),
    [](const ::testing::TestParamInfo<TitleCase>& param) {
        std::string name;
        for (const char* p = param.param.text; *p != '\0'; ++p) {
            if (std::isalnum(static_cast<unsigned char>(*p)) != 0) name += *p;
        }
        return name;
    });

// Every line of a box's text as laid out in its label: the text of each line, in order.
QStringList LaidOutLines(const QLabel* label) {
    QTextDocument doc;
    doc.setDefaultFont(label->font());
    doc.setDocumentMargin(0);
    if (label->textFormat() == Qt::RichText) {
        doc.setHtml(label->text());
    } else {
        doc.setPlainText(label->text());
    }
    doc.setTextWidth(label->contentsRect().width());
    doc.size();  // lays the document out
    QStringList lines;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QTextLayout* layout = b.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines << b.text().mid(line.textStart(), line.textLength());
        }
    }
    return lines;
}

TEST(QtPromptPaths, AMessageBreaksItsLinesOnlyAtBlanksAndCutsAPathTooWideInItsMiddle) {
    const std::string fits =
        "Are you sure you want to delete C:\\WINDOWS\\SYSTEM32\\DRIVERS\\ETC\\VERYLONGNAME"
        "\\DIRECTORY\\LIBRARY.DLL ? It is listed twice, and the other copy stays where it is.";
    const std::string tooWide = "Copied C:\\" + std::string(400, 'A') + "\\END.DLL to D:\\SAVE";
    for (const std::string& text : {fits, tooWide}) {
        SCOPED_TRACE(text.substr(0, 40));
        QtPrompt prompt;
        QStringList lines;
        QString tip;
        int width = 0;
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
                if (label != nullptr) lines = LaidOutLines(label);
                tip = box->toolTip();
                if (const char* dir = std::getenv("CORVANE_SCREENSHOT_DIR")) {
                    box->grab().save(QString::fromLocal8Bit(dir) +
                                     QStringLiteral("/message-%1.png").arg(text.size()));
                }
                width = box->frameGeometry().width();
                box->done(QMessageBox::Ok);
            }
        });
        prompt.Message({text, AppTitle});
        ASSERT_FALSE(lines.isEmpty());
        // Each line ends at a blank or at the end of the text, never inside a word.
        QString joined;
        for (const QString& line : lines) {
            EXPECT_TRUE(line.endsWith(QLatin1Char(' ')) || &line == &lines.back())
                << "line broken inside a word: " << line.toStdString();
            joined += line;
        }
        joined.remove(QChar(0x2060));  // the joiners that keep a path whole, drawn as nothing
        const QString whole = QString::fromStdString(text);
        if (text == fits) {
            EXPECT_EQ(joined, whole);
            EXPECT_TRUE(tip.isEmpty());
        } else {
            EXPECT_TRUE(joined.contains(QChar(0x2026))) << joined.toStdString();
            EXPECT_TRUE(joined.contains(QStringLiteral("END.DLL")));
            EXPECT_EQ(tip, whole);
            EXPECT_LE(width, QGuiApplication::primaryScreen()->availableGeometry().width());
        }
    }
}

}  // namespace
}  // namespace corvane
