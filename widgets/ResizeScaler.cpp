#include "widgets/ResizeScaler.h"

#include <QEvent>
#include <algorithm>
#include <cmath>

namespace corvane {

ResizeScaler::ResizeScaler(QWidget* window, QSize designClient)
    : QObject(window), window_(window), design_(designClient) {
    // Only the program's own controls carry names; the inner parts of Qt's composite widgets
    // (viewports, scroll bars, line edits of combo boxes) are left to their owners.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
        if (w->isWindow()) continue;
        items_.push_back({w, w->geometry()});
    }
    window->installEventFilter(this);
}

void ResizeScaler::ScaleTo(QSize client) {
    if (design_.isEmpty()) return;
    const double sx = static_cast<double>(client.width()) / design_.width();
    const double sy = static_cast<double>(client.height()) / design_.height();
    // Only places and sizes scale; the fonts keep their design size, so a larger window shows
    // more rows and wider columns rather than the same rows in bigger letters.
    for (Item& it : items_) {
        if (it.widget == nullptr) continue;
        const QRect d = it.design;
        const int left = static_cast<int>(std::lround(d.x() * sx));
        const int top = static_cast<int>(std::lround(d.y() * sy));
        const int right = static_cast<int>(std::lround((d.x() + d.width()) * sx));
        const int bottom = static_cast<int>(std::lround((d.y() + d.height()) * sy));
        it.widget->setGeometry(left, top, std::max(1, right - left), std::max(1, bottom - top));
    }
}

bool ResizeScaler::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize) ScaleTo(window_->size());
    return QObject::eventFilter(watched, event);
}

}  // namespace corvane
