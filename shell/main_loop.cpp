#include "shell/main_loop.h"

#include "display/dxg.h"
#include "display/frame_timer.h"
#include "display/input_state.h"
#include "engine/game_main.h"
#include "foundation/app_exit.h"
#include "gamedata/save_file.h"
#include "media/movie.h"
#include "platform/message_queue.h"
#include "platform/sys_clock.h"
#include "platform/window.h"
#include "presentation/frame_lock.h"
#include "shell/shell_state.h"

uint32_t g_nFrameTime = 0;
int g_bHeldSaveRequest = 0;
int g_bHeldLoadRequest = 0;

namespace {

LOOPCALLS g_Calls{};
int g_bLoopWaits = 1;
uint32_t g_dwIdlePasses = 0;

uint32_t CallUpdateInput() { return g_Calls.lpfnUpdateInput ? g_Calls.lpfnUpdateInput() : UpdateInput(); }
int CallGameMain() { return g_Calls.lpfnGameMain ? g_Calls.lpfnGameMain() : GameMain(); }
void CallGameIdleUpdate(uint32_t f) {
    if (g_Calls.lpfnGameIdleUpdate) g_Calls.lpfnGameIdleUpdate(f);
    else GameIdleUpdate(f);
}
int64_t CallPumpMessage() { return g_Calls.lpfnPumpMessage ? g_Calls.lpfnPumpMessage() : PumpMessage(); }

// The frame function of a loop: GameMain for Run, the callback for LocalRun.
struct FrameSource {
    bool bLocal;
    int (*lpfnCallback)(void*);
    void* lpData;
    bool bEnded;  // LocalRun: the callback answered 0 and is never called again
    int Call() { return bLocal ? lpfnCallback(lpData) : CallGameMain(); }
};

// Runs a due frame with its catch-up frames.
void RunFrame(FrameSource& src) {
    FrameLockScope frame;  // the loader changes no slot while the frame reads them
    CallUpdateInput();
    const uint32_t t0 = timeGetTime();
    const int r = src.Call();
    if (!src.bLocal && r == 0) return;  // no draw, no catch-up, the frame time kept
    CallGameIdleUpdate(0xFFFF);
    g_nFrameTime = timeGetTime() - t0;
    if (src.bLocal && r == 0) {
        src.bEnded = true;
        return;
    }
    if (g_bFrameCatchUp.load() == 0) {
        g_bFrameCatchUp.store(1);
        return;
    }
    for (uint32_t n = 0; n < g_nFrameTime / 17; ++n) {
        CallUpdateInput();
        SkipFrameTime();
        const int r2 = src.Call();
        if (!src.bLocal && r2 == 0) break;
        if (g_bFrameCatchUp.load() == 0) {
            CallGameIdleUpdate(0xFFFF);
            if (src.bLocal && r2 == 0) src.bEnded = true;
            break;
        }
        CallGameIdleUpdate(0xFFFD);
        CallPumpMessage();
        if (src.bLocal && r2 == 0) {
            src.bEnded = true;
            break;
        }
    }
}

bool FrameCouldRun() { return g_bDxgActive && g_bDxgReady && g_dwAppExit.load() == 0; }

// A pass that found no message and ran no frame. True when it waited (and so let Qt deliver).
bool WaitForWork() {
    if (!g_bLoopWaits) {
        if (g_Calls.lpfnEmptyPass) g_Calls.lpfnEmptyPass();
        return false;
    }
    ++g_dwIdlePasses;
    if (FrameCouldRun()) WaitWindowMessageUntil(FrameTimerNextDue());
    else WaitWindowMessage();
    return true;
}

void ServeHeldRequests() {
    if (g_bHeldSaveRequest || g_bHeldLoadRequest) UpdateSaveLoadPermissions();
    if (g_bHeldSaveRequest) {
        g_bHeldSaveRequest = 0;
        if (g_bSaveEnabled && !g_bMoviePlaying && g_dwAppExit.load() == 0) SaveGameDialog();
    }
    if (g_bHeldLoadRequest) {
        g_bHeldLoadRequest = 0;
        if (g_bLoadEnabled && !g_bMoviePlaying && g_dwAppExit.load() == 0) LoadGameDialog();
    }
}

// One loop. Returns when WM_QUIT arrives (LocalRun posts it again), or, for Run, when an exit is
// requested and the window is gone; LocalRun also when an exit is requested or the callback ended.
void Loop(FrameSource& src) {
    WindowMessage msg{};
    if (!src.bLocal) {
        if (PeekWindowMessage(&msg, 0, 0, 0, PEEK_NOREMOVE) && msg.uMsg == WM_QUIT) return;
        msg = WindowMessage{};
    }
    bool bWaited = false;  // the last pass waited: Qt has just delivered
    for (;;) {
        if (src.bLocal) {
            if (msg.uMsg == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            if (g_dwAppExit.load() != 0 || src.bEnded) return;
        } else {
            ServeHeldRequests();
        }
        if (g_bToggleRequest) {
            ToggleFullscreen();
            g_bToggleRequest = 0;
        }
        bool bGot;
        const uint32_t uPeek = PEEK_REMOVE | (bWaited ? PEEK_QUEUED : 0);
        bWaited = false;
        if (g_bDxgActive) {
            bGot = PeekWindowMessage(&msg, 0, 0, 0, uPeek) != 0;
        } else {
            GetWindowMessage(&msg, 0, 0, 0);
            bGot = true;
            Sleep(0);
        }
        if (bGot) {
            if (msg.uMsg == WM_QUIT) {
                if (src.bLocal) {
                    WindowMessage extra{};
                    PeekWindowMessage(&extra, 0, WM_QUIT, WM_QUIT, PEEK_REMOVE);
                    PostQuitMessage(0);
                    return;
                }
            } else {
                TranslateWindowMessage(&msg);
                DispatchWindowMessage(&msg);
            }
        } else if (FrameCouldRun() && CheckFrameTime(0) == 0) {
            RunFrame(src);
        } else {
            if (!src.bLocal && g_dwAppExit.load() != 0 && !IsWindow(g_hWnd)) return;
            bWaited = WaitForWork();
        }
        if (!src.bLocal && g_dwAppExit.load() != 0 && !IsWindow(g_hWnd)) return;
        if (!src.bLocal && msg.uMsg == WM_QUIT) return;
    }
}

}  // namespace

LOOPCALLS SetLoopCalls(const LOOPCALLS& calls) {
    const LOOPCALLS previous = g_Calls;
    g_Calls = calls;
    return previous;
}

void SetLoopWaits(int bWait) { g_bLoopWaits = bWait; }

uint32_t LoopIdlePassCount() { return g_dwIdlePasses; }

void Run() {
    FrameSource src{false, nullptr, nullptr, false};
    Loop(src);
}

void LocalRun(int (*lpfnCallback)(void*), void* lpData) {
    if (!lpfnCallback) return;
    FrameSource src{true, lpfnCallback, lpData, false};
    Loop(src);
}

int64_t PumpMessage() {
    WindowMessage msg{};
    if (!PeekWindowMessage(&msg, 0, 0, 0, PEEK_REMOVE)) return 0;
    if (msg.uMsg == WM_QUIT) {
        // The loops end on it: it goes back for them.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return 0;
    }
    TranslateWindowMessage(&msg);
    return DispatchWindowMessage(&msg);
}
