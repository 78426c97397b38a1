// Corvane: finds the library files (or any files matching a template) that fill a disk and lets
// the user delete or archive the ones that are not needed.

#include <QApplication>

#include "app/ui/MainWindow.h"
#include "platform/HostPlatform.h"
#include "widgets/QtPrompt.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    // Desktops tie the windows to the installed menu entry (and its icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.corvane.Corvane"));
    // Every other window the program opened closes with the main window, not before.
    QApplication::setQuitOnLastWindowClosed(false);

    corvane::HostPlatform platform;
    corvane::QtPrompt prompt;
    corvane::MainWindow window(platform, prompt);
    prompt.SetParent(&window);
    window.Load();
    return QApplication::exec();
}
