#pragma once

// What makes the windows fit the desktop they run on: colours that stay legible on the user's
// palette, a focus mark every control shows, a label that shortens a long text in its middle.

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <functional>

class QAbstractButton;
class QLineEdit;

namespace corvane {

// WCAG contrast ratio of two colours, 1 (same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);
// A palette whose window background is darker than its text.
bool IsDarkPalette(const QPalette& palette);
// preferred when it stands out from background by 4.5:1 (WCAG AA), else fallback when that
// does, else black or white, whichever stands out more.
QColor LegibleOn(const QColor& background, const QColor& preferred, const QColor& fallback);

// Keys of a secondary window, wherever the focus is inside it: Esc runs onEscape (closes the
// window when none is given); Enter and Return click button (when given), the window's default.
void BindWindowKeys(QWidget* window, QAbstractButton* defaultButton = nullptr,
                    std::function<void()> onEscape = {});

// A field holding a path: as wide as its path needs, as far as the screen allows, and the whole
// path as its tooltip, kept up to date as it is edited.
void FitPathField(QLineEdit* field);

// A frame drawn around whichever control of window has the keyboard focus, so that the focus is
// always seen, whatever the style draws (or does not) for a list or a check box.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    explicit FocusRing(QWidget* window);
    // The control the ring is drawn around; null while the focus is elsewhere.
    QWidget* Target() const { return target_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Follow(QWidget* focused);
    void Place();
    QWidget* window_;
    QPointer<QWidget> target_;
};

// A label that shows a text too long for it with its middle cut ("C:\WINDOWS\…\X.DLL") and the
// whole text as its tooltip; text() stays the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    // The text as drawn now.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

}  // namespace corvane
