// A recording message box: installed for the life of the object in place of the platform's box.
// It records every box (text bytes, caption, style, calling thread) and answers from a script.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_box.h"

struct RecordedBox {
    std::string strText;     // code-page-936 bytes as passed
    std::string strCaption;
    uint32_t dwStyle;
    std::thread::id thread;
};

class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    // Answers for the next boxes, in order; once used up every box answers OK (1).
    void ScriptAnswers(std::vector<int> answers);
    // Called while each box is up, e.g. to note it in a shared call sequence.
    void OnBox(std::function<void()> fn);

    std::vector<RecordedBox> Boxes() const;

private:
    static int Handler(const char* lpText, const char* lpCaption, uint32_t dwStyle);
    mutable std::mutex m_lock;
    std::vector<RecordedBox> m_boxes;
    std::deque<int> m_answers;
    std::function<void()> m_onBox;
    MessageBoxHandler m_previous;
};
