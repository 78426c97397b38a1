#pragma once

// The fonts of the windows. The old sans-serif screen font the windows were drawn for is not on
// today's desktops; Liberation Sans (Arial's metrics) stands in at the same point sizes, with
// DejaVu Sans behind it, and every caption still fits its control at the design size.

#include <QFont>
#include <QFontMetrics>
#include <QString>

namespace corvane {

inline QFont UiFont(double pointSize, bool bold) {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                   QStringLiteral("DejaVu Sans")});
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

// The font at pointSize, or the largest half-point size below it at which text fits width
// pixels: the stand-in font is a little wider than the one the windows were drawn for.
inline QFont FittingFont(double pointSize, bool bold, const QString& text, int width) {
    QFont f = UiFont(pointSize, bold);
    while (f.pointSizeF() > 6.0 && QFontMetrics(f).horizontalAdvance(text) > width) {
        f.setPointSizeF(f.pointSizeF() - 0.5);
    }
    return f;
}

// The windows' default font.
inline QFont DefaultUiFont() { return UiFont(8.0, false); }

}  // namespace corvane
