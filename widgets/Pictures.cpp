/*
 * Draws the program's pictures from SVG resources. Each picture function passes a fixed resource
 * name to Render, which draws it at the requested size, while the icon functions go through IconOf
 * to collect one rendering per listed size. Nothing is cached: each call parses the SVG again.
 */
#include "widgets/Pictures.h"

#include <QPainter>
#include <QString>
#include <QSvgRenderer>

// The resources live in a static library, so nothing would pull them into the program unless
// they are registered explicitly; Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterPictureResources() { Q_INIT_RESOURCE(pictures); }

namespace corvane::Pictures {
namespace {

constexpr int kDesignSize = 32;
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128};

QPixmap Render(const char* name, int size) {
    // Runs on the first call only, before the renderer needs the resources.
    static const bool registered = (RegisterPictureResources(), true);
    Q_UNUSED(registered);
    if (size < 1) return {};
    QSvgRenderer renderer(QStringLiteral(":/pictures/%1.svg").arg(QLatin1String(name)));
    QPixmap pixmap(size, size);
    // Clears the undefined pixels of a new pixmap; if the SVG fails to load, this blank picture is
    // the result.
    pixmap.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        renderer.render(&painter);
    }
    return pixmap;
}

QIcon IconOf(const char* name) {
    QIcon icon;
    for (int size : kIconSizes) icon.addPixmap(Render(name, size));
    return icon;
}

}  // namespace

QIcon ComputerIcon() { return IconOf("computer"); }
QIcon CalendarIcon() { return IconOf("calendar"); }

QPixmap Computer(int size) { return Render("computer", size); }
QPixmap Calculator(int size) { return Render("calculator", size); }
QPixmap Calendar(int size) { return Render("calendar", size); }
QPixmap Trash(int size) { return Render("trash", size); }
QPixmap Floppy(int size) { return Render("floppy", size); }
QPixmap YesDrop(int size) { return Render("yesdrop", size); }
QPixmap NoDrop(int size) { return Render("nodrop", size); }

// 16, 16 is the centre only while the default size equals kDesignSize.
QCursor YesDropCursor() { return QCursor(YesDrop(), kDesignSize / 2, kDesignSize / 2); }
QCursor NoDropCursor() { return QCursor(NoDrop(), kDesignSize / 2, kDesignSize / 2); }

}  // namespace corvane::Pictures
