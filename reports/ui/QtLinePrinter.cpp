#include "reports/ui/QtLinePrinter.h"

#include <QFontDatabase>
#include <QFontMetricsF>

namespace corvane {

QFont DefaultPrinterFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(10);
    return font;
}

QtLinePrinter::QtLinePrinter(QPrinter& printer, const QFont& font) : printer_(printer) {
    active_ = painter_.begin(&printer_);
    if (!active_) return;
    pages_ = 1;
    painter_.setFont(font);
    // Metrics of the printer's own resolution, so lines are spaced as they print.
    const QFontMetricsF metrics(painter_.font(), &printer_);
    lineHeight_ = metrics.lineSpacing();
    ascent_ = metrics.ascent();
    pageHeight_ = printer_.pageRect(QPrinter::DevicePixel).height();
}

QtLinePrinter::~QtLinePrinter() {
    if (painter_.isActive()) painter_.end();
}

void QtLinePrinter::PrintLine(const std::string& text) {
    if (!painter_.isActive()) return;
    if (y_ > 0 && y_ + lineHeight_ > pageHeight_) NewPage();
    if (!text.empty()) painter_.drawText(QPointF(0, y_ + ascent_), QString::fromStdString(text));
    y_ += lineHeight_;
}

void QtLinePrinter::NewPage() {
    if (!painter_.isActive()) return;
    printer_.newPage();
    ++pages_;
    y_ = 0;
}

void QtLinePrinter::EndDoc() {
    if (painter_.isActive()) painter_.end();
}

}  // namespace corvane
