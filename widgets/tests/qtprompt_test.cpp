// The Qt prompt's message boxes, offscreen: each is wide enough for its own title.

#include "widgets/QtPrompt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cctype>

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

}  // namespace
}  // namespace corvane
