// Corvane: finds the library files (or any files matching a template) that fill a disk and lets
// the user delete or archive the ones that are not needed.

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <cstdio>
#include <string>
#include <vector>

#include "app/core/CommandLine.h"
#include "app/ui/MainWindow.h"
#include "platform/HostPlatform.h"
#include "widgets/InstanceChannel.h"
#include "widgets/QtPrompt.h"

int main(int argc, char** argv) {
    // The command line is read before Qt opens a display, so --help works without one.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const corvane::CommandLine line = corvane::ParseCommandLine(args);
    const std::string program =
        argc > 0 ? QDir(QString::fromLocal8Bit(argv[0])).dirName().toLocal8Bit().toStdString()
                 : "corvane";
    switch (line.action) {
        case corvane::CommandLine::Action::Help:
            std::fputs(corvane::UsageText(program).c_str(), stdout);
            return 0;
        case corvane::CommandLine::Action::Version:
            std::fputs(corvane::VersionText().c_str(), stdout);
            return 0;
        case corvane::CommandLine::Action::Error:
            std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.c_str(), line.error.c_str(),
                         program.c_str());
            return 2;
        case corvane::CommandLine::Action::Run:
            break;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    // Desktops tie the windows to the installed menu entry (and its icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.corvane.Corvane"));
    // Every other window the program opened closes with the main window, not before.
    QApplication::setQuitOnLastWindowClosed(false);

    // A host path is taken from where this start was made, which the running copy cannot know.
    QString folder = QString::fromLocal8Bit(line.folder.c_str());
    if (!folder.isEmpty() && !corvane::IsDosPathText(line.folder) &&
        !folder.startsWith(QLatin1Char('~'))) {
        folder = QDir::current().absoluteFilePath(folder);
    }
    // A copy already running takes the folder and comes to the front; this start then ends.
    // The lock is held until this start listens, so that of two starts at once only one becomes
    // the running copy and the other hands its folder to it.
    const QString socket =
        corvane::InstanceChannel::DefaultSocketPath(QStringLiteral("corvane-main"));
    corvane::InstanceChannel channel(socket);
    QLockFile starting(socket + QStringLiteral(".lock"));
    starting.tryLock(10000);
    if (channel.PassToRunning(folder)) return 0;

    corvane::HostPlatform platform;
    corvane::QtPrompt prompt;
    corvane::MainWindow window(platform, prompt);
    prompt.SetParent(&window);
    window.Load();
    channel.Listen();
    starting.unlock();
    QObject::connect(&channel, &corvane::InstanceChannel::Requested, &window,
                     [&window](const QString& requested) {
                         window.BringToFront();
                         if (!requested.isEmpty()) window.GoToFolderText(requested.toStdString());
                     });
    if (!folder.isEmpty()) window.GoToFolderText(folder.toStdString());
    return QApplication::exec();
}
