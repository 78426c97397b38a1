#pragma once

// The help viewer's window: the manual in a text browser with its contents page first, working
// links, and Contents, Back and Forward buttons.

#include <QLocalServer>
#include <QMainWindow>
#include <QString>
#include <vector>

#include "accessories/HelpSearch.h"

class QAction;
class QLineEdit;
class QListWidget;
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
    // The find field (Ctrl+F) and the list of the topics holding its words.
    QLineEdit* FindField() const { return find_; }
    QListWidget* TopicList() const { return topicList_; }
    // Finds words in the page from the cursor on (around to the top), and lists every topic of
    // the manual holding them all. False when the page does not hold them.
    bool Search(const QString& words);
    // Shows the window in front of the others, restored if it was minimised.
    void BringToFront();

private:
    // Sized to fit the screen it opens on, frame included, and centred there.
    void PlaceOnScreen();
    void ShowMessage(const QString& heading, const QString& text);
    void BuildSearch();

    QTextBrowser* browser_;
    QAction* contents_ = nullptr;
    QLineEdit* find_ = nullptr;
    QListWidget* topicList_ = nullptr;
    std::vector<HelpTopic> topics_;
};

// One viewer per user: a viewer started while another one runs hands its file to that one,
// which shows it and comes to the front, and then ends.
class ViewerInstance : public QObject {
    Q_OBJECT
public:
    // socketPath: where the running viewer listens (DefaultSocketPath for the user's own).
    explicit ViewerInstance(QString socketPath, QObject* parent = nullptr);
    ~ViewerInstance() override;

    // The user's own place: the runtime directory, which only the user may enter.
    static QString DefaultSocketPath();

    // Hands dosPath (empty: no file named) to the running viewer. True when it took it; then
    // this process has nothing more to do.
    bool PassToRunning(const QString& dosPath);
    // Becomes the running viewer; requests arrive through Requested. False when it cannot.
    bool Listen();
    // PassToRunning, else Listen, with no other viewer deciding the same at the same moment.
    // True when the request went to a running viewer.
    bool PassOrListen(const QString& dosPath);

Q_SIGNALS:
    void Requested(const QString& dosPath);

private:
    QString socketPath_;
    QLocalServer server_;
};

}  // namespace corvane
