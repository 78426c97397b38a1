#include "accessories/helpviewer/HelpViewer.h"

#include <QAction>
#include <QFileInfo>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>

#include "platform/HostPlatform.h"

namespace corvane {

namespace {

constexpr const char* kViewerTitle = "Corvane Help";
constexpr const char* kNotFoundHeading = "Help file not found";
constexpr const char* kNotFoundText = "The help file %1 cannot be found or read.";
constexpr const char* kNoFileText =
    "No help file was named. Start the viewer with the path of "
    "the help file.";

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
    back->setEnabled(false);
    QAction* forward = bar->addAction(QStringLiteral("&Forward"), browser_, &QTextBrowser::forward);
    forward->setObjectName(QStringLiteral("forward"));
    forward->setEnabled(false);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = browser_->documentTitle();
        setWindowTitle(title.isEmpty() ? QString::fromLatin1(kViewerTitle) : title);
    });
    resize(720, 640);
}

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
    contents_->setEnabled(true);
    return true;
}

void HelpViewer::ShowNoFile() {
    ShowMessage(QString::fromLatin1(kNotFoundHeading), QString::fromLatin1(kNoFileText));
}

void HelpViewer::ShowMessage(const QString& heading, const QString& text) {
    browser_->setHtml(
        QStringLiteral("<h2>%1</h2><p>%2</p>").arg(heading.toHtmlEscaped(), text.toHtmlEscaped()));
    setWindowTitle(QString::fromLatin1(kViewerTitle) + QStringLiteral(" - ") + heading);
    contents_->setEnabled(false);
}

}  // namespace corvane
