#pragma once

// The program's one printer: what Print Setup chooses is what every later report prints on.
// Without an installed printer it is a PDF file in the user's documents folder, which the
// set-up dialog shows and lets the user change, so a print command always leaves a document.

#include <QFont>
#include <QObject>
#include <QPrinter>
#include <QString>
#include <functional>
#include <memory>

#include "platform/LinePrinter.h"

class QWidget;

namespace corvane {

struct PrintOutcome {
    bool printed = false;  // the document was completed
    QString outputFile;    // the PDF file written; empty when it went to a printer
    QString error;         // why nothing was printed, when printed is false
};

class PrinterService : public QObject {
    Q_OBJECT
public:
    explicit PrinterService(QObject* parent = nullptr);
    ~PrinterService() override;

    QPrinter& Printer() { return *printer_; }
    // The font reports are drawn in (the printer's current font).
    QFont PrinterFont() const { return font_; }
    void SetPrinterFont(const QFont& font) { font_ = font; }

    // Opens the standard print dialog on the printer, modal to parent; what the user accepts
    // there stays the printer. True when the dialog was accepted.
    bool PrintSetup(QWidget* parent);

    // Prints one document: report writes its lines and ends the document. Emits Printed or
    // PrintFailed with the outcome it returns.
    PrintOutcome Print(const std::function<void(LinePrinter&)>& report);

    // The PDF file the last completed print wrote; empty when it went to a printer or nothing
    // has been printed yet.
    QString LastOutputFile() const { return lastOutputFile_; }

    // "Corvane report.pdf" in the user's documents folder (the folder is created if missing),
    // or the first of "Corvane report (2).pdf", "Corvane report (3).pdf", ... that does not
    // exist yet.
    static QString DefaultPdfFile();
    // The first of those names in folder that no file has.
    static QString FreePdfFile(const QString& folder);

Q_SIGNALS:
    void Printed(const corvane::PrintOutcome& outcome);
    void PrintFailed(const corvane::PrintOutcome& outcome);

private:
    std::unique_ptr<QPrinter> printer_;
    QFont font_;
    QString lastOutputFile_;
    // The PDF file the service named itself (no printer installed), while the printer still
    // prints to it; empty otherwise.
    QString automaticFile_;
};

}  // namespace corvane
