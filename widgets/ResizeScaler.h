#pragma once

// The resizing component: remembers every child widget's place and size at the design size of
// the window's client area and scales them in proportion when the window is resized. Fonts keep
// their design size.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

namespace corvane {

class ResizeScaler : public QObject {
    Q_OBJECT
public:
    // Call once all children of window stand at their design places; designClient is the
    // client area they were laid out for.
    ResizeScaler(QWidget* window, QSize designClient);
    // Scales every remembered child to the client size (used by the resize event, and by tests).
    void ScaleTo(QSize client);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        QPointer<QWidget> widget;
        QRect design;
    };
    QWidget* window_;
    QSize design_;
    std::vector<Item> items_;
};

// Twips (1/1440 inch) to pixels at 96 dpi: 15 twips to a pixel.
constexpr int Twips(int twips) { return (twips + 7) / 15; }
inline QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(Twips(left), Twips(top), Twips(width), Twips(height));
}

}  // namespace corvane
