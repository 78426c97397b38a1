#pragma once

// The user-prompt interface: message boxes and input boxes as the logic asks for them. Windows
// implement it with Qt dialogs; tests with a script of answers and a record of every box.

#include <optional>
#include <string>

namespace corvane {

enum class MessageIcon { None, Stop, Question, Exclamation, Information };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

struct MessageRequest {
    std::string text;
    std::string caption;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    MessageAnswer defaultButton = MessageAnswer::Ok;
};

struct InputRequest {
    std::string prompt;
    std::string title;
    std::string proposed;
};

class Prompt {
public:
    virtual ~Prompt() = default;
    virtual MessageAnswer Message(const MessageRequest& request) = 0;
    // The text entered, or nothing when the box was cancelled.
    virtual std::optional<std::string> Input(const InputRequest& request) = 0;
    virtual void Beep() = 0;
};

}  // namespace corvane
