/*
 * Shows an HTML manual in a window with navigation buttons and a search field. Open turns a DOS
 * path into a host path, loads the page into the browser and reads the file again to fill topics_,
 * which Search uses for its list beside the page. When there is no readable file, ShowMessage puts
 * an explanation in the page instead and disables Contents until an Open succeeds. The constructor
 * builds the toolbar before BuildSearch, which finds it by its object name.
 */
#include "accessories/helpviewer/HelpViewer.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>

#include "platform/HostPlatform.h"
#include "widgets/Centring.h"
#include "widgets/DesktopKit.h"

namespace corvane {

namespace {

constexpr const char* kViewerTitle = "Corvane Help";
constexpr const char* kNotFoundHeading = "Help file not found";
constexpr const char* kNotFoundText = "The help file %1 cannot be found or read.";
constexpr const char* kNoFileText =
    "No help file was named. Start the viewer with the path of "
    "the help file.";

// The window's size where the screen has room for it.
constexpr int kViewerWidth = 720;
constexpr int kViewerHeight = 640;
// Room left on the screen for the window manager's frame (title bar and border).
constexpr int kFrameAllowanceWidth = 16;
constexpr int kFrameAllowanceHeight = 64;

}  // namespace

HelpViewer::HelpViewer(QWidget* parent) : QMainWindow(parent), browser_(new QTextBrowser(this)) {
    setObjectName(QStringLiteral("helpviewer"));
    setWindowTitle(QString::fromLatin1(kViewerTitle));
    browser_->setObjectName(QStringLiteral("manual"));
    browser_->setAccessibleName(QStringLiteral("Manual"));
    browser_->setOpenLinks(true);
    browser_->setOpenExternalLinks(true);
    QFont text = browser_->font();
    text.setPointSizeF(10.5);
    browser_->setFont(text);
    setCentralWidget(browser_);

    QToolBar* bar = addToolBar(QStringLiteral("Navigation"));
    bar->setObjectName(QStringLiteral("navigation"));
    bar->setMovable(false);
    QAction* contents = bar->addAction(QStringLiteral("&Contents"), browser_, &QTextBrowser::home);
    contents->setObjectName(QStringLiteral("contents"));
    contents_ = contents;
    QAction* back = bar->addAction(QStringLiteral("&Back"), browser_, &QTextBrowser::backward);
    back->setObjectName(QStringLiteral("back"));
    // Back and Forward start disabled and then follow the browser's history through the two
    // signals connected below.
    back->setEnabled(false);
    QAction* forward = bar->addAction(QStringLiteral("&Forward"), browser_, &QTextBrowser::forward);
    forward->setObjectName(QStringLiteral("forward"));
    forward->setEnabled(false);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    // A page's own title becomes the window title, with the viewer's name used when it has none.
    // This runs whenever the browser moves to another source, links and history included.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = browser_->documentTitle();
        setWindowTitle(title.isEmpty() ? QString::fromLatin1(kViewerTitle) : title);
    });
    // Esc, and the desktop's keys for closing a window and ending a program, all close it.
    BindWindowKeys(this);
    for (const QKeySequence& key :
         {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_Q)}) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
    BuildSearch();
    new FocusRing(this);
    PlaceOnScreen();
}

// Adds the search field to the existing toolbar and a hidden dock for the results. Search looks
// the dock up by the object name given here, so the two names must stay the same.
void HelpViewer::BuildSearch() {
    QToolBar* bar = findChild<QToolBar*>(QStringLiteral("navigation"));
    bar->addSeparator();
    find_ = new QLineEdit(bar);
    find_->setObjectName(QStringLiteral("find"));
    find_->setAccessibleName(QStringLiteral("Find"));
    find_->setPlaceholderText(QStringLiteral("Find (Ctrl+F)"));
    find_->setClearButtonEnabled(true);
    find_->setMaximumWidth(260);
    bar->addWidget(find_);
    auto* focusFind = new QShortcut(QKeySequence::Find, this);
    connect(focusFind, &QShortcut::activated, this, [this] {
        find_->setFocus(Qt::ShortcutFocusReason);
        find_->selectAll();
    });
    connect(find_, &QLineEdit::returnPressed, this, [this] { Search(find_->text()); });

    auto* dock = new QDockWidget(QStringLiteral("Topics holding the words"), this);
    dock->setObjectName(QStringLiteral("topicsDock"));
    dock->setFeatures(QDockWidget::DockWidgetClosable);
    topicList_ = new QListWidget(dock);
    topicList_->setObjectName(QStringLiteral("topics"));
    topicList_->setAccessibleName(QStringLiteral("Topics holding the words"));
    dock->setWidget(topicList_);
    addDockWidget(Qt::LeftDockWidgetArea, dock);
    dock->hide();
    // Each result row carries its topic's anchor under UserRole, and this jumps there. It serves
    // both signals below, so a row answers to the keyboard as well as to a single click.
    const auto go = [this](QListWidgetItem* item) {
        if (item == nullptr) return;
        browser_->scrollToAnchor(item->data(Qt::UserRole).toString());
        // The words found again from the topic's start.
        browser_->find(find_->text());
    };
    connect(topicList_, &QListWidget::itemActivated, this, go);
    connect(topicList_, &QListWidget::itemClicked, this, go);
}

