/*
 * Shows the space analysis in one window at a time and prints it on request. ShowAnalysis creates
 * the window, whose constructor only lays out the controls; Fill then reads the sources, keeps the
 * result in analysis_ and copies its lines into the list. Printing works from the kept analysis_
 * and opening date, not from the list's rows, but asks for the row count and directory again.
 * Closing the window destroys it, so the next call builds and fills a new one.
 */
#include "reports/ui/AnalysisWindow.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include "reports/ui/PrinterService.h"
#include "widgets/Centring.h"
#include "widgets/DesktopKit.h"
#include "widgets/ListColumns.h"
#include "widgets/ResizeScaler.h"
#include "widgets/UiFonts.h"

namespace corvane {

namespace {

constexpr const char* FrameCaption = "File Space Analysis";
constexpr const char* ColumnTitles = "Extension  Dupls          Size     Files         Size  ";
constexpr const char* PrintCaption = "&Print";
constexpr const char* OkCaption = "&Ok";

// The window's client area at its design size, in twips.
constexpr int DesignWidth = 7395;
constexpr int DesignHeight = 5655;

// Does not own the window. QPointer turns null by itself when the window is destroyed, which is
// what lets ShowAnalysis test it after a close without a dangling pointer.
QPointer<AnalysisWindow> openWindow;

QString Text(const char* text) { return QString::fromUtf8(text); }

// "&Print" becomes "Print", so that the accessible name does not carry the shortcut marker. Every
// ampersand goes, so a caption with a literal one would lose it too.
QString WithoutMnemonic(const char* caption) { return Text(caption).remove(QLatin1Char('&')); }

void SetTextColour(QWidget* widget, const QColor& colour) {
    // Changes a copy of the widget's palette and sets it back, so the other colour roles stay as
    // they were.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// The named size where the caption fits its control, else the largest half point below it
// that does: the fonts of the original may be missing and a substitute runs wider.
QFont FittingFont(QFont font, const QString& text, int width) {
    // Starting from 12 points it tries 11.5, 11 and so on, and stops at 6 even if the text is
    // still too wide. A font sized in pixels reports a point size of -1 and is returned unchanged.
    while (font.pointSizeF() > 6 && QFontMetrics(font).horizontalAdvance(text) > width)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    return font;
}

}  // namespace

AnalysisWindow* AnalysisWindow::ShowAnalysis(QWidget* owner, const AnalysisSources& sources) {
    // With a window already open, both arguments are ignored: it keeps its first owner, sources
    // and figures until it is closed.
    if (openWindow != nullptr) {
        if (openWindow->isMinimized()) openWindow->showNormal();
        openWindow->raise();
        openWindow->activateWindow();
        return openWindow;
    }
    auto* window = new AnalysisWindow(owner, sources);
    // Set before show and Fill, so Current() already finds the window while those two run.
    openWindow = window;
    window->show();
    window->Fill();
    return window;
}

AnalysisWindow* AnalysisWindow::Current() { return openWindow; }

AnalysisWindow::AnalysisWindow(QWidget* owner, const AnalysisSources& sources)
    : QWidget(owner, Qt::Window), sources_(sources) {
    // Close deletes the object as well as hiding it, so a pointer from ShowAnalysis must not be
    // used after the window closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("anal"));
    resize(Twips(DesignWidth), Twips(DesignHeight));
    setFont(DefaultUiFont());

    // The headings' blue, or on a dark palette the palette's text wherever blue would not stand
    // out from the window.
    const QColor blue = IsDarkPalette(palette())
                            ? LegibleOn(palette().color(QPalette::Window), QColor(0, 0, 255),
                                        palette().color(QPalette::WindowText))
                            : QColor(0, 0, 255);

    frame3D1_ = new QGroupBox(Text(FrameCaption), this);
    frame3D1_->setObjectName(QStringLiteral("Frame3D1"));
    frame3D1_->setGeometry(TwipsRect(0, 0, DesignWidth, DesignHeight));
    frame3D1_->setFont(UiFont(13.5, true));
    SetTextColour(frame3D1_, blue);
    frame3D1_->setAccessibleName(Text(FrameCaption));

    panel3D1_ = new QFrame(frame3D1_);
    panel3D1_->setObjectName(QStringLiteral("Panel3D1"));
    panel3D1_->setGeometry(TwipsRect(120, 600, 7095, 4455));
    panel3D1_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel3D1_->setLineWidth(2);
    // Qt children inherit their parent's font, so the panel and both buttons set the default one
    // again; otherwise they would take over the 13.5 point heading font of the group box.
    panel3D1_->setFont(DefaultUiFont());
    panel3D1_->setAccessibleName(QStringLiteral("Analysis panel"));

    label1_ = new QLabel(Text(ColumnTitles), panel3D1_);
    label1_->setObjectName(QStringLiteral("Label1"));
    // Positions count from the parent's corner: 420 here, in a panel at 120, is 540 twips from the
    // group box's left edge.
    const QRect labelRect = TwipsRect(420, 180, 5835, 375);
    label1_->setGeometry(labelRect);
    label1_->setFont(FittingFont(UiFont(12, true), Text(ColumnTitles), labelRect.width()));
    SetTextColour(label1_, blue);
    label1_->setAutoFillBackground(false);
    label1_->setAccessibleName(Text(ColumnTitles));

    list1_ = new QListWidget(panel3D1_);
    list1_->setObjectName(QStringLiteral("List1"));
    list1_->setGeometry(TwipsRect(360, 540, 6495, 3540));
    list1_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Fixed pitch: the fields are right-aligned with blanks, and only in a font whose blanks are
    // as wide as its digits do the figures of all rows end in the same place.
    {
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(8.0);
        list1_->setFont(mono);
    }
    list1_->setAccessibleName(QStringLiteral("Analysis list"));

    command3D2_ = new QPushButton(Text(PrintCaption), frame3D1_);
    command3D2_->setObjectName(QStringLiteral("Command3D2"));
    command3D2_->setGeometry(TwipsRect(360, 5160, 975, 375));
    command3D2_->setFont(DefaultUiFont());
    command3D2_->setAccessibleName(WithoutMnemonic(PrintCaption));

    command3D1_ = new QPushButton(Text(OkCaption), frame3D1_);
    command3D1_->setObjectName(QStringLiteral("Command3D1"));
    command3D1_->setGeometry(TwipsRect(6120, 5160, 975, 375));
    command3D1_->setFont(DefaultUiFont());
    command3D1_->setAccessibleName(WithoutMnemonic(OkCaption));

    connect(command3D2_, &QPushButton::clicked, this, &AnalysisWindow::PrintAnalysisNow);
    // Together with WA_DeleteOnClose, this makes Ok destroy the window.
    connect(command3D1_, &QPushButton::clicked, this, &QWidget::close);
    // Esc closes, Enter takes Ok, as in any dialog.
    BindWindowKeys(this, command3D1_);
    new FocusRing(this);

    new ResizeScaler(this, QSize(Twips(DesignWidth), Twips(DesignHeight)));
}

void AnalysisWindow::Fill() {
    SetListColumns(AnalysisColumnChars, list1_, nullptr);
    // Read once, so the title and any later printout carry the same date. Without a clock it is a
    // default DateTime.
    openedOn_ = sources_.today ? sources_.today() : DateTime{};
    setWindowTitle(QString::fromStdString(AnalysisCaption(openedOn_)));
    CentreForm(this);

    list1_->clear();
    const std::string dir = sources_.dir1Path ? sources_.dir1Path() : std::string();
    // Stands in for missing statistics, since FillAnalysis is handed an object and not a pointer;
    // a missing result list likewise counts as 0 rows and a missing directory function as an empty
    // path.
    const ExtensionStats empty;
    analysis_ = FillAnalysis(sources_.stats != nullptr ? *sources_.stats : empty,
                             sources_.lstfiles != nullptr ? sources_.lstfiles->RowCount() : 0, dir);
    for (const std::string& line : analysis_.lines) {
        const QString text = QString::fromStdString(line);
        // Passing the list as parent appends the item and hands over its ownership, so no addItem
        // or delete is needed.
        auto* item = new QListWidgetItem(text, list1_);
        item->setData(Qt::AccessibleTextRole, text);
    }
}

void AnalysisWindow::PrintAnalysisNow() {
    if (sources_.printers == nullptr) return;
    const int rowCount = sources_.lstfiles != nullptr ? sources_.lstfiles->RowCount() : 0;
    const std::string dir = sources_.dir1Path ? sources_.dir1Path() : std::string();
    // Capturing locals by reference works because Print calls the function before it returns, or
    // not at all when the printer cannot be opened. Print also ends the document. Its outcome is
    // dropped here; a failure is still announced by the service's PrintFailed signal.
    sources_.printers->Print(
        [&](LinePrinter& printer) { PrintAnalysis(analysis_, rowCount, dir, openedOn_, printer); });
}

}  // namespace corvane
