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
        items_.push_back({w, w->geometry(), w->font().pointSizeF()});
    }
    window->installEventFilter(this);
}

void ResizeScaler::ScaleTo(QSize client) {
    if (design_.isEmpty()) return;
    const double sx = static_cast<double>(client.width()) / design_.width();
    const double sy = static_cast<double>(client.height()) / design_.height();
    // Fonts follow the smaller factor so captions keep fitting their controls; they never
    // shrink below 6 points, where text stops being legible.
    const double sf = std::min(sx, sy);
    for (Item& it : items_) {
        if (it.widget == nullptr) continue;
        const QRect d = it.design;
        const int left = static_cast<int>(std::lround(d.x() * sx));
        const int top = static_cast<int>(std::lround(d.y() * sy));
        const int right = static_cast<int>(std::lround((d.x() + d.width()) * sx));
        const int bottom = static_cast<int>(std::lround((d.y() + d.height()) * sy));
        it.widget->setGeometry(left, top, std::max(1, right - left), std::max(1, bottom - top));
        if (it.designPointSize > 0) {
            QFont f = it.widget->font();
            const double size = std::max(6.0, std::round(it.designPointSize * sf * 4) / 4);
            if (f.pointSizeF() != size) {
                f.setPointSizeF(size);
                it.widget->setFont(f);
            }
        }
    }
}

bool ResizeScaler::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize) ScaleTo(window_->size());
    return QObject::eventFilter(watched, event);
}

}  // namespace corvane
