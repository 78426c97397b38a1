#pragma once

// The line printer on a QPrinter: each line is drawn below the previous one in one font, from
// the top of the printable area; NewPage starts the printer's next page, EndDoc ends painting,
// which sends the document to the printer (or writes the PDF file).

#include <QFont>
#include <QPainter>
#include <QPrinter>

#include "platform/LinePrinter.h"

namespace corvane {

class QtLinePrinter : public LinePrinter {
public:
    // Starts painting on printer; check IsActive() before printing.
    QtLinePrinter(QPrinter& printer, const QFont& font);
    // Ends the document if EndDoc was not called.
    ~QtLinePrinter() override;
    QtLinePrinter(const QtLinePrinter&) = delete;
    QtLinePrinter& operator=(const QtLinePrinter&) = delete;

    // A line that no longer fits the page's height goes to the top of a new page, so a long
    // document loses no line.
    void PrintLine(const std::string& text) override;
    void NewPage() override;
    void EndDoc() override;

    // False when the printer could not be opened (for example a PDF file that cannot be written);
    // then, as after EndDoc, lines and pages are ignored.
    bool IsActive() const { return active_; }
    // Pages started so far, the first included.
    int Pages() const { return pages_; }

private:
    QPrinter& printer_;
    QPainter painter_;
    bool active_ = false;
    int pages_ = 0;
    qreal y_ = 0;
    qreal lineHeight_ = 0;
    qreal ascent_ = 0;
    qreal pageHeight_ = 0;
};

// The font reports are printed in when the printer names none: the system's fixed-pitch font at
// 10 points, the usual printer font, so the report's columns stay in line with its heading.
QFont DefaultPrinterFont();

}  // namespace corvane
