/*
 * Builds a small fixed-size dialog that reports a running search and turns a click, Esc or a close
 * request into one stop signal. A caller opens it with ShowOver, which resets the stop state, and
 * then feeds it step texts and counts; each text goes into a label and out again as a signal. The
 * stop paths meet in AskStop, which emits StopRequested and leaves the window open. The window
 * does not end the search itself: its owner reacts to the signal or asks StopAsked, and later
 * takes the window away.
 */
#include "app/ui/WaitWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>

#include "platform/AppTitle.h"
#include "search/Masks.h"
#include "widgets/ResizeScaler.h"
#include "widgets/UiFonts.h"
#include "widgets/WindowButtons.h"

namespace corvane {

namespace {
const char* const kOneMoment = "One Moment Please.";
const char* const kStop = "&Stop";
const char* const kFilesFound = " files found";
const char* const kOf = " of ";
const char* const kFiles = " files";

// Below the step's sunken frame: the progress (two lines) and the Stop button, so the window
// is taller than the step alone needs.
constexpr int kClientWidth = 4185;
constexpr int kClientHeight = 2895;
}  // namespace

// The main window is both the parent and the reference for centring. The flag may be null;
// otherwise it must outlive this window, because the destructor writes to it. Construction leaves
// it alone: the first ShowOver sets it.
WaitWindow::WaitWindow(QWidget* mainWindow, bool* loadedFlag)
    : QDialog(mainWindow), main_(mainWindow), loaded_(loadedFlag) {
    setObjectName(QStringLiteral("frmWait"));
    ShowNoWindowButtons(this);
    // A blank, not an empty title: an empty one would show the program's name instead.
    setWindowTitle(QStringLiteral(" "));
    setAccessibleName(QString::fromLatin1(kOneMoment));
    setFixedSize(Twips(kClientWidth), Twips(kClientHeight));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);

    label1_ = new QLabel(QString::fromLatin1(kOneMoment), this);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setGeometry(TwipsRect(360, 120, 3495, 1095));
    label1_->setAlignment(Qt::AlignCenter);
    label1_->setFrameShape(QFrame::Box);
    label1_->setLineWidth(1);
    label1_->setFont(FittingFont(18.0, true, label1_->text(), label1_->width() - 8));
    // Without this the label would not paint its own background, and the Window colour set below
    // would not show.
    label1_->setAutoFillBackground(true);
    QPalette lp = label1_->palette();
    lp.setColor(QPalette::Window, QColor(255, 255, 224));
    lp.setColor(QPalette::WindowText, QColor(0, 0, 255));
    label1_->setPalette(lp);

    // The sunken frame: a dark outer rectangle with a lighter one drawn over it.
    auto* shape2 = new QFrame(this);
    shape2->setObjectName(QStringLiteral("Shape2"));
    shape2->setGeometry(TwipsRect(240, 1380, 3690, 330));
    shape2->setStyleSheet(
        QStringLiteral("border-style: solid; border-width: 1px; border-color: rgb(128,128,128) "
                       "rgb(224,224,224) rgb(224,224,224) rgb(128,128,128);"));
    auto* shape1 = new QFrame(this);
    shape1->setObjectName(QStringLiteral("Shape1"));
    // Both frames end at the same point, 3930 twips across (240 + 3690 and 255 + 3675) and 1710
    // down. Taking one pixel off the right and bottom keeps the outer frame's light edges visible
    // there.
    shape1->setGeometry(TwipsRect(255, 1395, 3675, 315).adjusted(0, 0, -1, -1));
    shape1->setStyleSheet(
        QStringLiteral("border-style: solid; border-width: 1px; border-color: rgb(64,64,64) "
                       "rgb(192,192,192) rgb(192,192,192) rgb(64,64,64);"));

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("lblStatus"));
    status_->setGeometry(TwipsRect(300, 1440, 3555, 255));
    status_->setAlignment(Qt::AlignCenter);
    status_->setFont(UiFont(8.0, false));
    // Read by its text, the step shown.
    status_->setAccessibleDescription(QStringLiteral("Step"));

    progress_ = new QLabel(this);
    progress_->setObjectName(QStringLiteral("lblProgress"));
    progress_->setGeometry(TwipsRect(240, 1800, 3690, 510));
    progress_->setAlignment(Qt::AlignCenter);
    progress_->setFont(UiFont(8.0, false));
    progress_->setAccessibleDescription(QStringLiteral("Progress"));

    stop_ = new QPushButton(QString::fromLatin1(kStop), this);
    stop_->setObjectName(QStringLiteral("cmdStop"));
    stop_->setGeometry(TwipsRect(1425, 2400, 1335, 375));
    stop_->setFont(UiFont(8.0, false));
    // Push buttons in a QDialog are auto-default, so without this Enter could stop the search.
    stop_->setAutoDefault(false);
    connect(stop_, &QPushButton::clicked, this, &WaitWindow::AskStop);
}

