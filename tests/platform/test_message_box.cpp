// The message-box interface with its standard-error default, and the main-thread mark that decides
// where boxes may be shown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "foundation/cp936.h"
#include "platform/main_thread.h"
#include "platform/message_box.h"

namespace {

// Runs fn with standard error sent to a temporary file; returns what was written.
template <typename Fn>
std::string CaptureStderr(Fn fn) {
    // Text still buffered from earlier must reach the real standard error, not the capture.
    std::fflush(stderr);
    FILE* tmp = std::tmpfile();
    if (!tmp) return "<no tmpfile>";
    int saved = dup(STDERR_FILENO);
    // Redirecting the descriptor and not the stream also catches output that bypasses stdio.
    dup2(fileno(tmp), STDERR_FILENO);
    fn();
    // Flushed before the old descriptor returns, or buffered text would miss the file.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string out;
    // Both descriptors share one file offset, which the writes left at the end.
    std::rewind(tmp);
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, tmp)) > 0) out.append(buf, n);
    std::fclose(tmp);
    return out;
}

int g_nCalls = 0;
int CountingBox(const char*, const char*, uint32_t) {
    ++g_nCalls;
    return 42;
}

}  // namespace

TEST(MessageBox, DefaultWritesUtf8ToStderrAndNeverWaits) {
    // With nobody to ask, a yes/no box answers No and the others answer OK, whatever icon is set.
    struct Case {
        uint32_t dwStyle;
        int nAnswer;
    } cases[] = {
        {MSGBOX_OK, MSGBOX_ANSWER_OK},
        {MSGBOX_ICONSTOP, MSGBOX_ANSWER_OK},
        {MSGBOX_ICONEXCLAMATION, MSGBOX_ANSWER_OK},
        {MSGBOX_YESNO, MSGBOX_ANSWER_NO},
        {MSGBOX_YESNO | MSGBOX_ICONEXCLAMATION, MSGBOX_ANSWER_NO},
    };
    for (const Case& c : cases) {
        int nAnswer = -1;
        std::string out = CaptureStderr([&] {
            nAnswer = MessageBoxShow("档案损毁。\nBgd\\a.png"_cp936, "晨星互动剧本工坊２"_cp936, c.dwStyle);
        });
        EXPECT_EQ(nAnswer, c.nAnswer) << c.dwStyle;
        EXPECT_EQ(out, "[晨星互动剧本工坊２]\n档案损毁。\nBgd\\a.png\n") << c.dwStyle;
    }
    // Damaged text is shown with replacements, never refused; NULL texts count as empty.
    std::string out = CaptureStderr([] { MessageBoxShow("ab\xB3", nullptr, 0); });
    // 0xB3 opens a two-byte character in code page 936 and nothing follows it, so it comes out as
    // one question mark.
    EXPECT_EQ(out, "[]\nab?\n");
}

TEST(MessageBox, HandlerReplacesTheDefaultAndNullRestoresIt) {
    g_nCalls = 0;
    MessageBoxHandler previous = MessageBoxSetHandler(&CountingBox);
    EXPECT_EQ(MessageBoxShow("x", "y", 0), 42);
    EXPECT_EQ(g_nCalls, 1);
    // Setting a handler returns the one it replaces, which is how the test can put the earlier one
    // back at the end.
    EXPECT_EQ(MessageBoxSetHandler(nullptr), &CountingBox);
    std::string out = CaptureStderr([] { EXPECT_EQ(MessageBoxShow("x", "y", 0), MSGBOX_ANSWER_OK); });
    EXPECT_EQ(g_nCalls, 1);
    EXPECT_EQ(out, "[y]\nx\n");
    MessageBoxSetHandler(previous);
}

TEST(MainThread, InitialThreadUntilAnotherIsMarked) {
    EXPECT_EQ(MainThreadIsCurrent(), 1);
    int nOther = -1;
    std::thread([&] { nOther = MainThreadIsCurrent(); }).join();
    EXPECT_EQ(nOther, 0);

    // The mark moves to the thread that sets it and does not fall back when that thread ends, so
    // the initial thread has to mark itself again below, for later tests too.
    int nMarked = -1;
    std::thread([&] {
        MainThreadMark();
        nMarked = MainThreadIsCurrent();
    }).join();
    EXPECT_EQ(nMarked, 1);
    EXPECT_EQ(MainThreadIsCurrent(), 0);

    MainThreadMark();
    EXPECT_EQ(MainThreadIsCurrent(), 1);
    std::thread([&] { nOther = MainThreadIsCurrent(); }).join();
    EXPECT_EQ(nOther, 0);
}
