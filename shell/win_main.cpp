// Start-up in its fixed order, the main loop, and the shutdown list.
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/dxg.h"
#include "display/input_devices.h"
#include "display/input_state.h"
#include "display/pixel_format.h"
#include "engine/game_main.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "foundation/buffer.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/error_report.h"
#include "foundation/file.h"
#include "gamedata/gamefile.h"
#include "gamedata/memory_hook.h"
#include "gamedata/package.h"
#include "gamedata/playdata.h"
#include "gamedata/game_init.h"
#include "media/cd_mci.h"
#include "media/mixer_line.h"
#include "media/sound_channel.h"
#include "media/movie.h"
#include "media/wave_player.h"
#include "platform/cd_audio.h"
#include "platform/editor_channel.h"
#include "platform/instance_lock.h"
#include "platform/main_thread.h"
#include "platform/message_queue.h"
#include "platform/window.h"
#include "presentation/async_load.h"
#include "presentation/standins.h"
#include "presentation/text_entry.h"
#include "shell/command_line.h"
#include "shell/debug_window.h"
#include "shell/error_relay.h"
#include "shell/fonts.h"
#include "shell/save_game.h"
#include "shell/shell_state.h"
#include "shell/startup_report.h"
#include "shell/subsystem_hooks.h"

int g_bMMX = 1;
uint8_t g_CDDriveFlags[256];
int g_bStartupEndedByError = 0;

namespace {

constexpr int E_FAIL_RESULT = static_cast<int>(0x80004005u);

int HasWindowHook() { return g_hWnd != 0 && IsWindow(g_hWnd); }
void PostCloseHook() { PostWindowMessage(g_hWnd, WM_CLOSE, 0, 0); }
void EmergencyEndHook(int32_t) {
    AppExitCleanup();
    // An emergency end is a failure, whatever the code's low bits say.
    std::exit(1);
}
void MarkGameOverHook() {
    if (g_lpActiveTask) g_lpActiveTask->dwState = TASKST_GAMEOVER;
}

int IsTestPlayHook() { return g_bTestPlay; }
int MainWindowExistsHook() { return HasWindowHook(); }
void SetInDialogHook(int b) { g_bInDialog = b; }

void InstallHooks() {
    InstallAppExitHooks();
    InstallErrorBoxBracket();
    GAMEMAINHOOKS hooks{};
    hooks.lpfnShowPendingError = ShowPendingError;
    hooks.lpfnPumpMessage = PumpMessage;
    hooks.lpfnLocalRun = LocalRun;
    hooks.lpfnBeginModal = BeginModal;
    hooks.lpfnEndModal = EndModal;
    hooks.lpfnIsTestPlay = IsTestPlayHook;
    hooks.lpfnMainWindowExists = MainWindowExistsHook;
    hooks.lpfnSetInDialog = SetInDialogHook;
    SetGameMainHooks(hooks);
    InstallSubsystemHooks();
}

// The build stamp: "(BUILD) " and the build's date and time.
void LogOpeningLines() {
    DebugLog(5, "# Version : (BUILD) %s %s\n", __DATE__, __TIME__);
    DebugLog(5, "# Load    : %s\n", g_szGameFile);
    DebugLog(5, "\n");
    DebugLog(5, "%s", png_get_header_ver(nullptr));
    DebugLog(5, "   with zlib   version %s\n", zlibVersion());
    DebugLog(5, "\n");
}

void ScanDrives() {
    std::memset(g_CDDriveFlags, 0, sizeof g_CDDriveFlags);
    for (const CDDRIVE& d : CdGetDrives()) g_CDDriveFlags[static_cast<uint8_t>(d.chLetter)] = 1;
}

// The shutdown list. Each step accepts that its object was never made. The loader stops before
// anything it reads is freed.
void ShutdownList() {
    NotifyEditorOnClose();
    NotifyEditorOnDestroy();
    AsyncLoad_Release();
    InstanceLockRelease();
    FreePackageTableList();
    FreePlayData();
    FreeGameFileData();
    std::fflush(nullptr);
    ReleaseDebugSystem("游戏结束"_cp936);
    FreeGameFileImage();
    FileCloseAll();
    FreeWorkBuffers();
    ReleaseErrorReport();
    EditorChannelClose();
    DeleteFonts();
}

int EndStartup(int nResult) {
    StartupReportEnd();
    ShutdownList();
    return nResult;
}

}  // namespace

void InstallAppExitHooks() {
    APPEXITHOOKS hooks{};
    hooks.lpfnHasWindow = HasWindowHook;
    hooks.lpfnPostClose = PostCloseHook;
    hooks.lpfnEmergencyEnd = EmergencyEndHook;
    hooks.lpfnMarkGameOver = MarkGameOverHook;
    SetAppExitHooks(hooks);
}

void ReleaseSoundSystem() {
    if (g_lpDirectSound == nullptr) return;
    ReleaseDirectSound();
    g_lpDirectSound = nullptr;
    RestoreMixerLines();
    Mixer_Close();
}

void AppExitCleanup() {
    // The loader stops before the game it reads is released.
    AsyncLoad_Release();
    ReleaseGame(1);
    ReleaseSoundSystem();
    ShutdownList();
}

