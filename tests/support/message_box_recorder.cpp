/*
 * Diverts message boxes to a recorder object. The handler is a plain static function, so it finds
 * its object through g_active, which holds one recorder at a time. The member lock guards the
 * boxes, answers and callback against calls from several threads.
 */
#include "tests/support/message_box_recorder.h"

#include <atomic>

namespace {
std::atomic<MessageBoxRecorder*> g_active{nullptr};
}  // namespace

MessageBoxRecorder::MessageBoxRecorder() {
    // Set before the handler is installed, so that the first box already finds its recorder; the
    // destructor undoes the two in reverse.
    g_active.store(this);
    m_previous = MessageBoxSetHandler(&MessageBoxRecorder::Handler);
}

MessageBoxRecorder::~MessageBoxRecorder() {
    MessageBoxSetHandler(m_previous);
    g_active.store(nullptr);
}

void MessageBoxRecorder::ScriptAnswers(std::vector<int> answers) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_answers.assign(answers.begin(), answers.end());
}

void MessageBoxRecorder::OnBox(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_onBox = std::move(fn);
}

std::vector<RecordedBox> MessageBoxRecorder::Boxes() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_boxes;
}

int MessageBoxRecorder::Handler(const char* lpText, const char* lpCaption, uint32_t dwStyle) {
    MessageBoxRecorder* self = g_active.load();
    if (!self) return MSGBOX_ANSWER_NONE;
    std::function<void()> onBox;
    int nAnswer = MSGBOX_ANSWER_OK;
    {
        std::lock_guard<std::mutex> lock(self->m_lock);
        self->m_boxes.push_back({lpText, lpCaption, dwStyle, std::this_thread::get_id()});
        if (!self->m_answers.empty()) {
            nAnswer = self->m_answers.front();
            self->m_answers.pop_front();
        }
        onBox = self->m_onBox;
    }
    // Runs on a copy after the lock is released, so the callback may call Boxes or ScriptAnswers
    // without deadlock.
    if (onBox) onBox();
    return nAnswer;
}
