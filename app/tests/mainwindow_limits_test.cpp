// The main window on a disk of today: a DLL search of 40,000 libraries with 150 distinct
// extensions of several parts lists every one, its analysis counts them all, and every field of
// the list stands under its heading.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QScrollBar>
#include <cstdio>
#include <filesystem>

#include "app/ui/MainWindow.h"
#include "platform/HostPlatform.h"
#include "platform/testing/ScriptedPrompt.h"
#include "reports/ui/AnalysisWindow.h"
#include "tests/support/TempDrive.h"
#include "widgets/FittedColumns.h"
#include "widgets/ListColumns.h"

namespace corvane {
namespace {

using testing::ScriptedPrompt;
using testing::TempDrives;

constexpr int Libraries = 40'000;
constexpr int Extensions = 150;

TEST(MainWindowLimits, FortyThousandDllsWith150ExtensionsAreAllListedAndCounted) {
    TempDrives drives;
    const std::string d = drives.AddDrive('D');
    // WINDOWS.MEDIA.PART7.DLL and the like: the extension is everything after the first dot.
    for (int n = 0; n < Libraries; ++n) {
        const std::string dir = d + "/SYS" + std::to_string(n % 40);
        if (n < 40) std::filesystem::create_directories(dir);
        const std::string path = dir + "/L" + std::to_string(n) + ".WINDOWS.PART" +
                                 std::to_string(n % Extensions) + ".DLL";
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr) << path;
        std::fclose(f);
    }
    HostPlatform platform(drives.Options());
    platform.ChangeDirectory("D:\\");
    ScriptedPrompt prompt;
    MainWindow window(platform, prompt);
    window.Load();
    qobject_cast<QAbstractButton*>(window.Control("chkdll"))->click();
    qobject_cast<QAbstractButton*>(window.Control("cmdstart"))->click();

    EXPECT_EQ(prompt.Texts(),
              std::vector<std::string>{"You have exceeded the 100 extension limit."});
    ASSERT_EQ(window.Rows().RowCount(), Libraries);
    EXPECT_EQ(window.Table().FoundFileCount(), Libraries);
    EXPECT_EQ(window.Stats().ExtCount, 99);
    // Sorted by name over the whole table, the last row included.
    EXPECT_LT(window.Rows().RowText(0), window.Rows().RowText(1));
    EXPECT_NE(window.Rows().RowText(Libraries - 1).find("L9999.WINDOWS.PART99.DLL"),
              std::string::npos);

    window.ShowAnalysis();
    AnalysisWindow* analysis = AnalysisWindow::Current();
    ASSERT_NE(analysis, nullptr);
    auto* list1 = analysis->findChild<QListWidget*>(QStringLiteral("List1"));
    ASSERT_NE(list1, nullptr);
    ASSERT_EQ(list1->count(), 99 + 4);
    EXPECT_TRUE(list1->item(99 + 1)->text().startsWith(QStringLiteral("Total files: 40,000  ")))
        << list1->item(99 + 1)->text().toStdString();
    analysis->close();

    // Every row's fields start where the heading's do.
    auto* files = qobject_cast<QAbstractItemView*>(window.Control("lstfiles"));
    auto* heading = qobject_cast<QAbstractItemView*>(window.Control("txtheading"));
    auto* rowDelegate = qobject_cast<TabStopDelegate*>(files->itemDelegate());
    auto* headingDelegate = qobject_cast<TabStopDelegate*>(heading->itemDelegate());
    ASSERT_NE(rowDelegate, nullptr);
    ASSERT_NE(headingDelegate, nullptr);
    const std::vector<qreal> titles = headingDelegate->FieldStarts(
        heading->model()->data(heading->model()->index(0, 0)).toString(), heading->font());
    ASSERT_EQ(titles.size(), 6u);
    for (int row : {0, 1, 20'000, Libraries - 1}) {
        const QString text = QString::fromStdString(window.Rows().RowText(row));
        EXPECT_EQ(rowDelegate->FieldStarts(text, files->font()), titles) << text.toStdString();
    }

    // All six columns fit the view; with the path widened by the user past it, the list
    // scrolls sideways, and scrolled to its end it takes the heading with it.
    window.ListColumns()->SetUserWidth(1, 2000);
    QApplication::processEvents();
    QScrollBar* along = files->horizontalScrollBar();
    ASSERT_GT(along->maximum(), 0);
    along->setValue(along->maximum());
    EXPECT_EQ(heading->horizontalScrollBar()->value(), along->maximum());
    along->setValue(along->maximum() / 2);
    EXPECT_EQ(heading->horizontalScrollBar()->value(), along->maximum() / 2);
    window.close();
}

}  // namespace
}  // namespace corvane