int ProcessStatusFromResult(int nResult, int bEndedByError) {
    if (nResult == 0) return bEndedByError ? 1 : 0;
    return static_cast<int>(static_cast<uint32_t>(nResult) & 0xFF);
}

int WinMain(const char* lpszCommandLine) {
    MainThreadMark();
    InstallHooks();
    // 1.
    g_bMMX = 1;
    ScanDrives();
    // 2.
    const int nLock = InstanceLockAcquire("晨星互动剧本工坊２_boot"_cp936);
    if (nLock < 0) return nLock;
    // 3.
    if (!CreatePlayData() || !CreateTaskBuffers()) return EndStartup(-1);
    InitTasks();
    if (!OpenGameFile(lpszCommandLine)) return EndStartup(-1);
    // 4.
    if (!InitErrorReport()) {
        g_bStartupEndedByError = 1;
        return EndStartup(0);
    }
    // 5. A test play keeps the report until its debug window can show it.
    if (g_bTestPlay) StartupReportBegin();
    InitDebugSystem("Log.txt", GetProductDisplayName(), 5);
    LogOpeningLines();
    // 6.
    STARTOPTIONS options{};
    if (!AsyncLoad_Init() || !LoadSettingFile(&options)) return EndStartup(-1);
    // 7. The table's fonts are not examined: a row without a font draws nothing.
    EditorChannelConnect();
    if (!CreateFonts()) {
        ErrorExit(ERRID_FONT, "宋体"_cp936, GetErrorMessage(ERRID_CREATEWINDOW));
        g_bStartupEndedByError = 1;
        return EndStartup(0);
    }
    // 8.
    if (g_dwAppExit.load() != 0) return EndStartup(0);
    // 9.
    const int nDepth = DesktopGetDepth();
    if (nDepth != 16 && nDepth != 24 && nDepth != 32) {
        ErrorExit(ERRID_DISPLAYMODE, "", "");
        return EndStartup(E_FAIL_RESULT);
    }
    g_dwDesktopBpp = static_cast<uint32_t>(nDepth);
    g_bFlipEnabled = 1;
    // 10.
    HRESULT32 hr = Dxg_EnumerateDevices(nullptr);
    if (hr < 0) return EndStartup(hr);
    hr = Dxg_SelectDefaultDevice(&g_lpDxgDevice, 0);
    if (hr < 0) return EndStartup(hr);
    // 11.
    g_hWnd = CreateMainWindow();
    if (g_hWnd == 0) {
        ErrorExit(ERRID_CREATEWINDOW, "", "");
        return EndStartup(-1);
    }
    if (Dxg_Initialize3DEnvironment(WindowGetDisplay(g_hWnd)) < 0) {
        Dxg_Cleanup3DEnvironment();
        return EndStartup(E_FAIL_RESULT);
    }
    Dxg_ClearBackBuffer(0);
    Dxg_ShowFrame();
    g_bWaitVBlank = 1;
    // 12.
    if (!Dxi_Initialize(WindowGetWidget(g_hWnd), DXI_KEYBOARD | DXI_MOUSE)) return EndStartup(-1);
    g_Input = INPUTSTATE{};
    // 13. Without sound the program runs silently, with the sound menu grey.
    if (!g_bSoundDisable && InitialDirectSound(g_hWnd)) {
        g_lpDirectSound = GetDirectSound();
        Mixer_Open(g_hWnd);
        FindAndSaveMixerLines();
    }
    // 14.
    DetectPixelFormat(g_bMMX);
    // 15.
    Dxg_LogDriverReport();
    // 16. Showing hands the activation to the procedure, so the switch below finds it active.
    WindowShow(g_hWnd, 1);
    WindowRect client{};
    if (WindowGetClientRect(g_hWnd, &client)) Dxg_SetScreenPos(client.left, client.top);
    UpdateMenus();
    if (options.bFullScreen) {
        g_bDxgReady = 1;
        Dxg_ToggleFullscreen();
        g_bDxgReady = 0;
        UpdateMenus();
    }
    // The report's sink goes first, so that the debug window's own sink passes texts on to the one
    // from before; a full-screen start makes the window hidden.
    StartupReportEnd();
    if (g_bTestPlay) CreateDebugWindow(g_lpDxgDevice == nullptr || g_lpDxgDevice->bWindowed ? 1 : 0);
    // 17.
    SetFileErrorHook(OnFileError);
    SetBufferErrorHook(OnBufferError);
    SetMemoryErrorHook(OnMemoryError);
    if (!CreateWorkBuffers()) return EndStartup(-1);
    CreatePackageTableList();
    InitPackageFolders();
    ScanPackageTables();
    // 18.
    if (!LoadGameFileData(g_szGameFile) || !GameInitial()) return EndStartup(-1);
    // The save file's buffers that the game's preparation has not made.
    CreatePlayStateBuffers();
    // 19.
    g_bDxgReady = 1;
    WindowEnableInputMethod(g_hWnd, 0);
    SetImeWindowPos();
    Run();
    AsyncLoad_Release();
    ReleaseGame(1);
    return EndStartup(0);
}
