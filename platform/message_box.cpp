/*
 * Passes each message-box request to one replaceable handler held in an atomic pointer, where null
 * stands for the standard-error writer. MessageBoxShow turns null texts into empty strings, so an
 * installed handler gets valid pointers from it.
 */
#include "platform/message_box.h"

#include <atomic>
#include <string>

#include "platform/debug_output.h"
#include "platform/text_encoding.h"

namespace {
std::atomic<MessageBoxHandler> g_lpfnHandler{nullptr};
}  // namespace

int MessageBoxWriteToStderr(const char* lpText, const char* lpCaption, uint32_t dwStyle) {
    std::string out(1, '[');
    out += Cp936ToUtf8(lpCaption ? lpCaption : "");
    out += "]\n";
    out += Cp936ToUtf8(lpText ? lpText : "");
    out += "\n";
    WriteStandardError(out.data(), out.size());
    // A question nobody can answer is declined, so that a headless run never restarts itself.
    return (dwStyle & MSGBOX_BUTTONMASK) == MSGBOX_YESNO ? MSGBOX_ANSWER_NO : MSGBOX_ANSWER_OK;
}

int MessageBoxShow(const char* lpText, const char* lpCaption, uint32_t dwStyle) {
    // Loaded once, so the test and the call use the same pointer even if another thread swaps the
    // handler meanwhile.
    MessageBoxHandler handler = g_lpfnHandler.load();
    if (!handler) handler = &MessageBoxWriteToStderr;
    return handler(lpText ? lpText : "", lpCaption ? lpCaption : "", dwStyle);
}

MessageBoxHandler MessageBoxSetHandler(MessageBoxHandler lpfnHandler) {
    return g_lpfnHandler.exchange(lpfnHandler);
}
