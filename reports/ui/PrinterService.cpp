#include "reports/ui/PrinterService.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStandardPaths>

#include "reports/ui/QtLinePrinter.h"

namespace corvane {

namespace {

const QString PdfFileName = QStringLiteral("Corvane report.pdf");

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
        printer_->setOutputFileName(DefaultPdfFile());
    }
}

PrinterService::~PrinterService() = default;

QString PrinterService::DefaultPdfFile() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    QDir().mkpath(folder);
    return QDir(folder).filePath(PdfFileName);
}

bool PrinterService::PrintSetup(QWidget* parent) {
    QPrintDialog dialog(printer_.get(), parent);
    // The dialog only chooses the printer here; its accept button must not promise a print.
    dialog.setWindowTitle(tr("Print Setup"));
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) ok->setText(tr("OK"));
    }
    return dialog.exec() == QDialog::Accepted;
}

PrintOutcome PrinterService::Print(const std::function<void(LinePrinter&)>& report) {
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
