#include "widgets/QtPrompt.h"

#include <QApplication>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <algorithm>

namespace corvane {

namespace {

QMessageBox::StandardButton ToStandard(MessageAnswer a) {
    switch (a) {
        case MessageAnswer::Ok:
            return QMessageBox::Ok;
        case MessageAnswer::Cancel:
            return QMessageBox::Cancel;
        case MessageAnswer::Yes:
            return QMessageBox::Yes;
        case MessageAnswer::No:
            return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon ToIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::None:
            return QMessageBox::NoIcon;
        case MessageIcon::Stop:
            return QMessageBox::Critical;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::Exclamation:
            return QMessageBox::Warning;
        case MessageIcon::Information:
            return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

// Wider than this, one word (a path) is cut in its middle; a box that wide still fits a screen.
int WidestWord() {
    int width = 1000;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        width = std::min(width, screen->availableGeometry().width() - 240);
    }
    return std::max(width, 200);
}

// A text with a path in it laid out so that its lines break only at blanks: a word joiner
// (U+2060, drawn as nothing) between any two characters of a blank-free run keeps the run whole,
// and a run wider than the box may grow is cut in its middle. The text as it is when there is
// no path; elided gets whether anything was cut.
QString WrappedAtBlanks(const QString& text, const QFont& font, bool& elided) {
    elided = false;
    if (!text.contains(QLatin1Char('\\')) && !text.contains(QLatin1Char('/'))) return text;
    const QFontMetrics metrics(font);
    const int widest = WidestWord();
    const QChar joiner(0x2060);
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QStringList words;
        for (const QString& word : line.split(QLatin1Char(' '))) {
            QString shown = word;
            if (metrics.horizontalAdvance(word) > widest) {
                shown = metrics.elidedText(word, Qt::ElideMiddle, widest);
                elided = true;
            }
            QString joined;
            for (qsizetype k = 0; k < shown.size(); ++k) {
                if (k > 0) joined += joiner;
                joined += shown[k];
            }
            words << joined;
        }
        lines << words.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

int TitleBarWidth(const QString& title) {
    // The window manager draws the title in a bold face of its own, beside the window's icon and
    // up to three buttons (minimise, maximise, close), each about a title bar's height wide.
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.25);
    const QFontMetrics metrics(font);
    const int barHeight = metrics.height() + 8;
    return metrics.horizontalAdvance(title) + 4 * barHeight + 24;
}

MessageAnswer QtPrompt::Message(const MessageRequest& request) {
    QMessageBox::StandardButtons buttons;
    switch (request.buttons) {
        case MessageButtons::Ok:
            buttons = QMessageBox::Ok;
            break;
        case MessageButtons::OkCancel:
            buttons = QMessageBox::Ok | QMessageBox::Cancel;
            break;
        case MessageButtons::YesNo:
            buttons = QMessageBox::Yes | QMessageBox::No;
            break;
        case MessageButtons::YesNoCancel:
            buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            break;
    }
    // A lone carriage return is the line break of the system's texts; Qt wants a line feed.
    QString text = QString::fromStdString(request.text);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    bool elided = false;
    const QString shown = WrappedAtBlanks(text, QApplication::font("QMessageBox"), elided);
    QMessageBox box(ToIcon(request.icon), QString::fromStdString(request.caption), shown, buttons,
                    parent_);
    if (shown != text) {
        // A path cut to fit is there whole for the asking, and for a screen reader.
        if (elided) box.setToolTip(text);
        box.setAccessibleDescription(text);
    }
    box.setDefaultButton(ToStandard(request.defaultButton));
    // A box sized for a short text would cut its own title; a spacer across the box's grid
    // keeps it wide enough for the title.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(TitleBarWidth(box.windowTitle()), 0, QSizePolicy::Fixed,
                                      QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    switch (box.exec()) {
        case QMessageBox::Yes:
            return MessageAnswer::Yes;
        case QMessageBox::No:
            return MessageAnswer::No;
        case QMessageBox::Cancel:
            return MessageAnswer::Cancel;
        default:
            return request.buttons == MessageButtons::Ok ? MessageAnswer::Ok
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