// Runs two searches with different rules. The list takes topics that hold all the words in any
// order, while the page is searched for the text as one phrase. The result tells about the page
// alone: "root square" may list a topic and still return false.
bool HelpViewer::Search(const QString& words) {
    topicList_->clear();
    const QString text = words.trimmed();
    auto* dock = findChild<QDockWidget*>(QStringLiteral("topicsDock"));
    if (text.isEmpty()) {
        dock->hide();
        return false;
    }
    // The pointers refer into topics_, so they are used up at once and each row keeps copies of
    // the title and anchor.
    for (const HelpTopic* t : TopicsHolding(topics_, text.toStdString())) {
        auto* item = new QListWidgetItem(QString::fromStdString(t->title), topicList_);
        item->setData(Qt::UserRole, QString::fromStdString(t->anchor));
    }
    if (topicList_->count() == 0) {
        new QListWidgetItem(QStringLiteral("No topic holds these words."), topicList_);
        // Without flags the row is plain information that cannot be selected.
        topicList_->item(0)->setFlags(Qt::NoItemFlags);
    }
    dock->show();
    // In the page: the next place after the cursor, else from the top.
    if (browser_->find(text)) return true;
    // Nothing was found below the cursor, so the search wraps around once from the start of the
    // page.
    QTextCursor top = browser_->textCursor();
    top.movePosition(QTextCursor::Start);
    browser_->setTextCursor(top);
    return browser_->find(text);
}

void HelpViewer::PlaceOnScreen() {
    QSize size(kViewerWidth, kViewerHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize room =
            screen->availableGeometry().size() - QSize(kFrameAllowanceWidth, kFrameAllowanceHeight);
        // Each side is limited separately: with 800 by 600 available, the room is 784 by 536 and
        // the window becomes 720 by 536.
        size = size.boundedTo(room);
    }
    // The size is set first so that the window is centred with its final measurements.
    resize(size);
    CentreForm(this);
}

void HelpViewer::BringToFront() {
    // show alone would leave a minimized window minimized.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

// A path that cannot be translated is handled like a missing file, so the caller gets false and
// the user sees the message with the DOS path as it was given.
bool HelpViewer::Open(HostPlatform& platform, const std::string& dosPath) {
    std::string hostPath;
    try {
        hostPath = platform.HostPathOf(dosPath);
    } catch (const PlatformError&) {
        hostPath.clear();
    }
    const QFileInfo file(QString::fromStdString(hostPath));
    if (hostPath.empty() || !file.isFile() || !file.isReadable()) {
        ShowMessage(QString::fromLatin1(kNotFoundHeading),
                    QString::fromLatin1(kNotFoundText).arg(QString::fromStdString(dosPath)));
        return false;
    }
    // The manual is HTML whatever its name says.
    browser_->setSource(QUrl::fromLocalFile(file.absoluteFilePath()), QTextDocument::HtmlResource);
    QFile manual(file.absoluteFilePath());
    // If this second reading fails, the page stays open and the topic list is simply empty.
    topics_ = manual.open(QIODevice::ReadOnly) ? HelpTopics(manual.readAll().toStdString())
                                               : std::vector<HelpTopic>{};
    contents_->setEnabled(true);
    return true;
}

void HelpViewer::ShowNoFile() {
    ShowMessage(QString::fromLatin1(kNotFoundHeading), QString::fromLatin1(kNoFileText));
}

// Both texts are escaped because a path may hold "&" or other markup characters. Passing them to
// one arg call also keeps a "%2" inside the heading from being replaced. The window title is set
// here since setHtml loads no new source.
void HelpViewer::ShowMessage(const QString& heading, const QString& text) {
    browser_->setHtml(
        QStringLiteral("<h2>%1</h2><p>%2</p>").arg(heading.toHtmlEscaped(), text.toHtmlEscaped()));
    setWindowTitle(QString::fromLatin1(kViewerTitle) + QStringLiteral(" - ") + heading);
    // There is no manual page for Contents to return to.
    contents_->setEnabled(false);
}

}  // namespace corvane
