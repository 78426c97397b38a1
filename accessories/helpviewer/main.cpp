// winhelp: Corvane's help viewer. It takes the DOS path of the help file as its one argument
// (the launcher hands it the rest of its command line as it is) and shows the manual. While one
// viewer runs, a second one started hands it its file and ends.
// "winhelp --check PATH" loads the file as usual, prints the window title and the page's text
// and exits: 0 when the manual was shown, 1 when the viewer's own message was.

#include <QApplication>
#include <QTextBrowser>
#include <cstdio>

#include "accessories/helpviewer/HelpViewer.h"
#include "platform/HostPlatform.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane Help"));

    const bool check = argc >= 2 && std::string(argv[1]) == "--check";
    const int pathIndex = check ? 2 : 1;

    const QString path = argc > pathIndex ? QString::fromLocal8Bit(argv[pathIndex]) : QString();
    // One viewer at a time: a second request goes to the one already open. A check run stands
    // on its own.
    corvane::ViewerInstance instance(corvane::ViewerInstance::DefaultSocketPath());
    if (!check && instance.PassOrListen(path)) return 0;

    corvane::HostPlatform platform;
    corvane::HelpViewer viewer;
    const auto open = [&](const QString& file) {
        if (file.isEmpty()) {
            viewer.ShowNoFile();
            return false;
        }
        return viewer.Open(platform, file.toLocal8Bit().toStdString());
    };
    const bool shown = open(path);
    QObject::connect(&instance, &corvane::ViewerInstance::Requested, &viewer,
                     [&](const QString& file) {
                         open(file);
                         viewer.BringToFront();
                     });
    viewer.show();
    if (check) {
        const QByteArray title = viewer.windowTitle().toUtf8();
        const QByteArray text = viewer.Browser()->toPlainText().toUtf8();
        std::printf("%s\n%s\n", title.constData(), text.constData());
        return shown ? 0 : 1;
    }
    return app.exec();
}
