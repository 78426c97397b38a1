#include "widgets/Centring.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace corvane {

namespace {

void MoveToCentre(QWidget* window) {
    const QScreen* screen =
        window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->geometry();
    const QSize outer = window->frameGeometry().size();
    window->move(area.x() + area.width() / 2 - outer.width() / 2,
                 area.y() + area.height() / 2 - outer.height() / 2);
}

QSize FrameMargins(const QWidget* window) {
    return window->frameGeometry().size() - window->size();
}

// Centres its window again once, when the window manager has told the frame's size: at the
// latest when the framed window is first drawn (a window already on the screen is not moved by
// the window manager, so no move may come).
class CentreWhenFramed : public QObject {
public:
    CentreWhenFramed(QWidget* window, QSize margins)
        : QObject(window), window_(window), margins_(margins) {
        window->installEventFilter(this);
        if (window->windowHandle() != nullptr) window->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show ||
             type == QEvent::Expose) &&
            FrameMargins(window_) != margins_) {
            window_->removeEventFilter(this);
            if (window_->windowHandle() != nullptr)
                window_->windowHandle()->removeEventFilter(this);
            MoveToCentre(window_);
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
    QSize margins_;
};

}  // namespace

void CentreForm(QWidget* window) {
    MoveToCentre(window);
    // One watcher per window: centring again replaces the one still waiting.
    const QObjectList children = window->children();  // a copy: deleting changes the list
    for (QObject* child : children) {
        if (auto* watcher = dynamic_cast<CentreWhenFramed*>(child)) delete watcher;
    }
    const QSize margins = FrameMargins(window);
    if (margins.isEmpty()) new CentreWhenFramed(window, margins);
}

}  // namespace corvane
