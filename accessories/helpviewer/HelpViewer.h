#pragma once

// The help viewer's window: the manual in a text browser with its contents page first, working
// links, and Contents, Back and Forward buttons.

#include <QMainWindow>
#include <QString>
#include <utility>
#include <vector>

#include "accessories/HelpSearch.h"
#include "widgets/InstanceChannel.h"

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
class ViewerInstance : public InstanceChannel {
public:
    explicit ViewerInstance(QString socketPath, QObject* parent = nullptr)
        : InstanceChannel(std::move(socketPath), parent, 10000) {}
    static QString DefaultSocketPath() {
        return InstanceChannel::DefaultSocketPath(QStringLiteral("corvane-help"));
    }
};

}  // namespace corvane