WaitWindow::~WaitWindow() {
    if (loaded_ != nullptr) *loaded_ = false;
}

void WaitWindow::ShowOver() {
    stopAsked_ = false;
    stop_->setEnabled(true);
    progress_->clear();
    if (!firstShown_) {
        firstShown_ = true;
        // Lets queued events run before the main window's frame is read, so a move still waiting
        // is counted.
        QCoreApplication::processEvents();
        status_->setText(QString::fromLatin1(AppTitle));
        const QRect m = main_->frameGeometry();
        // Half the difference in size is the offset: a main window at 100, 800 wide, puts a window
        // 280 wide at 100 + 260 = 360. Later showings skip this and keep the position and the last
        // step text.
        move(m.left() + (m.width() - frameGeometry().width()) / 2,
             m.top() + (m.height() - frameGeometry().height()) / 2);
        show();
        // Paints at once, since a busy caller may not return to the event loop soon.
        repaint();
        if (loaded_ != nullptr) *loaded_ = true;
        return;
    }
    show();
}

// Only the directory is shortened, to the label's width less 4 pixels, so the count stays whole.
// The signal carries the shortened text. No events are run here, so the label is repainted when
// they next are.
void WaitWindow::ShowFound(std::int64_t found, const QString& dir) {
    const QFontMetrics fm(progress_->font());
    const QString text = QString::fromStdString(FormatGrouped(found)) +
                         QString::fromLatin1(kFilesFound) + QLatin1Char('\n') +
                         fm.elidedText(dir, Qt::ElideMiddle, progress_->width() - 4);
    progress_->setText(text);
    Q_EMIT ProgressShown(text);
}

void WaitWindow::ShowDetails(std::int64_t done, std::int64_t total) {
    const QString text = QString::fromStdString(FormatGrouped(done)) + QString::fromLatin1(kOf) +
                         QString::fromStdString(FormatGrouped(total)) + QString::fromLatin1(kFiles);
    progress_->setText(text);
    Q_EMIT ProgressShown(text);
}

QString WaitWindow::ProgressText() const { return progress_->text(); }

// This also blocks Esc and close requests, because AskStop looks at the button's state.
void WaitWindow::SetStopEnabled(bool enabled) { stop_->setEnabled(enabled); }

void WaitWindow::AskStop() {
    if (!stop_->isEnabled() || stopAsked_) return;
    // Set before the signal, so a slot that leads back here cannot emit it twice in one showing.
    stopAsked_ = true;
    Q_EMIT StopRequested();
}

void WaitWindow::reject() { AskStop(); }

void WaitWindow::closeEvent(QCloseEvent* event) {
    // The window goes when the search has ended, never while it runs.
    event->ignore();
    AskStop();
}

void WaitWindow::ShowWaitStatus(const QString& text) {
    status_->setText(text);
    Q_EMIT StatusShown(text);
    // A waiting click on Stop is delivered here, so StopAsked can turn true during this call.
    // Callers must expect slots to run before it returns.
    QCoreApplication::processEvents();
    repaint();
}

QString WaitWindow::StatusText() const { return status_->text(); }

}  // namespace corvane
