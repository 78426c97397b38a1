// The program's printer: a PDF in the documents folder when no printer is installed, the
// print-setup dialog on it, and the outcome of every print.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "reports/DetailReport.h"
#include "reports/tests/OutcomeRecorder.h"
#include "reports/tests/PdfText.h"
#include "reports/ui/PrinterService.h"

namespace corvane {
namespace {

using testing::PdfPageCount;
using testing::PdfText;

// Points the user's home (and with it the documents folder) at a fresh directory.
class ScopedHome {
public:
    // Must be created before the PrinterService, which settles its default file when it is
    // constructed. The old values are saved by the initializers, before the body overwrites them.
    ScopedHome() : oldHome_(qgetenv("HOME")), oldConfig_(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("HOME", dir_.path().toUtf8());
        // Qt looks in the config folder for a user-dirs setting that can move the documents
        // folder. Pointing it into the fresh directory leaves the default, Documents under HOME.
        qputenv("XDG_CONFIG_HOME", (dir_.path() + QStringLiteral("/.config")).toUtf8());
    }
    ~ScopedHome() {
        qputenv("HOME", oldHome_);
        // qgetenv gives an empty value for a variable that was not set, so that case is restored
        // by removing it again. The directory itself goes after this body, when the environment
        // already points back.
        if (oldConfig_.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig_);
    }
    QString Path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray oldHome_;
    QByteArray oldConfig_;
};

// Rows carry just a name and a path, enough for tests that count pages or look for the header.
void PrintRows(LinePrinter& printer, int rows) {
    RowListModel list;
    for (int i = 0; i < rows; ++i) list.AddRow("  A" + std::to_string(i) + ".DLL\tC:\\X", i + 1);
    PrintDetailReport(list, "C:\\X", {1995, 3, 15}, printer);
}

// These tests expect the PDF that stands in for a missing printer, so they are skipped where a
// real one is installed.
class PrinterServiceWithoutPrinter : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QPrinterInfo::availablePrinters().isEmpty())
            GTEST_SKIP() << "this machine has a printer installed";
    }
};

TEST_F(PrinterServiceWithoutPrinter, PrintsToAPdfInTheDocumentsFolderItCreates) {
    ScopedHome home;
    const QString documents = home.Path() + QStringLiteral("/Documents");
    ASSERT_FALSE(QFileInfo::exists(documents));
    // Constructing the service is enough to create the folder and set the file name; nothing has
    // been printed yet, so LastOutputFile is still empty.
    PrinterService service;
    const QString expected = documents + QStringLiteral("/Corvane report.pdf");
    EXPECT_EQ(service.Printer().outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(service.Printer().outputFileName(), expected);
    EXPECT_TRUE(QFileInfo(documents).isDir());
    EXPECT_TRUE(service.LastOutputFile().isEmpty());

    testing::OutcomeRecorder outcomes(service);
    // 52 rows are one more than the first page holds, which gives the two pages checked below.
    const PrintOutcome outcome = service.Print([](LinePrinter& p) { PrintRows(p, 52); });
    EXPECT_TRUE(outcome.printed);
    EXPECT_EQ(outcome.outputFile, expected);
    EXPECT_EQ(service.LastOutputFile(), expected);
    // The signal must have arrived by the time Print returns, exactly once, and name the same file
    // as the returned outcome.
    ASSERT_EQ(outcomes.printed.size(), 1u);
    EXPECT_EQ(outcomes.printed[0].outputFile, expected);
    EXPECT_EQ(PdfPageCount(expected), 2);
    EXPECT_TRUE(PdfText(expected).contains(QStringLiteral("Corvane Detail Report for C:\\X")));
}

TEST_F(PrinterServiceWithoutPrinter, EachPrintToTheProgramsOwnFileGetsANewName) {
    ScopedHome home;
    const QString documents = home.Path() + QStringLiteral("/Documents");
    PrinterService service;
    const auto report = [](const QString& title) {
        // Captures the title by value, because the returned function runs after the parameter is
        // gone.
        return [title](LinePrinter& p) {
            RowListModel list;
            list.AddRow("  A.DLL\tC:\\X", 1);
            PrintDetailReport(list, title.toStdString(), {1995, 3, 15}, p);
        };
    };
    // The first file has no number and counting starts at 2, so the third print gets "(3)".
    const QString names[] = {QStringLiteral("Corvane report.pdf"),
                             QStringLiteral("Corvane report (2).pdf"),
                             QStringLiteral("Corvane report (3).pdf")};
    for (int i = 0; i < 3; ++i) {
        // A different title for each print, C:\R0 to C:\R2, lets the loop below tell whose report
        // ended up in which file.
        const PrintOutcome outcome = service.Print(report(QStringLiteral("C:\\R%1").arg(i)));
        ASSERT_TRUE(outcome.printed) << outcome.error.toStdString();
        EXPECT_EQ(outcome.outputFile, documents + QLatin1Char('/') + names[i]);
    }
    // Each document keeps its own report: none replaced the one before it.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(PdfText(documents + QLatin1Char('/') + names[i])
                        .contains(QStringLiteral("Corvane Detail Report for C:\\R%1").arg(i)))
            << names[i].toStdString();
    }
    // A file chosen in Print Setup is written as chosen, every time.
    const QString chosen = home.Path() + QStringLiteral("/mine.pdf");
    // From here on the name is the user's, so printing twice must go to the same file instead of a
    // numbered one.
    service.Printer().setOutputFileName(chosen);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(service.Print(report(QStringLiteral("C:\\MINE"))).outputFile, chosen);
    }
    // "(4)" would have been the next name, so its absence shows that printing to the chosen file
    // left the program's own series alone.
    EXPECT_FALSE(QFileInfo::exists(documents + QStringLiteral("/Corvane report (4).pdf")));
}

