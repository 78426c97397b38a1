#pragma once

// The line printer on a QPrinter. The lines of a document are gathered until it ends; then the
// font size is chosen so that the widest line fits the page's width (never larger than the
// printer font, never below FloorPointSize), on the page orientation that gives the larger size,
// and every line is drawn below the previous one from the top of the printable area. NewPage
// starts the printer's next page; EndDoc draws and ends the document, which sends it to the
// printer (or writes the PDF file).

#include <QFont>
#include <QPageLayout>
#include <QPrinter>
#include <QString>
#include <vector>

#include "platform/LinePrinter.h"

namespace corvane {

class QtLinePrinter : public LinePrinter {
public:
    // The smallest size a report is printed in; a line still wider than the page at this size
    // is wrapped onto the next lines.
    static constexpr qreal FloorPointSize = 6.0;

    // Prints on printer in font (at most its size).
    QtLinePrinter(QPrinter& printer, const QFont& font);
    // Ends the document if EndDoc was not called.
    ~QtLinePrinter() override;
    QtLinePrinter(const QtLinePrinter&) = delete;
    QtLinePrinter& operator=(const QtLinePrinter&) = delete;

    // A line that no longer fits the page's height goes to the top of a new page, so a long
    // document loses no line. A line wider than the page even at the floor size is broken at
    // its last blank that fits (at the last character that fits when it has none) and goes on
    // in the next line, so nothing is cut off.
    void PrintLine(const std::string& text) override;
    void NewPage() override;
    void EndDoc() override;

    // False when the printer cannot be opened (for example a PDF file that cannot be written);
    // then, as after EndDoc, lines and pages are ignored.
    bool IsActive() const { return active_; }
    // Pages of the document: started so far, the first included; after EndDoc, those printed.
    int Pages() const { return pages_; }
    // What EndDoc chose: the point size and the orientation the document was printed in.
    qreal PointSize() const { return pointSize_; }
    QPageLayout::Orientation Orientation() const { return orientation_; }

private:
    struct Choice {
        qreal pointSize;
        QPageLayout::Orientation orientation;
    };
    Choice ChooseLayout() const;
    void Draw(QFont font);

    QPrinter& printer_;
    QFont font_;
    std::vector<std::vector<QString>> document_{1};
    bool active_ = true;
    bool ended_ = false;
    int pages_ = 1;
    qreal pointSize_ = 0;
    QPageLayout::Orientation orientation_ = QPageLayout::Portrait;
};

// The font reports are printed in when the printer names none: the system's fixed-pitch font at
// 10 points, the usual printer font, so the report's columns stay in line with its heading.
QFont DefaultPrinterFont();

}  // namespace corvane
