/*
 * Shows a month calendar in a window without a caption. MonthCalendar stacks its own navigation
 * bar and day names over a QCalendarWidget whose built-in ones are switched off; the grid holds
 * the selected date and the page shown, and every page change comes back through ShowPage, which
 * rewrites the title. CalendarWindow reads the platform's clock once, hands the date to SetDate,
 * and filters the mouse events of itself and its labels so that it can be dragged. ShowCalendar
 * keeps at most one such window open.
 */
#include "accessories/ui/CalendarWindow.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "widgets/Pictures.h"
#include "widgets/ResizeScaler.h"
#include "widgets/UiFonts.h"

namespace corvane {

namespace {

// Seven day names beginning with Monday, twelve month names beginning with January.
constexpr const char* kDayNames = "Mo|Tu|We|Th|Fr|Sa|Su";
// ShowPage picks a name by position, month minus one, so the order and the count of twelve matter.
constexpr const char* kMonthNames = "Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec";

const QColor kGrey(192, 192, 192);
const QColor kBlue(0, 0, 255);
const QColor kNavy(0, 0, 128);
const QColor kWhite(255, 255, 255);

QStringList Names(const char* list) { return QString::fromLatin1(list).split(QLatin1Char('|')); }

// Sets the Window and the Button roles alike, so one helper serves plain widgets, labels and tool
// buttons. A child widget does not fill its own background by default, so without
// autoFillBackground the Window colour would not show.
void Colour(QWidget* w, const QColor& background, const QColor& text) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Button, background);
    p.setColor(QPalette::ButtonText, text);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

}  // namespace

MonthCalendar::MonthCalendar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Calendar1"));
    setAccessibleName(QStringLiteral("Calendar"));
    setFont(UiFont(12, false));
    Colour(this, kGrey, Qt::black);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Navigation bar: previous month, month and year, next month.
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("navigation"));
    Colour(bar, kNavy, kWhite);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(2, 1, 2, 1);
    barLayout->setSpacing(0);
    const auto arrow = [bar](Qt::ArrowType type, const char* name, const char* accessible) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(QString::fromLatin1(accessible));
        b->setArrowType(type);
        b->setAutoRaise(true);
        // Clicking an arrow leaves the keyboard focus where it was, so the arrow keys go on
        // working in the grid if it had the focus.
        b->setFocusPolicy(Qt::NoFocus);
        Colour(b, kNavy, kWhite);
        return b;
    };
    previous_ = arrow(Qt::LeftArrow, "previousMonth", "Previous month");
    next_ = arrow(Qt::RightArrow, "nextMonth", "Next month");
    title_ = new QLabel(bar);
    title_->setObjectName(QStringLiteral("monthTitle"));
    title_->setAlignment(Qt::AlignCenter);
    // Copied from the widget's font, so the setFont call above must come first.
    QFont bold = font();
    bold.setBold(true);
    title_->setFont(bold);
    barLayout->addWidget(previous_);
    barLayout->addWidget(title_, 1);
    barLayout->addWidget(next_);
    layout->addWidget(bar);

    // Day names, one column each, over the grid's columns.
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("dayNames"));
    Colour(header, kBlue, kWhite);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(1, 1, 1, 1);
    headerLayout->setSpacing(0);
    // Every label gets the same stretch, to line up with the grid's seven equal columns.
    // DayNames() returns the texts in the order they are added here.
    for (const QString& name : Names(kDayNames)) {
        auto* l = new QLabel(name, header);
        l->setAlignment(Qt::AlignCenter);
        l->setFont(bold);
        dayNames_.push_back(l);
        headerLayout->addWidget(l, 1);
    }
    layout->addWidget(header);

    grid_ = new QCalendarWidget(this);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setNavigationBarVisible(false);
    grid_->setHorizontalHeaderFormat(QCalendarWidget::NoHorizontalHeader);
    grid_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Must agree with the first entry of kDayNames: the header is separate from the grid, and
    // another first day would put the names over the wrong columns.
    grid_->setFirstDayOfWeek(Qt::Monday);
    grid_->setGridVisible(false);
    // QCalendarWidget paints Saturday and Sunday in red unless told otherwise; a format for each
    // of the seven days makes them all navy.
    QTextCharFormat days;
    days.setForeground(kNavy);
    for (int d = Qt::Monday; d <= Qt::Sunday; ++d) {
        grid_->setWeekdayTextFormat(static_cast<Qt::DayOfWeek>(d), days);
    }
    {
        QPalette p = grid_->palette();
        p.setColor(QPalette::Base, kGrey);
        p.setColor(QPalette::AlternateBase, kGrey);
        p.setColor(QPalette::Window, kGrey);
        p.setColor(QPalette::Highlight, kBlue);
        p.setColor(QPalette::HighlightedText, kWhite);
        p.setColor(QPalette::Text, kNavy);
        // Must follow the Text line above: setColor without a group sets all the groups, Disabled
        // included, and would overwrite this grey.
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(96, 96, 96));
        grid_->setPalette(p);
        // The days are drawn by a table view inside QCalendarWidget, which is no part of its
        // public interface; hence the search by type and the check for null.
        if (auto* view = grid_->findChild<QTableView*>()) {
            view->setFrameShape(QFrame::NoFrame);
            view->setPalette(p);
        }
    }
    layout->addWidget(grid_, 1);

    connect(previous_, &QToolButton::clicked, grid_, &QCalendarWidget::showPreviousMonth);
    connect(next_, &QToolButton::clicked, grid_, &QCalendarWidget::showNextMonth);
    connect(grid_, &QCalendarWidget::currentPageChanged, this, &MonthCalendar::ShowPage);
    // The signal tells only of changes, so the first title has to be set by hand; otherwise it
    // would stay blank until the user turned a page.
    ShowPage(grid_->yearShown(), grid_->monthShown());
}

