/*
 * Installs a callback that logs each dialog request and replies from the queue. The callback gets
 * no context argument, so it reaches the object through a file-level pointer, which allows one
 * live answerer at a time.
 */
#include "tests/support/dialog_answerer.h"

#include <algorithm>

#include "platform/file_dialog.h"

namespace {
DialogAnswerer* g_lpAnswerer = nullptr;

int Answer(const std::string& strFilter, const std::string&, std::string* lpHostPath) {
    DialogAnswerer* a = g_lpAnswerer;
    if (!a) return 0;
    a->modes.push_back(FileDialogCurrentMode());
    a->filters.push_back(strFilter);
    a->folders.push_back(FileDialogCurrentStartFolder());
    // Runs after the request is logged but before the queue is checked, so the hook can still
    // queue the answer for this very dialog.
    if (a->onAsk) a->onAsk(a->context);
    if (a->answers.empty()) return 0;
    *lpHostPath = a->answers.front();
    a->answers.pop_front();
    // An empty path is taken off the queue too, and cancels this dialog only.
    return lpHostPath->empty() ? 0 : 1;
}
}  // namespace

DialogAnswerer::DialogAnswerer() {
    g_lpAnswerer = this;
    FileDialogSetAnswerer(Answer);
}

DialogAnswerer::~DialogAnswerer() {
    FileDialogSetAnswerer(nullptr);
    g_lpAnswerer = nullptr;
}

size_t DialogAnswerer::Count(int nMode) const {
    return static_cast<size_t>(std::count(modes.begin(), modes.end(), nMode));
}
