#include "reports/ui/PrinterService.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStandardPaths>

#include "reports/ui/QtLinePrinter.h"
#include "widgets/DesktopKit.h"

namespace corvane {

namespace {

const QString PdfBaseName = QStringLiteral("Corvane report");
const QString PdfSuffix = QStringLiteral(".pdf");

// The file the printer writes, or empty when it prints on a device.
QString OutputFileOf(const QPrinter& printer) {
    if (printer.outputFormat() != QPrinter::PdfFormat && printer.outputFileName().isEmpty())
        return {};
    return QFileInfo(printer.outputFileName()).absoluteFilePath();
}

}  // namespace

PrinterService::PrinterService(QObject* parent)
    : QObject(parent),
      printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)),
      font_(DefaultPrinterFont()) {
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        printer_->setOutputFormat(QPrinter::PdfFormat);
        automaticFile_ = DefaultPdfFile();
        printer_->setOutputFileName(automaticFile_);
    }
}

PrinterService::~PrinterService() = default;

QString PrinterService::DefaultPdfFile() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    QDir().mkpath(folder);
    return FreePdfFile(folder);
}

QString PrinterService::FreePdfFile(const QString& folder) {
    const QDir dir(folder);
    QString file = dir.filePath(PdfBaseName + PdfSuffix);
    for (int n = 2; QFileInfo::exists(file); ++n) {
        file = dir.filePath(PdfBaseName + QStringLiteral(" (%1)").arg(n) + PdfSuffix);
    }
    return file;
}

bool PrinterService::PrintSetup(QWidget* parent) {
    QPrintDialog dialog(printer_.get(), parent);
    // The dialog only chooses the printer here; its accept button must not promise a print.
    dialog.setWindowTitle(tr("Print Setup"));
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) ok->setText(tr("OK"));
    }
    // The output file's field shows its whole path where the screen has room, and always in
    // its tooltip.
    const QString file = printer_->outputFileName();
    for (QLineEdit* field : dialog.findChildren<QLineEdit*>()) {
        if (!file.isEmpty() && field->text() == file) FitPathField(field);
    }
    return dialog.exec() == QDialog::Accepted;
}

PrintOutcome PrinterService::Print(const std::function<void(LinePrinter&)>& report) {
    // A file the program named itself is never written twice: each print gets the next free
    // name, so a report does not replace the one printed before it. A file the user chose in
    // Print Setup is used as chosen.
    if (!automaticFile_.isEmpty() && printer_->outputFormat() == QPrinter::PdfFormat &&
        printer_->outputFileName() == automaticFile_ && QFileInfo::exists(automaticFile_)) {
        automaticFile_ = FreePdfFile(QFileInfo(automaticFile_).absolutePath());
        printer_->setOutputFileName(automaticFile_);
    }
    PrintOutcome outcome;
    outcome.outputFile = OutputFileOf(*printer_);
    if (!outcome.outputFile.isEmpty()) QDir().mkpath(QFileInfo(outcome.outputFile).absolutePath());
    {
        QtLinePrinter lines(*printer_, font_);
        if (lines.IsActive()) {
            report(lines);
            lines.EndDoc();
        }
        outcome.printed = lines.IsActive() && printer_->printerState() != QPrinter::Error;
    }
    if (!outcome.printed) {
        outcome.error = outcome.outputFile.isEmpty()
                            ? tr("The printer %1 could not print.").arg(printer_->printerName())
                            : tr("%1 could not be written.").arg(outcome.outputFile);
        Q_EMIT PrintFailed(outcome);
        return outcome;
    }
    lastOutputFile_ = outcome.outputFile;
    Q_EMIT Printed(outcome);
    return outcome;
}

}  // namespace corvane
