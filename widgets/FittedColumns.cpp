#include "widgets/FittedColumns.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// How near an edge the pointer takes it rather than the heading, in pixels.
constexpr int EdgeReach = 3;
// How far the pointer may move before a press on a heading stops being a click.
constexpr int ClickSlack = 3;
// The narrowest the elided column gets, in average characters.
constexpr int ElidedFloorChars = 8;

// The room an item keeps on each side of its text (the style's text margin, and one more).
int TextMargin(const QWidget* w) {
    return w->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
}

// A new delegate makes the view lay its rows out again (all of them, also a million): the one it
// has, if it is ours, takes the new ends instead.
void SetDelegateEnds(QAbstractItemView* view, const std::vector<qreal>& ends, int average,
                     int middle) {
    auto* old = view->itemDelegate();
    if (auto* d = qobject_cast<TabStopDelegate*>(old); d != nullptr && d->parent() == view) {
        d->SetStops(ends, average);
        d->KeepFieldsInColumns(middle);
        return;
    }
    auto* d = new TabStopDelegate(ends, view, average);
    d->KeepFieldsInColumns(middle);
    view->setItemDelegate(d);
    if (old != nullptr && old->parent() == view) old->deleteLater();
}

}  // namespace

std::vector<qreal> FitColumnsToView(const ColumnSetup& least, const std::vector<qreal>& widest,
                                    const std::vector<qreal>& userWidths, int elided, int average,
                                    int viewWidth) {
    const std::size_t n = least.stops.size();
    std::vector<qreal> widths(n, 0);
    int previousStop = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const qreal leastWidth = (least.stops[i] - previousStop) * average / 4.0;
        previousStop = least.stops[i];
        const qreal needed =
            i < widest.size() && widest[i] > 0 ? std::ceil(widest[i]) + average : 0;
        widths[i] = std::max(leastWidth, needed);
        if (i < userWidths.size() && userWidths[i] > 0) {
            widths[i] = std::max(leastWidth, userWidths[i]);
        }
    }
    const auto e = static_cast<std::size_t>(elided);
    if (e < n && !(e < userWidths.size() && userWidths[e] > 0)) {
        qreal others = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (i != e) others += widths[i];
        }
        // What the view leaves, no more than needed. All columns in view come first: where the
        // others leave less than its least width, it goes down to a few characters, elided.
        const qreal floor = ElidedFloorChars * average;
        widths[e] = std::max(floor, std::min(widths[e], std::floor(viewWidth - others)));
    }
    std::vector<qreal> ends;
    ends.reserve(n);
    qreal end = 0;
    for (qreal w : widths) ends.push_back(end += w);
    return ends;
}

int RowsExtent(const ColumnSetup& least, const std::vector<qreal>& widest,
               const std::vector<qreal>& userWidths, int elided, int average) {
    // In a view with no room the elided column is at its floor, the others as in any view.
    const std::vector<qreal> ends = FitColumnsToView(least, widest, userWidths, elided, average, 0);
    return static_cast<int>(std::ceil(ends.empty() ? 0 : ends.back()));
}

FittedColumns::FittedColumns(const ColumnSetup& least, QAbstractItemView* list,
                             QAbstractItemView* heading, int elided)
    : QObject(list),
      least_(least),
      list_(list),
      heading_(heading),
      listViewport_(list->viewport()),
      elided_(elided) {
    list->viewport()->installEventFilter(this);
    if (heading != nullptr) {
        headingViewport_ = heading->viewport();
        heading->viewport()->installEventFilter(this);
        heading->viewport()->setMouseTracking(true);
        connect(heading, &QObject::destroyed, this, [this] {
            heading_ = nullptr;
            headingViewport_ = nullptr;
        });
    }
    Layout();
}

void FittedColumns::Refit(const ResultList& rows, EventPacer* pacer) {
    if (list_ == nullptr) return;
    widest_ = WidestFields(rows, list_->font(), pacer);
    Layout();
}

void FittedColumns::ForgetUserWidths() {
    user_.clear();
    Layout();
}

void FittedColumns::SetUserWidth(int column, qreal width) {
    if (column < 0 || column >= static_cast<int>(least_.stops.size())) return;
    if (user_.size() < least_.stops.size()) user_.resize(least_.stops.size(), 0);
    user_[static_cast<std::size_t>(column)] = std::max(LeastWidth(column), width);
    Layout();
}

