#pragma once

// A prompt for tests: answers come from a script, every box is recorded.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/Prompt.h"

namespace corvane::testing {

class ScriptedPrompt : public Prompt {
public:
    std::vector<MessageRequest> messages;
    std::vector<InputRequest> inputs;
    int beeps = 0;
    // Answers given in order; when the script runs out, a box gets its default button and an
    // input box is cancelled.
    std::deque<MessageAnswer> messageAnswers;
    std::deque<std::optional<std::string>> inputAnswers;

    MessageAnswer Message(const MessageRequest& request) override {
        messages.push_back(request);
        if (messageAnswers.empty()) return request.defaultButton;
        MessageAnswer a = messageAnswers.front();
        messageAnswers.pop_front();
        return a;
    }
    std::optional<std::string> Input(const InputRequest& request) override {
        inputs.push_back(request);
        if (inputAnswers.empty()) return std::nullopt;
        auto a = inputAnswers.front();
        inputAnswers.pop_front();
        return a;
    }
    void Beep() override { ++beeps; }

    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const auto& m : messages) t.push_back(m.text);
        return t;
    }
};

}  // namespace corvane::testing
