#include "shell/debug_window.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "platform/log_window.h"
#include "platform/main_thread.h"
#include "platform/message_queue.h"
#include "platform/window_menu.h"
#include "shell/shell_state.h"
#include "shell/startup_report.h"

WindowId g_hDebugWnd = 0;

namespace {

constexpr uint32_t DEBUGWINDOW_MAX_LINES = 200;
// Posted to the window when the first text of another thread waits in the queue.
constexpr uint32_t WM_DEBUGWINDOW_TAKEQUEUE = WM_USER + 0x0123;

// The edit control's text, kept here as code page 936 bytes; the window shows what changed at its
// next refresh.
std::string g_Text;
uint32_t g_nLines = 1;           // line feeds + 1
std::size_t g_nRefreshedTo = 0;  // how much of g_Text the window shows
bool g_bEmptied = false;         // emptied since the last refresh

// The sink installed before the window's, to which every text is passed on.
std::atomic<DEBUGLOGSINK> g_lpfnPrevious{nullptr};
// The window that takes the texts of the sink; 0 once it is gone (read on any thread).
std::atomic<WindowId> g_SinkWindow{0};

// Texts of other threads, waiting for the main thread. The lock is held only to push or take.
std::mutex g_QueueLock;
std::vector<std::string> g_Queue;
uint32_t g_nDropped = 0;
std::atomic<bool> g_bQueued{false};  // the queue holds texts or a count (read without the lock)

DEBUGWINDOWTEXTPROC g_lpfnTextWatcher = nullptr;

void EmptyText() {
    g_Text.clear();
    g_nLines = 1;
    g_nRefreshedTo = 0;
    g_bEmptied = true;
    if (g_hDebugWnd) LogWindowTextChanged(g_hDebugWnd);
}

std::string RefreshSource(int* lpbReplace) {
    *lpbReplace = g_bEmptied ? 1 : 0;
    std::string part = g_bEmptied ? g_Text : g_Text.substr(g_nRefreshedTo);
    g_bEmptied = false;
    g_nRefreshedTo = g_Text.size();
    return part;
}

void TakeQueue() {
    if (!g_bQueued.load(std::memory_order_acquire)) return;
    std::vector<std::string> texts;
    uint32_t nDropped;
    {
        std::lock_guard<std::mutex> lock(g_QueueLock);
        texts.swap(g_Queue);
        nDropped = g_nDropped;
        g_nDropped = 0;
        g_bQueued.store(false, std::memory_order_relaxed);
    }
    for (const std::string& t : texts) AppendDebugWindowText(t.c_str());
    if (nDropped) {
        char line[96];
        std::snprintf(line, sizeof line, "[WARNING] %u log lines of another thread dropped\n", nDropped);
        AppendDebugWindowText(line);
    }
}

void DebugWindowSink(const char* lpText) {
    if (const WindowId id = g_SinkWindow.load()) {
        if (MainThreadIsCurrent()) {
            TakeQueue();  // what other threads logged first stays first
            AppendDebugWindowText(lpText);
        } else if (lpText && *lpText) {
            bool bFirst = false;
            {
                std::lock_guard<std::mutex> lock(g_QueueLock);
                if (g_Queue.size() < DEBUGWINDOW_QUEUE_MAX) {
                    bFirst = g_Queue.empty();
                    g_Queue.emplace_back(lpText);
                } else {
                    ++g_nDropped;
                }
                g_bQueued.store(true, std::memory_order_release);
            }
            if (bFirst) PostWindowMessage(id, WM_DEBUGWINDOW_TAKEQUEUE, 0, 0);
        }
    }
    if (DEBUGLOGSINK previous = g_lpfnPrevious.load()) previous(lpText);
}

// The window is gone: the sink from before comes back and the queue is dropped.
void RemoveSink() {
    g_SinkWindow.store(0);
    DEBUGLOGSINK current = SetDebugLogSink(g_lpfnPrevious.load());
    if (current != &DebugWindowSink) SetDebugLogSink(current);  // someone else's sink stays
    std::lock_guard<std::mutex> lock(g_QueueLock);
    g_Queue.clear();
    g_nDropped = 0;
    g_bQueued.store(false, std::memory_order_relaxed);
}

}  // namespace

