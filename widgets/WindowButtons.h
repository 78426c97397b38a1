#pragma once

// Dialogs that show a title bar without minimise, maximise and close buttons (the wait window,
// the archive dialog). Qt's own window flags only drop the decorations and leave every function
// allowed, so a window manager still draws the buttons; on X11 the hints are written whole.

#include <QWidget>

namespace corvane {

// Gives window a title bar without minimise, maximise or close buttons, and tells the window
// manager (on X11, in _MOTIF_WM_HINTS) that it may only be moved. A close request a window
// manager still sends (Alt+F4) reaches the window's close event as usual.
void ShowNoWindowButtons(QWidget* window);

}  // namespace corvane
