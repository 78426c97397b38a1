#pragma once

// The user-prompt interface on Qt dialogs: QMessageBox and QInputDialog, parented to a window.

#include <QPointer>
#include <QWidget>

#include "platform/Prompt.h"

namespace corvane {

// The width a window needs for its title bar to show title whole: the title, the window's icon
// and its buttons. Message boxes are at least this wide.
int TitleBarWidth(const QString& title);

class QtPrompt : public Prompt {
public:
    explicit QtPrompt(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }
    MessageAnswer Message(const MessageRequest& request) override;
    std::optional<std::string> Input(const InputRequest& request) override;
    void Beep() override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace corvane
