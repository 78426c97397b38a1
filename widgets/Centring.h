#pragma once

// Centring a window on the screen, frame included.

class QWidget;

namespace corvane {

// Places window in the middle of its screen: top = screen height / 2 - window height / 2, left
// likewise, where the window's height and width are those of its frame (title bar and border
// included). A window manager tells the frame's size only once the window is on the screen, so
// the window is placed again the first time its frame becomes known.
void CentreForm(QWidget* window);

}  // namespace corvane