void MonthCalendar::SetDate(int year, int month, int day) {
    const QDate date(year, month, day);
    grid_->setSelectedDate(date);
    grid_->setCurrentPage(year, month);
    // When the month is already on show, no currentPageChanged arrives, so the title is refreshed
    // directly. It takes the year and month from the grid, not from the arguments, and so names
    // the page really shown.
    ShowPage(grid_->yearShown(), grid_->monthShown());
}

// The selection, not the page: turning pages leaves it alone. Opened on 29 February 2024 and moved
// on one month, Title() gives "Mar 2024" while Date() is still 29 February.
QDate MonthCalendar::Date() const { return grid_->selectedDate(); }

QString MonthCalendar::Title() const { return title_->text(); }

QStringList MonthCalendar::DayNames() const {
    QStringList names;
    for (const QLabel* l : dayNames_) names.push_back(l->text());
    return names;
}

// Month 2 of 2024 takes months[1] and gives "Feb 2024". A month outside 1 to 12 leaves the old
// title standing. The accessible name is kept equal to the text, so a screen reader hears the new
// month too.
void MonthCalendar::ShowPage(int year, int month) {
    const QStringList months = Names(kMonthNames);
    if (month < 1 || month > months.size()) return;
    title_->setText(months[month - 1] + QLatin1Char(' ') + QString::number(year));
    title_->setAccessibleName(title_->text());
}

CalendarWindow::CalendarWindow(Platform& platform, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("cale"));
    setAccessibleName(QStringLiteral("Calendar"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(Pictures::CalendarIcon());
    setFixedSize(Twips(3015), Twips(2865));
    // Because of the Qt::Window flag these are screen coordinates, even when there is a parent.
    move(Twips(5535), Twips(1950));
    Colour(this, kGrey, Qt::black);

    // The fixed single border (painted) around the calendar; there is no caption.
    auto* layout = new QVBoxLayout(this);
    // The one pixel left free on each side is where paintEvent draws the border; without it the
    // calendar would cover the line, and the window itself would have no edge to be dragged by.
    layout->setContentsMargins(1, 1, 1, 1);
    calendar_ = new MonthCalendar(this);
    layout->addWidget(calendar_);

    // The window has no close box; Escape closes it, wherever the focus is inside it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    // The places it can be dragged by: itself (the border) and every label (title, day names).
    installEventFilter(this);
    // findChildren goes down through all levels but finds only labels that exist by now, so this
    // has to come after the calendar is built. The grid gets no filter, and a click on a day still
    // selects it.
    for (QLabel* label : findChildren<QLabel*>()) label->installEventFilter(this);

    // Load: the current date and time read once; the day, month and year set from it.
    const DateTime now = platform.Now();
    calendar_->SetDate(now.year, now.month, now.day);
}

// Returning true consumes the event; what is not part of a drag goes on to the base class.
// dragging_ is set only when the system would not take over the move, so the move and release
// cases serve that fallback alone.
bool CalendarWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() != Qt::LeftButton) break;
            // A window manager that can move the window itself does it as for a caption.
            if (windowHandle() != nullptr && windowHandle()->startSystemMove()) return true;
            dragging_ = true;
            // With the pointer at (500, 300) and the window at (450, 290) the offset is (50, 10);
            // moving the pointer to (520, 310) then puts the window at (470, 300), and it keeps
            // its place under the pointer.
            dragOffset_ = me->globalPosition().toPoint() - frameGeometry().topLeft();
            return true;
        }
        case QEvent::MouseMove:
            if (dragging_) {
                move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - dragOffset_);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            // Only the left button ends the drag; releasing another one meanwhile changes nothing.
            if (dragging_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                dragging_ = false;
                return true;
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void CalendarWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter p(this);
    p.setPen(Qt::black);
    // A one-pixel pen draws the right and bottom lines at x + width and y + height. In a window
    // 200 wide the adjusted rectangle puts the right line at 199, the last visible column;
    // unadjusted it would fall outside.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

CalendarWindow* ShowCalendar(Platform& platform, QWidget* owner) {
    // The QPointer turns null by itself when the window is deleted, whether by closing or along
    // with its owner, so the next call builds a new one. While a window is open, the arguments of
    // a further call are not used.
    static QPointer<CalendarWindow> open;
    if (open == nullptr) {
        open = new CalendarWindow(platform, owner);
        open->show();
    }
    open->raise();
    open->activateWindow();
    return open;
}

}  // namespace corvane
