/*
 * Helpers that adapt widgets to the desktop: colour choice by contrast, path field sizing, window
 * keys, a focus frame and a label with a cut middle. The colour functions build on one luminance
 * calculation. The focus frame follows the application's focus signal, moves into the focused
 * control's parent and tracks that control through an event filter. The label works out its
 * shortened text anew for each paint or tooltip, so it follows the current width.
 */
#include "widgets/DesktopKit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// Undoes the sRGB gamma curve for one 0 to 255 component, giving linear light from 0 to 1;
// luminance weights may only be applied to linear values.
double Channel(double c) {
    c /= 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c) {
    return 0.2126 * Channel(c.red()) + 0.7152 * Channel(c.green()) + 0.0722 * Channel(c.blue());
}

constexpr double kLegible = 4.5;
constexpr int kRingWidth = 2;

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // Lighter over darker makes the argument order irrelevant. The 0.05 keeps the divisor above
    // zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsDarkPalette(const QPalette& palette) {
    return Luminance(palette.color(QPalette::Window)) <
           Luminance(palette.color(QPalette::WindowText));
}

QColor LegibleOn(const QColor& background, const QColor& preferred, const QColor& fallback) {
    if (ContrastRatio(preferred, background) >= kLegible) return preferred;
    if (ContrastRatio(fallback, background) >= kLegible) return fallback;
    // This last choice still reaches 4.5: at the luminance where black and white tie, about 0.18,
    // both give roughly 4.58, and elsewhere the better one gives more.
    return ContrastRatio(Qt::black, background) > ContrastRatio(Qt::white, background)
               ? QColor(Qt::black)
               : QColor(Qt::white);
}

void FitPathField(QLineEdit* field) {
    const auto fit = [field](const QString& text) {
        field->setToolTip(text);
        int room = 1000;
        if (const QScreen* screen = field->screen()) {
            // Half the screen, but at most 1000 pixels: 1920 gives 960, 2560 gives 1000.
            room = std::min(room, screen->availableGeometry().width() / 2);
        }
        // The text, the frame and the margins a line edit draws around it.
        const int wanted = field->fontMetrics().horizontalAdvance(text) + 24;
        // The current minimum takes part, so a shorter text does not narrow the field again; room
        // is applied last and wins over both.
        field->setMinimumWidth(std::min(std::max(wanted, field->minimumWidth()), room));
    };
    // The signal reports later changes only, so the text already present is fitted here.
    fit(field->text());
    QObject::connect(field, &QLineEdit::textChanged, field, fit);
}

void BindWindowKeys(QWidget* window, QAbstractButton* defaultButton,
                    std::function<void()> onEscape) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WindowShortcut);
    escape->setObjectName(QStringLiteral("escapeKey"));
    if (onEscape) {
        QObject::connect(escape, &QShortcut::activated, window, std::move(onEscape));
    } else {
        QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
    }
    if (defaultButton == nullptr) return;
    // Return is the main key and Enter the keypad's; Qt treats them as two keys, so each needs its
    // shortcut.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), window);
        enter->setContext(Qt::WindowShortcut);
        QObject::connect(enter, &QShortcut::activated, defaultButton, [defaultButton] {
            // The shortcut belongs to the window and fires even while the button is hidden, so its
            // state is checked at each press.
            if (defaultButton->isVisible() && defaultButton->isEnabled()) defaultButton->click();
        });
    }
}

FocusRing::FocusRing(QWidget* window) : QWidget(nullptr), window_(window) {
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { Follow(now); });
    // Owned by the window, though drawn inside the focused control's parent.
    connect(window_, &QObject::destroyed, this, &QObject::deleteLater);
}

// Drops the old control's filter before taking a new one, so at most one control is watched. Focus
// outside this window, or on the window itself, leaves no target and hides the ring.
void FocusRing::Follow(QWidget* focused) {
    if (target_ != nullptr) target_->removeEventFilter(this);
    target_ = nullptr;
    if (focused == nullptr || focused->window() != window_ || focused->parentWidget() == nullptr ||
        focused == window_) {
        hide();
        return;
    }
    target_ = focused;
    target_->installEventFilter(this);
    // The ring must be a sibling of the control, because geometry() is given in the parent's
    // coordinates. Changing the parent also hides a widget, which Place makes good.
    setParent(target_->parentWidget());
    Place();
}

void FocusRing::Place() {
    if (target_ == nullptr || !target_->isVisible()) {
        hide();
        return;
    }
    // Three pixels larger on each side, two for the line and one as a gap: a 100 by 20 control
    // gets a 106 by 26 ring.
    setGeometry(target_->geometry().adjusted(-kRingWidth - 1, -kRingWidth - 1, kRingWidth + 1,
                                             kRingWidth + 1));
    raise();
    show();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                Place();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QPen pen(palette().color(QPalette::Active, QPalette::Highlight), kRingWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    // A pen is centred on its path, so insetting by half its width keeps the whole line inside the
    // widget.
    p.drawRect(QRectF(rect()).adjusted(kRingWidth / 2.0, kRingWidth / 2.0, -kRingWidth / 2.0,
                                       -kRingWidth / 2.0));
}

QString ElidedLabel::ShownText() const {
    // A negative indent, QLabel's default, counts as zero here: width 200 with margin 4 leaves
    // 192.
    const int room = contentsRect().width() - 2 * margin() - std::max(0, indent());
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, std::max(0, room));
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    // Equal texts mean nothing was cut, and QLabel then draws as usual.
    if (ShownText() == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    const QRect r =
        contentsRect().adjusted(margin() + std::max(0, indent()), margin(), -margin(), -margin());
    p.setPen(palette().color(foregroundRole()));
    p.drawText(r, static_cast<int>(alignment()), ShownText());
}

bool ElidedLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (ShownText() != text()) {
            QToolTip::showText(help->globalPos(), text(), this);
        } else if (toolTip().isEmpty()) {
            QToolTip::hideText();
        }
        // Without a tooltip of its own the label has dealt with the event; otherwise QLabel goes
        // on to handle it.
        if (toolTip().isEmpty()) return true;
    }
    return QLabel::event(event);
}

}  // namespace corvane
