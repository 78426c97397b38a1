#pragma once

// The calendar window cale: a month calendar opened on today's date, with the day and month
// names of the program's own (Monday first), in a window without caption or close box. Escape
// closes it.

#include <QDate>
#include <QStringList>
#include <QWidget>

#include "platform/Platform.h"

class QCalendarWidget;
class QLabel;
class QToolButton;

namespace corvane {

// Calendar1: a navigation bar with the month name and year, a row of day names and the grid of
// days. Qt's calendar grid draws the days; the names are the program's own, since no locale
// spells them this way.
class MonthCalendar : public QWidget {
    Q_OBJECT
public:
    explicit MonthCalendar(QWidget* parent = nullptr);

    // Selects the date and shows its month. Day, month and year are set together, so a day
    // such as the 31st or 29 February never meets a month or year it does not exist in.
    void SetDate(int year, int month, int day);
    QDate Date() const;
    // The month and year shown, as the navigation bar spells them ("Feb 2024").
    QString Title() const;
    // The day names over the grid, from left to right.
    QStringList DayNames() const;
    QCalendarWidget* Grid() const { return grid_; }

private:
    void ShowPage(int year, int month);

    QToolButton* previous_;
    QToolButton* next_;
    QLabel* title_;
    QList<QLabel*> dayNames_;
    QCalendarWidget* grid_;
};

class CalendarWindow : public QWidget {
    Q_OBJECT
public:
    // Loads at once: the calendar is set to the platform's current date. The window deletes
    // itself when closed.
    explicit CalendarWindow(Platform& platform, QWidget* parent = nullptr);

    MonthCalendar* Calendar() const { return calendar_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Without a caption the window is moved by dragging it by its month title, its day names
    // or its border with the left button.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MonthCalendar* calendar_;
    bool dragging_ = false;
    QPoint dragOffset_;  // from the window's top left corner to the pointer
};

// Options, Calendar and the calendar picture: opens the calendar, not modal, or brings the open
// one to the front (its date stays the one it was opened on). It belongs to owner.
CalendarWindow* ShowCalendar(Platform& platform, QWidget* owner);

}  // namespace corvane
