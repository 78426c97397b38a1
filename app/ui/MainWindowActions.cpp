// The main window's commands that hand over to the file operations, the reports and the
// accessories.

#include "accessories/ui/Calculator.h"
#include "accessories/ui/CalendarWindow.h"
#include "accessories/ui/HelpLauncher.h"
#include "app/ui/MainWindow.h"
#include "app/ui/WaitWindow.h"
#include "fileops/ListActions.h"
#include "fileops/OperationLogs.h"
#include "fileops/ui/CopyDestDialog.h"
#include "platform/AppTitle.h"
#include "reports/DetailReport.h"
#include "reports/ui/AnalysisWindow.h"
#include "reports/ui/PrinterService.h"

namespace corvane {

void MainWindow::OpenLogs() {
    logs_ = std::make_unique<OperationLogs>(platform_, prompt_);
    logs_->Open();
    listActions_ = std::make_unique<ListActions>(
        rows_, table_, *logs_, platform_, prompt_, [this](const std::string& source) {
            return AskArchiveDestination(source, platform_, prompt_, this);
        });
    listActions_->SetArchiveChoiceAsker(
        [this](int count) { return AskArchiveChoice(count, platform_, prompt_, this); });
    printers_ = new PrinterService(this);
    // Both the detail report and the analysis window print through the one printer; every
    // outcome is told here, so a print never seems to do nothing.
    connect(printers_, &PrinterService::Printed, this, [this](const PrintOutcome& outcome) {
        if (!outcome.outputFile.isEmpty()) {
            info_->setText(QStringLiteral("Printed to ") + outcome.outputFile);
        }
    });
    connect(printers_, &PrinterService::PrintFailed, this, [this](const PrintOutcome& outcome) {
        prompt_.Message({"The report could not be printed: " + outcome.error.toStdString(),
                         AppTitle, MessageIcon::Exclamation});
    });
}

void MainWindow::SetArchiveDestinationAsker(std::function<std::string(const std::string&)> ask) {
    auto actions =
        std::make_unique<ListActions>(rows_, table_, *logs_, platform_, prompt_, std::move(ask));
    // The destination of a selection stays as it was set.
    if (listActions_ != nullptr) actions->SetArchiveChoiceAsker(listActions_->ChoiceAsker());
    listActions_ = std::move(actions);
}

void MainWindow::SetArchiveChoiceAsker(ArchiveChoiceAsker ask) {
    if (listActions_ != nullptr) listActions_->SetArchiveChoiceAsker(std::move(ask));
}

void MainWindow::CloseLogs() {
    listActions_.reset();
    if (logs_ != nullptr) logs_->Close();
}

void MainWindow::DeleteSelectedFile() {
    if (listActions_ == nullptr) return;
    ClearSelectionAfterAction(
        listActions_->DeleteSelectedFiles(SelectedRows(), notdelete_->isChecked()));
    // A file refused as in use: the status line names the process holding it.
    const std::string& status = listActions_->StatusText();
    if (!status.empty()) info_->setText(QString::fromUtf8(status.data(), qsizetype(status.size())));
}

void MainWindow::ArchiveSelectedFile() {
    if (listActions_ == nullptr) return;
    ClearSelectionAfterAction(listActions_->ArchiveSelectedFiles(SelectedRows()));
}

void MainWindow::ClearSelectionAfterAction(const SelectionOutcome& outcome) {
    // A removed row hands the current row (and in a single selection the selection) to the next
    // one, which a second Delete or a drag would then take without the user having picked it.
    // After an action that went ahead nothing is selected or current.
    if (outcome.wentAhead) SelectRow(-1);
}

void MainWindow::InitializeDeletionLog() { logs_->InitializeDeletionLog(); }

void MainWindow::InitializeArchiveLog() { logs_->InitializeArchiveLog(); }

void MainWindow::PrintSetup() { printers_->PrintSetup(this); }

void MainWindow::PrintReport() {
    const std::string dir = dir1_->Path();
    const DateTime today = platform_.Now();
    printers_->Print([&](LinePrinter& printer) { PrintDetailReport(rows_, dir, today, printer); });
}

void MainWindow::ShowAnalysis() {
    AnalysisSources sources;
    sources.stats = &stats_;
    sources.lstfiles = &rows_;
    sources.dir1Path = [this] { return dir1_->Path(); };
    sources.today = [this] { return platform_.Now(); };
    sources.printers = printers_;
    AnalysisWindow::ShowAnalysis(this, sources);
}

void MainWindow::ShowCalculator() {
    Calculator* calculator = corvane::ShowCalculator(platform_, this);
    // Where a saved trace went is told on the status line.
    if (calculator == nullptr || calculator->property("tellsMainWindow").toBool()) return;
    calculator->setProperty("tellsMainWindow", true);
    connect(calculator, &Calculator::TraceSaved, this, [this](const QString& hostPath) {
        info_->setText(QStringLiteral("Trace saved to ") + hostPath);
    });
}

void MainWindow::ShowCalendar() { corvane::ShowCalendar(platform_, this); }

void MainWindow::ShowHelpIndex() { ShowHelp(platform_, prompt_, this, true); }

}  // namespace corvane