qreal FittedColumns::LeastWidth(int column) const {
    const auto c = static_cast<std::size_t>(column);
    const int average = list_ != nullptr ? AverageCharWidth(list_->font()) : 1;
    return (least_.stops[c] - (c == 0 ? 0 : least_.stops[c - 1])) * average / 4.0;
}

void FittedColumns::Layout() {
    if (list_ == nullptr) return;
    const int average = AverageCharWidth(list_->font());
    const int room = list_->viewport()->width() - 2 * TextMargin(list_);
    std::vector<qreal> ends = FitColumnsToView(least_, widest_, user_, elided_, average, room);
    const int extent = RowsExtent(least_, widest_, user_, elided_, average);
    const QVariant extentWas = list_->property("horizontalExtent");
    const bool sameExtent = extentWas.isValid() && extentWas.toInt() == extent;
    if (ends == ends_ && sameExtent) return;
    ends_ = std::move(ends);
    SetDelegateEnds(list_, ends_, average, elided_);
    if (sameExtent) {
        // Only the room changed (the view was resized, or its scroll bar came): the rows keep
        // their places and are drawn at the new ends.
        list_->viewport()->update();
    } else {
        list_->setProperty("horizontalExtent", extent);
        list_->doItemsLayout();
    }
    if (heading_ != nullptr) {
        SetDelegateEnds(heading_, ends_, average, elided_);
        // The heading's row reaches a view's width past the last column, so it can follow the
        // list to the end of its scrolling.
        heading_->setProperty("horizontalExtent", extent + heading_->width());
        heading_->doItemsLayout();
        heading_->horizontalScrollBar()->setValue(list_->horizontalScrollBar()->value());
    }
}

qreal FittedColumns::RowX(int x) const {
    if (heading_ == nullptr) return x;
    return x + heading_->horizontalScrollBar()->value() - TextMargin(heading_);
}

int FittedColumns::ColumnAt(int x) const {
    const qreal at = RowX(x);
    if (at < 0) return -1;
    for (std::size_t i = 0; i < ends_.size(); ++i) {
        if (at < ends_[i]) return static_cast<int>(i);
    }
    return -1;
}

int FittedColumns::EdgeAt(int x) const {
    const qreal at = RowX(x);
    for (std::size_t i = 0; i < ends_.size(); ++i) {
        if (std::abs(at - ends_[i]) <= EdgeReach) return static_cast<int>(i);
    }
    return -1;
}

bool FittedColumns::eventFilter(QObject* watched, QEvent* event) {
    if (watched == listViewport_) {
        if (event->type() == QEvent::Resize) Layout();
        return QObject::eventFilter(watched, event);
    }
    if (headingViewport_ == nullptr || watched != headingViewport_) {
        return QObject::eventFilter(watched, event);
    }
    auto* viewport = static_cast<QWidget*>(headingViewport_);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() != Qt::LeftButton) break;
            pressed_ = true;
            moved_ = false;
            pressX_ = me->position().toPoint().x();
            dragColumn_ = EdgeAt(pressX_);
            if (dragColumn_ >= 0) {
                const auto c = static_cast<std::size_t>(dragColumn_);
                dragStartWidth_ = ends_[c] - (c == 0 ? 0 : ends_[c - 1]);
            }
            return true;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(event);
            const int x = me->position().toPoint().x();
            if (pressed_) {
                if (std::abs(x - pressX_) > ClickSlack) moved_ = true;
                if (dragColumn_ >= 0) SetUserWidth(dragColumn_, dragStartWidth_ + (x - pressX_));
            } else if (EdgeAt(x) >= 0) {
                viewport->setCursor(Qt::SplitHCursor);
            } else {
                viewport->unsetCursor();
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (!pressed_ || me->button() != Qt::LeftButton) break;
            pressed_ = false;
            const int x = me->position().toPoint().x();
            if (dragColumn_ < 0 && !moved_ && std::abs(x - pressX_) <= ClickSlack) {
                const int column = ColumnAt(x);
                if (column >= 0) Q_EMIT HeadingClicked(column);
            }
            dragColumn_ = -1;
            return true;
        }
        case QEvent::MouseButtonDblClick:
            return true;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace corvane
