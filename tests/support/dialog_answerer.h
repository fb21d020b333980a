// Answers the file dialogs in place of the user: each dialog asked for is recorded with its mode,
// and takes the next queued host path ("" cancels; an empty queue cancels).
#pragma once

#include <deque>
#include <string>
#include <vector>

struct DialogAnswerer {
    DialogAnswerer();
    ~DialogAnswerer();
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

    std::deque<std::string> answers;  // host paths
    std::vector<int> modes;           // FILEDIALOG_* of each dialog asked for
    std::vector<std::string> filters; // the filter text (UTF-8) of each
    std::vector<std::string> folders; // the start folder of each ("" the current directory)
    int (*onAsk)(void* context) = nullptr;  // runs inside the dialog, before it answers
    void* context = nullptr;

    size_t Count(int nMode) const;
};
