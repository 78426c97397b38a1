#pragma once

// The help launcher hlp: a small window without border or caption that starts the help viewer
// on the manual and closes itself a quarter of a second later.

#include <QDialog>

#include "platform/Platform.h"
#include "platform/Prompt.h"

class QTimer;

namespace corvane {

class HelpLauncher : public QDialog {
    Q_OBJECT
public:
    // The window deletes itself at the first tick of its timer.
    HelpLauncher(Platform& platform, Prompt& prompt, QWidget* parent = nullptr);
    // Moves to the top left corner, starts the viewer (a viewer that cannot be started is
    // reported through the prompt) and enables the timer.
    void Load();

    QTimer* Daemon() const { return daemon_; }

private:
    Platform& platform_;
    Prompt& prompt_;
    QTimer* daemon_;
};

// Help, Index: shows the launcher (modal: returns once it has closed itself). While a launcher
// is still open a request only brings it to the front and starts no second viewer.
void ShowHelp(Platform& platform, Prompt& prompt, QWidget* owner, bool modal);
// The launcher while it exists, else nullptr.
HelpLauncher* OpenHelpLauncher();

}  // namespace corvane