// Sets the PDF format itself instead of using the fixture, so it also runs on a machine with a
// printer.
TEST(PrinterService, APrintThatCannotBeWrittenIsReportedNotSilent) {
    QTemporaryDir dir;
    // The output path leads through a plain file as if it were a folder, so the PDF cannot be
    // opened.
    const QString blocker = dir.filePath(QStringLiteral("plain-file"));
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    PrinterService service;
    service.Printer().setOutputFormat(QPrinter::PdfFormat);
    service.Printer().setOutputFileName(blocker + QStringLiteral("/report.pdf"));
    testing::OutcomeRecorder outcomes(service);
    bool reportRan = false;
    const PrintOutcome outcome = service.Print([&](LinePrinter& p) {
        reportRan = true;
        PrintRows(p, 1);
    });
    EXPECT_FALSE(outcome.printed);
    EXPECT_FALSE(outcome.error.isEmpty());
    // The message has to name the file, so the user can tell which path failed.
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("report.pdf")))
        << outcome.error.toStdString();
    // The report function must not be called at all when the printer could not start.
    EXPECT_FALSE(reportRan);
    EXPECT_EQ(outcomes.failed.size(), 1u);
    EXPECT_TRUE(outcomes.printed.empty());
    EXPECT_TRUE(service.LastOutputFile().isEmpty());
}

TEST(PrinterService, PrintsToTheFileChosenLaterAndCreatesItsFolder) {
    QTemporaryDir dir;
    PrinterService service;
    // "new folder" does not exist yet, and the file is set after the service was constructed, so
    // Print has to create the folder when it runs.
    const QString file = dir.filePath(QStringLiteral("new folder/analysis.pdf"));
    service.Printer().setOutputFormat(QPrinter::PdfFormat);
    service.Printer().setOutputFileName(file);
    const PrintOutcome outcome = service.Print([](LinePrinter& p) { PrintRows(p, 3); });
    EXPECT_TRUE(outcome.printed) << outcome.error.toStdString();
    EXPECT_EQ(service.LastOutputFile(), file);
    EXPECT_EQ(PdfPageCount(file), 1);
}

// Closes the print dialog once it is up, after letting check look at it.
void WhenDialogOpens(std::function<void(QPrintDialog*)> check) {
    QTimer::singleShot(0, [check = std::move(check)] {
        // Gives null both when no modal window is up and when it is not a print dialog; either way
        // the test fails and check is not run.
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            ADD_FAILURE() << "no print dialog open";
            return;
        }
        check(dialog);
    });
}

