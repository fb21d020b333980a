/*
 * Builds a real main window for each test and records the messages its window procedure receives.
 * Create() loads the menu and icon, makes and shows the window, then pumps. Pump() alternates
 * between Qt's events and the message queue, dispatching into Proc, which appends to a static list
 * that Take() empties. The list outlives a single test, so SetUp() clears it, and TearDown()
 * destroys the window before it resets the queue.
 */
#include <gtest/gtest.h>

#include "test_window_fixture.h"

#include "resources/program_resources.h"

std::vector<RecordedMessage> MainWindowTest::s_messages;
int MainWindowTest::s_nDestroyCalls = 0;

// Static because the window takes a plain function pointer; the record therefore lives in static
// members rather than in the test object.
int64_t MainWindowTest::Proc(WindowId hWnd, uint32_t uMsg, uint64_t wParam, int64_t lParam) {
    s_messages.push_back(RecordedMessage{uMsg, wParam, lParam});
    if (uMsg == WM_DESTROY) {
        ++s_nDestroyCalls;
        EXPECT_EQ(DestroyWindow(hWnd), 0) << "a call during WM_DESTROY does nothing";
    }
    return 0;
}

void MainWindowTest::SetUp() {
    InputTestApp();
    s_messages.clear();
    s_nDestroyCalls = 0;
}

void MainWindowTest::TearDown() {
    if (hWnd) DestroyWindow(hWnd);
    // Comes after the destroy, so messages queued by it cannot reach the next test.
    MessageQueueResetForTest();
}

void MainWindowTest::Create(const char* lpszTitle, bool bTestPlay) {
    hMenu = LoadMenuResource(IDR_MAINMENU);
    ASSERT_NE(hMenu, 0u);
    // Done before the deletion; position 2 lies ahead of position 3, so removing the latter leaves
    // it in place.
    MenuEnableByPosition(hMenu, 2, 0);
    if (!bTestPlay) MenuDeleteByPosition(hMenu, 3);
    WindowIconImage icon{};
    ASSERT_EQ(GetIconResource(IDI_MAINICON, &icon), 1);
    hWnd = WindowCreateMain(lpszTitle, &Proc, hMenu, &icon);
    ASSERT_NE(hWnd, 0u);
    ASSERT_EQ(WindowShow(hWnd, 1), 1);
    Pump();
}

void MainWindowTest::Pump() {
    // Several rounds, because dispatching a message can raise new Qt events and those can queue
    // further messages.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        WindowMessage m;
        while (PeekWindowMessage(&m, 0, 0, 0, PEEK_REMOVE)) DispatchWindowMessage(&m);
    }
}

std::vector<RecordedMessage> MainWindowTest::Take() {
    std::vector<RecordedMessage> out;
    // The swap hands over the records and leaves the shared list empty in one step.
    out.swap(s_messages);
    return out;
}

std::vector<uint32_t> MainWindowTest::TakeNumbers() {
    std::vector<uint32_t> out;
    for (const RecordedMessage& m : Take()) out.push_back(m.uMsg);
    return out;
}
