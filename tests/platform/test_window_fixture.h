// A main window under the offscreen platform with menu 101 and icon 102, whose procedure records
// every message it gets.
#pragma once

#include <QApplication>

#include <string>
#include <vector>

#include "platform/message_queue.h"
#include "platform/window.h"
#include "test_input_env.h"

struct RecordedMessage {
    uint32_t uMsg;
    uint64_t wParam;
    int64_t lParam;
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Makes and shows the window (ordinary run: the debug popup is removed).
    void Create(const char* lpszTitle, bool bTestPlay = false);
    // Lets Qt deliver what is pending, then dispatches every queued message to the procedure.
    void Pump();
    // The messages the procedure got since the last call, and clears them.
    std::vector<RecordedMessage> Take();
    std::vector<uint32_t> TakeNumbers();

    static std::vector<RecordedMessage> s_messages;
    static int s_nDestroyCalls;
    static int64_t Proc(WindowId hWnd, uint32_t uMsg, uint64_t wParam, int64_t lParam);

    WindowId hWnd = 0;
    MenuId hMenu = 0;
};