int CreateDebugWindow(int bShow) {
    if (g_hDebugWnd) return 1;
    const LogWindowTexts texts{"除错讯息"_cp936, "讯息内容"_cp936, "内容区域"_cp936, "关闭"_cp936};
    const LogWindowIds ids{IDC_DEBUG_EDIT, IDC_DEBUG_CLEAR, IDC_DEBUG_CLOSE};
    const WindowId id = LogWindowCreate(&DebugWindowProc, texts, ids, &RefreshSource);
    if (!id) {
        FreeStartupReport();
        return 0;
    }
    g_hDebugWnd = id;
    g_Text.reserve(256 * 1024);
    EmptyText();
    // The start-up report first, in its order; those lines reached the sink from before already.
    for (const std::string& line : GetStartupReport()) AppendDebugWindowText(line.c_str());
    FreeStartupReport();
    g_lpfnPrevious.store(SetDebugLogSink(&DebugWindowSink));
    g_SinkWindow.store(id);
    if (bShow) ShowDebugWindow();
    return 1;
}

void ShowDebugWindow() {
    if (!g_hDebugWnd) return;
    LogWindowShow(g_hDebugWnd, 1);
    if (g_hMenu) MenuCheckItem(g_hMenu, IDM_DEBUGWINDOW, 1);
}

int IsDebugWindowVisible() { return g_hDebugWnd ? LogWindowIsVisible(g_hDebugWnd) : 0; }

void HideDebugWindow() {
    if (g_hDebugWnd) LogWindowShow(g_hDebugWnd, 0);
}

void DestroyDebugWindow() {
    if (g_hDebugWnd) LogWindowDestroy(g_hDebugWnd);
}

void SetDebugWindowTextWatcher(DEBUGWINDOWTEXTPROC lpfnWatcher) { g_lpfnTextWatcher = lpfnWatcher; }

int AppendDebugWindowText(const char* lpText) {
    if (!g_hDebugWnd || !lpText || !*lpText) return 0;
    LimitDebugWindowText();
    // 0x0A is never a trail byte, so a byte search splits no character.
    for (const char* p = lpText;;) {
        const char* lf = std::strchr(p, '\n');
        if (!lf) {
            g_Text += p;
            break;
        }
        g_Text.append(p, static_cast<size_t>(lf - p)).append("\r\n");
        ++g_nLines;
        p = lf + 1;
    }
    LogWindowTextChanged(g_hDebugWnd);
    return 0;
}

void LimitDebugWindowText() {
    if (g_hDebugWnd && g_nLines > DEBUGWINDOW_MAX_LINES) EmptyText();
}

int64_t DebugWindowProc(WindowId, uint32_t uMsg, uint64_t wParam, int64_t) {
    switch (uMsg) {
        case WM_DESTROY:
            if (g_lpfnTextWatcher) g_lpfnTextWatcher(g_Text);
            RemoveSink();
            g_hDebugWnd = 0;
            break;
        case WM_SHOWWINDOW:
            if (g_hMenu) MenuCheckItem(g_hMenu, IDM_DEBUGWINDOW, wParam ? 1 : 0);
            break;
        case WM_COMMAND:
            if ((wParam >> 16) & 0xFFFF) break;  // notifications other than a click
            if ((wParam & 0xFFFF) == IDC_DEBUG_CLOSE) HideDebugWindow();
            else if ((wParam & 0xFFFF) == IDC_DEBUG_CLEAR) EmptyText();
            break;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_CLOSE) HideDebugWindow();
            break;
        case WM_DEBUGWINDOW_TAKEQUEUE:
            TakeQueue();
            break;
        default: break;
    }
    return 0;
}

const std::string& GetDebugWindowText() { return g_Text; }
uint32_t GetDebugWindowLineCount() { return g_nLines; }
