#include "app/ui/WaitWindow.h"

#include <QApplication>
#include <QFrame>

#include "platform/AppTitle.h"
#include "widgets/ResizeScaler.h"
#include "widgets/UiFonts.h"

namespace corvane {

namespace {
const char* const kOneMoment = "One Moment Please.";
}  // namespace

WaitWindow::WaitWindow(QWidget* mainWindow, bool* loadedFlag)
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      main_(mainWindow),
      loaded_(loadedFlag) {
    setObjectName(QStringLiteral("frmWait"));
    // A blank, not an empty title: an empty one would show the program's name instead.
    setWindowTitle(QStringLiteral(" "));
    setAccessibleName(QString::fromLatin1(kOneMoment));
    setFixedSize(Twips(4185), Twips(1920));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);

    label1_ = new QLabel(QString::fromLatin1(kOneMoment), this);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setGeometry(TwipsRect(360, 120, 3495, 1095));
    label1_->setAlignment(Qt::AlignCenter);
    label1_->setFrameShape(QFrame::Box);
    label1_->setLineWidth(1);
    label1_->setFont(FittingFont(18.0, true, label1_->text(), label1_->width() - 8));
    label1_->setAutoFillBackground(true);
    QPalette lp = label1_->palette();
    lp.setColor(QPalette::Window, QColor(255, 255, 224));
    lp.setColor(QPalette::WindowText, QColor(0, 0, 255));
    label1_->setPalette(lp);

    // The sunken frame: a dark outer rectangle with a lighter one drawn over it.
    auto* shape2 = new QFrame(this);
    shape2->setObjectName(QStringLiteral("Shape2"));
    shape2->setGeometry(TwipsRect(240, 1380, 3690, 330));
    shape2->setStyleSheet(
        QStringLiteral("border-style: solid; border-width: 1px; border-color: rgb(128,128,128) "
                       "rgb(224,224,224) rgb(224,224,224) rgb(128,128,128);"));
    auto* shape1 = new QFrame(this);
    shape1->setObjectName(QStringLiteral("Shape1"));
    shape1->setGeometry(TwipsRect(255, 1395, 3675, 315).adjusted(0, 0, -1, -1));
    shape1->setStyleSheet(
        QStringLiteral("border-style: solid; border-width: 1px; border-color: rgb(64,64,64) "
                       "rgb(192,192,192) rgb(192,192,192) rgb(64,64,64);"));

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("lblStatus"));
    status_->setGeometry(TwipsRect(300, 1440, 3555, 255));
    status_->setAlignment(Qt::AlignCenter);
    status_->setFont(UiFont(8.0, false));
    // Read by its text, the step shown.
    status_->setAccessibleDescription(QStringLiteral("Step"));
}

WaitWindow::~WaitWindow() {
    if (loaded_ != nullptr) *loaded_ = false;
}

void WaitWindow::ShowOver() {
    if (!firstShown_) {
        firstShown_ = true;
        QCoreApplication::processEvents();
        status_->setText(QString::fromLatin1(AppTitle));
        const QRect m = main_->frameGeometry();
        move(m.left() + (m.width() - frameGeometry().width()) / 2,
             m.top() + (m.height() - frameGeometry().height()) / 2);
        show();
        repaint();
        if (loaded_ != nullptr) *loaded_ = true;
        return;
    }
    show();
}

void WaitWindow::ShowWaitStatus(const QString& text) {
    status_->setText(text);
    Q_EMIT StatusShown(text);
    QCoreApplication::processEvents();
    repaint();
}

QString WaitWindow::StatusText() const { return status_->text(); }

}  // namespace corvane
