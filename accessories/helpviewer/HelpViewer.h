#pragma once

// The help viewer's window: the manual in a text browser with its contents page first, working
// links, and Contents, Back and Forward buttons.

#include <QMainWindow>
#include <QString>

class QAction;
class QTextBrowser;

namespace corvane {

class HostPlatform;

class HelpViewer : public QMainWindow {
    Q_OBJECT
public:
    explicit HelpViewer(QWidget* parent = nullptr);

    // Shows the manual at dosPath, resolved through the platform's DOS view, at its contents
    // page. A file that cannot be found or read shows a message of the viewer's own instead;
    // the result tells which happened.
    bool Open(HostPlatform& platform, const std::string& dosPath);
    // Shows the message for a missing help file name.
    void ShowNoFile();

    QTextBrowser* Browser() const { return browser_; }

private:
    void ShowMessage(const QString& heading, const QString& text);

    QTextBrowser* browser_;
    QAction* contents_ = nullptr;
};

}  // namespace corvane
