// The main window's commands that hand over to the file operations, the reports and the
// accessories.

#include "app/ui/MainWindow.h"

namespace corvane {

void MainWindow::OpenLogs() {}
void MainWindow::CloseLogs() {}
void MainWindow::DeleteSelectedFile() {}
void MainWindow::ArchiveSelectedFile() {}
void MainWindow::InitializeDeletionLog() {}
void MainWindow::InitializeArchiveLog() {}
void MainWindow::PrintSetup() {}
void MainWindow::PrintReport() {}
void MainWindow::ShowAnalysis() {}
void MainWindow::ShowCalculator() {}
void MainWindow::ShowCalendar() {}
void MainWindow::ShowHelpIndex() {}

}  // namespace corvane