TEST_F(PrinterServiceWithoutPrinter, PrintSetupShowsThePdfFileAndKeepsTheUsersChoice) {
    ScopedHome home;
    PrinterService service;
    const QString defaultFile = service.Printer().outputFileName();
    const QString chosen = home.Path() + QStringLiteral("/Documents/my list.pdf");
    // Filled while the dialog is open and compared after it has closed. If no field shows the
    // default file, shownFile stays empty and the comparison fails instead of passing unnoticed.
    QString shownFile;
    QString shownPrinter;
    QString title;
    WhenDialogOpens([&](QPrintDialog* dialog) {
        title = dialog->windowTitle();
        // Finds the file field by the text it shows, since the dialog offers no direct access to
        // it.
        for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
            if (edit->text() == defaultFile) {
                shownFile = edit->text();
                // The whole path in the tooltip, and room for it in the field.
                EXPECT_EQ(edit->toolTip(), defaultFile);
                // The field must fit the whole path, but need not grow past half the screen less
                // 24 pixels: on a screen 1920 wide, the test asks for at most 936.
                EXPECT_GE(edit->minimumWidth(),
                          std::min(edit->fontMetrics().horizontalAdvance(defaultFile),
                                   edit->screen()->availableGeometry().width() / 2 - 24));
                edit->setText(chosen);
                // The tooltip has to follow the text, not keep the path the dialog opened with.
                EXPECT_EQ(edit->toolTip(), chosen);
            }
        for (QComboBox* box : dialog->findChildren<QComboBox*>())
            if (box->currentText().contains(QStringLiteral("PDF")))
                shownPrinter = box->currentText();
        dialog->accept();
    });
    EXPECT_TRUE(service.PrintSetup(nullptr));
    EXPECT_EQ(title, QStringLiteral("Print Setup"));
    EXPECT_EQ(shownFile, defaultFile);
    EXPECT_TRUE(shownPrinter.contains(QStringLiteral("Print to File")))
        << shownPrinter.toStdString();
    // Accepting must carry the edited name over to the service's printer, where the next Print
    // picks it up.
    EXPECT_EQ(service.Printer().outputFileName(), chosen);

    const PrintOutcome outcome = service.Print([](LinePrinter& p) { PrintRows(p, 2); });
    EXPECT_TRUE(outcome.printed);
    EXPECT_EQ(outcome.outputFile, chosen);
    EXPECT_EQ(PdfPageCount(chosen), 1);
    // Nothing was printed before the choice, so the default file must not exist, not even empty.
    EXPECT_FALSE(QFileInfo::exists(defaultFile));
}

TEST_F(PrinterServiceWithoutPrinter, PrintSetupClosesWithEsc) {
    ScopedHome home;
    PrinterService service;
    const QString defaultFile = service.Printer().outputFileName();
    WhenDialogOpens([&](QPrintDialog* dialog) {
        // Changes the file name first, so that a cancelled dialog which still applied its fields
        // would be noticed.
        for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
            if (edit->text() == defaultFile) edit->setText(home.Path() + QStringLiteral("/x.pdf"));
        // Sends a real key press, so the dialog's own key handling is tested; the next test calls
        // reject() directly.
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_FALSE(service.PrintSetup(nullptr));
    EXPECT_EQ(service.Printer().outputFileName(), defaultFile);
}

TEST_F(PrinterServiceWithoutPrinter, PrintSetupCancelledLeavesThePrinterAsItWas) {
    ScopedHome home;
    PrinterService service;
    const QString defaultFile = service.Printer().outputFileName();
    // As with Esc, the name is edited before the dialog is rejected, so the final check proves
    // that the edit was dropped.
    WhenDialogOpens([&](QPrintDialog* dialog) {
        for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
            if (edit->text() == defaultFile) edit->setText(home.Path() + QStringLiteral("/x.pdf"));
        dialog->reject();
    });
    EXPECT_FALSE(service.PrintSetup(nullptr));
    EXPECT_EQ(service.Printer().outputFileName(), defaultFile);
}

}  // namespace
}  // namespace corvane
