#include "reports/ui/QtLinePrinter.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace corvane {

namespace {

QPageLayout::Orientation Other(QPageLayout::Orientation o) {
    return o == QPageLayout::Portrait ? QPageLayout::Landscape : QPageLayout::Portrait;
}

QFont AtSize(QFont font, qreal points) {
    font.setPointSizeF(points);
    return font;
}

// The printable area of printer's page in orientation o, in device pixels.
QRectF PrintableArea(const QPrinter& printer, QPageLayout::Orientation o) {
    QPageLayout layout = printer.pageLayout();
    layout.setOrientation(o);
    return QRectF(layout.paintRectPixels(printer.resolution()));
}

// The first part of text no wider than width, ending after a blank where one fits; at least one
// character, so every break makes progress.
qsizetype BreakAt(const QString& text, const QFontMetricsF& fm, qreal width) {
    qsizetype fits = 0;
    qreal used = 0;
    while (fits < text.size()) {
        const qreal w = fm.horizontalAdvance(text.at(fits));
        if (used + w > width) break;
        used += w;
        ++fits;
    }
    if (fits >= text.size()) return text.size();
    if (fits == 0) return 1;
    const qsizetype blank = text.lastIndexOf(QLatin1Char(' '), fits - 1);
    return blank > 0 ? blank + 1 : fits;
}

}  // namespace

QFont DefaultPrinterFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(10);
    return font;
}

QtLinePrinter::QtLinePrinter(QPrinter& printer, const QFont& font)
    : printer_(printer), font_(font), orientation_(printer.pageLayout().orientation()) {
    if (font_.pointSizeF() <= 0) font_.setPointSizeF(10);
    pointSize_ = font_.pointSizeF();
    // Painting starts only when the document is complete, since the orientation must be known
    // before its first page; whether the printer can be opened is known now all the same.
    if (printer_.outputFormat() == QPrinter::PdfFormat) {
        QFile file(printer_.outputFileName());
        active_ = !printer_.outputFileName().isEmpty() && file.open(QIODevice::WriteOnly);
    } else {
        active_ = printer_.isValid();
    }
    if (!active_) ended_ = true;
}

QtLinePrinter::~QtLinePrinter() { EndDoc(); }

void QtLinePrinter::PrintLine(const std::string& text) {
    if (ended_) return;
    document_.back().push_back(QString::fromStdString(text));
}

void QtLinePrinter::NewPage() {
    if (ended_) return;
    document_.emplace_back();
    ++pages_;
}

QtLinePrinter::Choice QtLinePrinter::ChooseLayout() const {
    const qreal base = font_.pointSizeF();
    const QFontMetricsF fm(font_, &printer_);
    qreal widest = 0;
    std::size_t tallest = 0;
    for (const auto& page : document_) {
        tallest = std::max(tallest, page.size());
        for (const QString& line : page) widest = std::max(widest, fm.horizontalAdvance(line));
    }
    const QPageLayout::Orientation current = printer_.pageLayout().orientation();
    // A document whose pages fit the page's height at the printer font keeps its paging in the
    // other orientation only at a size at which they fit its height too.
    const qreal tallestHeight = static_cast<qreal>(tallest) * fm.lineSpacing();
    const bool paged = tallestHeight <= PrintableArea(printer_, current).height();

    struct Candidate {
        QPageLayout::Orientation orientation;
        qreal size;        // the size it prints at
        bool fits;         // its widest line fits the width at that size
        bool keepsPaging;  // its pages fit its height at that size
        qreal width;
    };
    auto candidate = [&](QPageLayout::Orientation o) {
        const QRectF area = PrintableArea(printer_, o);
        const qreal widthFit = widest > area.width() ? base * area.width() / widest : base;
        const qreal heightFit =
            paged && tallestHeight > area.height() ? base * area.height() / tallestHeight : base;
        const qreal size = std::min(widthFit, heightFit);
        return Candidate{o, std::clamp(size, FloorPointSize, base), widthFit >= FloorPointSize,
                         heightFit >= FloorPointSize, area.width()};
    };
    const Candidate mine = candidate(current);
    const Candidate other = candidate(Other(current));
    bool better = false;
    if (other.fits != mine.fits) {
        better = other.fits;
    } else if (mine.fits) {
        // Both fit: the one that keeps the paging, then the larger size.
        better = other.keepsPaging != mine.keepsPaging ? other.keepsPaging : other.size > mine.size;
    } else {
        // Neither fits at the floor: the wider page breaks fewer lines.
        better = other.width > mine.width;
    }
    const Candidate& chosen = better ? other : mine;
    return {chosen.size, chosen.orientation};
}

void QtLinePrinter::Draw(QFont font) {
    QPainter painter;
    if (!painter.begin(&printer_)) {
        active_ = false;
        return;
    }
    painter.setFont(font);
    // Metrics of the printer's own resolution, so lines are spaced as they print.
    const QFontMetricsF fm(painter.font(), &printer_);
    const qreal lineHeight = fm.lineSpacing();
    const qreal ascent = fm.ascent();
    const QRectF area = printer_.pageRect(QPrinter::DevicePixel);
    const qreal pageHeight = area.height();
    const qreal pageWidth = area.width();
    pages_ = 1;
    qreal y = 0;
    auto nextPage = [&] {
        printer_.newPage();
        ++pages_;
        y = 0;
    };
    auto draw = [&](const QString& text) {
        if (y > 0 && y + lineHeight > pageHeight) nextPage();
        if (!text.isEmpty()) painter.drawText(QPointF(0, y + ascent), text);
        y += lineHeight;
    };
    bool first = true;
    for (const auto& page : document_) {
        if (!first) nextPage();
        first = false;
        for (const QString& line : page) {
            QString rest = line;
            while (fm.horizontalAdvance(rest) > pageWidth) {
                const qsizetype at = BreakAt(rest, fm, pageWidth);
                draw(rest.left(at));
                rest = rest.mid(at);
            }
            draw(rest);
        }
    }
    painter.end();
}

void QtLinePrinter::EndDoc() {
    if (ended_) return;
    ended_ = true;
    const Choice choice = ChooseLayout();
    pointSize_ = choice.pointSize;
    orientation_ = choice.orientation;
    // The printer is the user's: its orientation is set for this document only.
    const QPageLayout::Orientation before = printer_.pageLayout().orientation();
    printer_.setPageOrientation(choice.orientation);
    Draw(AtSize(font_, choice.pointSize));
    printer_.setPageOrientation(before);
    document_.clear();
}

}  // namespace corvane
