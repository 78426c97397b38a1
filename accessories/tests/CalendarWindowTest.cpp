/*
 * Checks that the calendar window opens on the platform clock's date, names days and months as
 * expected, stays a single window, and can be dragged and closed without a caption bar. A test
 * sets the recording platform's clock, calls ShowCalendar and inspects the returned window and its
 * month grid. ShowCalendar hands back a window that is still open with its old date, so a test
 * that wants another date must first get rid of the open one. Closing relies on deferred deletion,
 * which the tests flush by hand.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include "accessories/tests/RecordingPlatform.h"
#include "accessories/ui/CalendarWindow.h"
#include "tests/support/TempDrive.h"
#include "widgets/ResizeScaler.h"

namespace corvane {
namespace {

using testing::RecordingPlatform;
using testing::TempDrives;

class CalendarWindowTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The pointer is null if the test closed the window, and deleting null does nothing.
        delete window.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Sets the clock to the last second of the day, so a date rounded up to the next day would
    // show. The clock has to be set before ShowCalendar reads it.
    void OpenOn(int year, int month, int day) {
        platform.clock = DateTime{year, month, day, 23, 59, 59};
        window = ShowCalendar(platform, nullptr);
    }

    // Must stay ahead of platform, which is initialised from its options.
    TempDrives drives;
    RecordingPlatform platform{drives.Options()};
    QPointer<CalendarWindow> window;
};

// A date and the heading expected for it, made of the short month name and the year.
struct Opening {
    int year, month, day;
    const char* title;
};

// Dates at the edges of months and years: several 31sts, 29 February in 2024 and in the century
// year 2000, and 1 January.
TEST_F(CalendarWindowTest, OpensExactlyOnTheDateOfTheClock) {
    const Opening cases[] = {
        {2023, 1, 31, "Jan 2023"},  {2023, 3, 31, "Mar 2023"}, {2024, 12, 31, "Dec 2024"},
        {2024, 2, 29, "Feb 2024"},  {2000, 2, 29, "Feb 2000"}, {2025, 1, 1, "Jan 2025"},
        {2023, 10, 31, "Oct 2023"},
    };
    for (const Opening& o : cases) {
        SCOPED_TRACE(o.title);
        OpenOn(o.year, o.month, o.day);
        ASSERT_FALSE(window.isNull());
        MonthCalendar* calendar = window->Calendar();
        EXPECT_EQ(calendar->Date(), QDate(o.year, o.month, o.day));
        EXPECT_EQ(calendar->Grid()->yearShown(), o.year);
        EXPECT_EQ(calendar->Grid()->monthShown(), o.month);
        EXPECT_EQ(calendar->Title(), QString::fromLatin1(o.title));
        // Without this the next round would get the same window back, still on the previous date.
        delete window.data();
    }
}

TEST_F(CalendarWindowTest, DayNamesStartOnMondayAndMonthNamesAreShort) {
    OpenOn(2024, 2, 29);
    MonthCalendar* calendar = window->Calendar();
    // The names are compared as a list in display order, beginning with Monday.
    EXPECT_EQ(calendar->DayNames(),
              QString::fromLatin1("Mo|Tu|We|Th|Fr|Sa|Su").split(QLatin1Char('|')));
    EXPECT_EQ(calendar->Grid()->firstDayOfWeek(), Qt::Monday);
    // The grid's built-in header is off, so the day names are not shown twice.
    EXPECT_EQ(calendar->Grid()->horizontalHeaderFormat(), QCalendarWidget::NoHorizontalHeader);

    // Every month gets its own short name as the user browses.
    QStringList titles;
    auto* next = calendar->findChild<QToolButton*>(QStringLiteral("nextMonth"));
    ASSERT_NE(next, nullptr);
    for (int i = 0; i < 12; ++i) {
        // The title is read before the click, so the list begins with Feb and the twelfth entry is
        // Jan; the twelfth click then leads to Feb 2025.
        titles << calendar->Title().section(QLatin1Char(' '), 0, 0);
        next->click();
    }
    EXPECT_EQ(titles, QString::fromLatin1("Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec|Jan")
                          .split(QLatin1Char('|')));
    EXPECT_EQ(calendar->Title(), QStringLiteral("Feb 2025"));
    auto* previous = calendar->findChild<QToolButton*>(QStringLiteral("previousMonth"));
    previous->click();
    EXPECT_EQ(calendar->Title(), QStringLiteral("Jan 2025"));
    // Browsing does not change the date that was set.
    EXPECT_EQ(calendar->Date(), QDate(2024, 2, 29));
}

TEST_F(CalendarWindowTest, WindowHasNoCaptionNoCloseBoxAndItsPlace) {
    OpenOn(2024, 5, 17);
    EXPECT_EQ(window->objectName(), QStringLiteral("cale"));
    EXPECT_EQ(window->size(), QSize(Twips(3015), Twips(2865)));
    // Equal minimum and maximum sizes keep the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->pos(), QPoint(Twips(5535), Twips(1950)));
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(window->windowTitle().isEmpty());
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(window->Calendar()->accessibleName(), QStringLiteral("Calendar"));
    EXPECT_EQ(window->Calendar()->palette().color(QPalette::Window), QColor(192, 192, 192));
    EXPECT_EQ(window->Calendar()->Grid()->palette().color(QPalette::Base), QColor(192, 192, 192));
    EXPECT_EQ(window->Calendar()->font().pointSizeF(), 12.0);
}

TEST_F(CalendarWindowTest, OpeningAgainBringsTheSameWindowAndKeepsItsDate) {
    OpenOn(2024, 5, 17);
    CalendarWindow* first = window;
    platform.clock = DateTime{2024, 5, 18, 0, 0, 1};  // past midnight
    EXPECT_EQ(ShowCalendar(platform, nullptr), first);
    // The second request came after midnight, yet the open window keeps the 17th.
    EXPECT_EQ(first->Calendar()->Date(), QDate(2024, 5, 17));
}

TEST_F(CalendarWindowTest, EscapeClosesIt) {
    OpenOn(2024, 5, 17);
    window->activateWindow();
    // The window has to be active before the key is sent, as in real use.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window->Calendar()->Grid(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());

    // Closed, it opens afresh on the clock's date.
    OpenOn(2026, 7, 4);
    // The window was destroyed, so this is a new one that reads the clock again.
    EXPECT_EQ(window->Calendar()->Date(), QDate(2026, 7, 4));
}

TEST_F(CalendarWindowTest, DraggingItByItsTitleMovesItAndEscClosesIt) {
    OpenOn(2026, 12, 21);
    const QPoint before = window->pos();
    QLabel* title = nullptr;
    for (QLabel* l : window->findChildren<QLabel*>()) {
        // The clock is in December, so the label beginning with "Dec" is the month heading; none
        // of the day names starts that way.
        if (l->text().startsWith(QStringLiteral("Dec"))) title = l;
    }
    ASSERT_NE(title, nullptr);
    const QPoint grab = title->rect().center();
    const QPoint grabGlobal = title->mapToGlobal(grab);
    const QPoint by(40, 25);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(grab), QPointF(grabGlobal), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(title, &press);
    // The pointer travels by (40, 25) with the left button held, and the window must move by the
    // same amount.
    QMouseEvent drag(QEvent::MouseMove, QPointF(grab + by), QPointF(grabGlobal + by), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(title, &drag);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(grab + by), QPointF(grabGlobal + by),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(title, &release);
    EXPECT_EQ(window->pos(), before + by);
    // Once released, the pointer moves on alone.
    QMouseEvent after(QEvent::MouseMove, QPointF(grab), QPointF(grabGlobal), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    // This move has no button held and points back at the place of the press, so a drag that had
    // not ended would shift the window again.
    QApplication::sendEvent(title, &after);
    EXPECT_EQ(window->pos(), before + by);

    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Sent to the native window and not to a chosen widget, so Escape must work wherever the focus
    // is after the drag.
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

}  // namespace
}  // namespace corvane
