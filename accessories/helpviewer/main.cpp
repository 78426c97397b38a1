// winhelp: Corvane's help viewer. It takes the DOS path of the help file as its one argument
// (the launcher hands it the rest of its command line as it is) and shows the manual.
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

    corvane::HostPlatform platform;
    corvane::HelpViewer viewer;
    bool shown = false;
    if (argc > pathIndex) {
        shown = viewer.Open(platform, argv[pathIndex]);
    } else {
        viewer.ShowNoFile();
    }
    viewer.show();
    if (check) {
        const QByteArray title = viewer.windowTitle().toUtf8();
        const QByteArray text = viewer.Browser()->toPlainText().toUtf8();
        std::printf("%s\n%s\n", title.constData(), text.constData());
        return shown ? 0 : 1;
    }
    return app.exec();
}
