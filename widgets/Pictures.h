#pragma once

// The program's own pictures: the window icon, the accessory buttons, the two drop targets and
// the two drag icons. Each is drawn for 32 x 32 and scales cleanly to larger sizes.
// All functions need a QGuiApplication; a size below 1 gives a null pixmap.

#include <QCursor>
#include <QIcon>
#include <QPixmap>

namespace corvane::Pictures {

// The main window's icon: a desktop computer, offered at several sizes.
QIcon ComputerIcon();
// The calendar window's icon: the desk calendar, offered at several sizes.
QIcon CalendarIcon();

QPixmap Computer(int size = 32);
QPixmap Calculator(int size = 32);
QPixmap Calendar(int size = 32);
// The delete target: a burning waste barrel.
QPixmap Trash(int size = 32);
// The archive target: a floppy disk.
QPixmap Floppy(int size = 32);
// Drag icon over a drop target: a hand letting a sheet fall.
QPixmap YesDrop(int size = 32);
// Drag icon anywhere else: a hand holding a sheet of text.
QPixmap NoDrop(int size = 32);

// The two drag icons as 32 x 32 cursors. Both have their hot spot at the centre, so the picture
// swaps in place when the pointer crosses the edge of a drop target.
QCursor YesDropCursor();
QCursor NoDropCursor();

}  // namespace corvane::Pictures
