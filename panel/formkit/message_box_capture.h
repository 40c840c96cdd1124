// For tests: while it lives, message boxes are recorded instead of shown and
// answered from a list (IDOK once the list is used up).
#pragma once

#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "panel/formkit/application.h"

namespace formkit {

struct ShownMessage {
    std::wstring text;
    std::wstring caption;
    UINT flags;
};

class MessageBoxCapture {
public:
    explicit MessageBoxCapture(Application& app, std::deque<int> answers = {}) : app_(app), answers_(std::move(answers)) {
        previous_ = app_.set_message_box_handler([this](HWND, const std::wstring& text, const std::wstring& caption,
                                                        UINT flags) {
            shown.push_back({text, caption, flags});
            if (answers_.empty()) return IDOK;
            int answer = answers_.front();
            answers_.pop_front();
            return answer;
        });
    }
    ~MessageBoxCapture() { app_.set_message_box_handler(std::move(previous_)); }
    MessageBoxCapture(const MessageBoxCapture&) = delete;
    MessageBoxCapture& operator=(const MessageBoxCapture&) = delete;

    std::vector<ShownMessage> shown;

private:
    Application& app_;
    std::deque<int> answers_;
    MessageBoxHandler previous_;
};

}  // namespace formkit
