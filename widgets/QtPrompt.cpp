#include "widgets/QtPrompt.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace corvane {

namespace {

QMessageBox::StandardButton ToStandard(MessageAnswer a) {
    switch (a) {
        case MessageAnswer::Ok: return QMessageBox::Ok;
        case MessageAnswer::Cancel: return QMessageBox::Cancel;
        case MessageAnswer::Yes: return QMessageBox::Yes;
        case MessageAnswer::No: return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon ToIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::None: return QMessageBox::NoIcon;
        case MessageIcon::Stop: return QMessageBox::Critical;
        case MessageIcon::Question: return QMessageBox::Question;
        case MessageIcon::Exclamation: return QMessageBox::Warning;
        case MessageIcon::Information: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

MessageAnswer QtPrompt::Message(const MessageRequest& request) {
    QMessageBox::StandardButtons buttons;
    switch (request.buttons) {
        case MessageButtons::Ok: buttons = QMessageBox::Ok; break;
        case MessageButtons::OkCancel: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
        case MessageButtons::YesNo: buttons = QMessageBox::Yes | QMessageBox::No; break;
        case MessageButtons::YesNoCancel:
            buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            break;
    }
    // A lone carriage return is the line break of the system's texts; Qt wants a line feed.
    QString text = QString::fromStdString(request.text);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(ToIcon(request.icon), QString::fromStdString(request.caption), text, buttons,
                    parent_);
    box.setDefaultButton(ToStandard(request.defaultButton));
    switch (box.exec()) {
        case QMessageBox::Yes: return MessageAnswer::Yes;
        case QMessageBox::No: return MessageAnswer::No;
        case QMessageBox::Cancel: return MessageAnswer::Cancel;
        default: return request.buttons == MessageButtons::Ok ? MessageAnswer::Ok
                 : request.buttons == MessageButtons::OkCancel && box.clickedButton() == nullptr
                     ? MessageAnswer::Cancel
                     : MessageAnswer::Ok;
    }
}

std::optional<std::string> QtPrompt::Input(const InputRequest& request) {
    bool ok = false;
    QString text = QInputDialog::getText(parent_, QString::fromStdString(request.title),
                                         QString::fromStdString(request.prompt), QLineEdit::Normal,
                                         QString::fromStdString(request.proposed), &ok);
    if (!ok) return std::nullopt;
    return text.toStdString();
}

void QtPrompt::Beep() { QApplication::beep(); }

}  // namespace corvane
