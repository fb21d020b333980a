/*
 * Looks up a numbered message, joins it with up to two detail texts, writes it to the debugger
 * output and shows it in a box. Boxes appear on the main thread alone; on another thread the
 * report is posted through the installed bracket record and the caller gets a fixed answer. The
 * record also holds the exit request by which ErrorExit keeps later fatal errors from showing a
 * box; while no record is installed, a counter here does that.
 */
#include "foundation/error_report.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>

#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "platform/cp936_text.h"
#include "platform/debug_output.h"
#include "platform/main_thread.h"
#include "platform/message_box.h"

namespace {

constexpr std::array<ERRMSGINFO, ERRMSG_COUNT> MakeErrorMessageTable() {
    std::array<ERRMSGINFO, ERRMSG_COUNT> t{};
    // Value initialisation leaves NULL messages. The empty text lets Row's callers build a
    // std::string from any row, including the numbers that have no message below.
    for (auto& row : t) row = {"", 0};
    t[ERRID_NOMEMORY] = {"无法确保执行应用程式所需的记忆体。\n请先确认硬碟空间。"_cp936, 0x30};
    t[ERRID_PROGRAM] = {"程式发生错误。\n请重新安装应用程式。"_cp936, 0x30};
    t[ERRID_OPEN] = {"开启档案失败。"_cp936, 0x30};
    t[ERRID_READ] = {"读取旧档失败。"_cp936, 0x30};
    t[ERRID_SAVE] = {"储存档案失败。"_cp936, 0x30};
    t[ERRID_SEARCH] = {"搜寻档案失败。"_cp936, 0x30};
    t[ERRID_POSITION] = {"无法取得档案目前所在位置。"_cp936, 0x30};
    t[ERRID_NOGAMEFILE] = {"找不到晨星互动剧本工坊２的游戏档案。"_cp936, 0x10};
    t[ERRID_GAMEFILEBROKEN] = {"游戏档案已损毁。\n无法使用此游戏档案。"_cp936, 0x30};
    t[ERRID_LIMIT] = {"已超过处理的极限，无法再继续执行。"_cp936, 0x30};
    t[ERRID_JUMPDEPTH] = {"事件跳跃(自动跳回)无法超过 256 次以上。"_cp936, 0x30};
    t[ERRID_JUMPTARGET] = {"找不到事件跳跃的目标事件．标签。"_cp936, 0x30};
    t[ERRID_CREATEWINDOW] = {"新增视窗失败。"_cp936, 0x30};
    t[ERRID_DISPLAYMODE] = {"无法对应此画面的模式。\n请将Windows画面模式变更为高彩或全彩后再行启动。"_cp936, 0x30};
    t[ERRID_FONT] = {"找不到字型。"_cp936, 0x30};
    t[ERRID_NOTMAPFILE] = {"不是地图档案。"_cp936, 0};
    t[ERRID_NOTFRAMEFILE] = {"不是栏框档案。"_cp936, 0};
    t[ERRID_DIVZERO] = {"以０进行除法计算。"_cp936, 0};
    t[ERRID_GAMESETTING] = {"游戏设定有误。"_cp936, 0};
    t[ERRID_NOSCREENINFO] = {"未设定画面显示资讯。\n请设定“格式编辑”的“基本画面”。"_cp936, 0x10};
    t[ERRID_MAPSPOT] = {"不是有效的地图据点。"_cp936, 0x10};
    t[ERRID_ICON] = {"不是有效的图示。"_cp936, 0};
    t[ERRID_FILEBROKEN] = {"档案损毁。"_cp936, 0};
    t[ERRID_SAVEBROKEN] = {"存档损毁。\n该存档无法使用。"_cp936, 0};
    t[ERRID_MOVIEOPEN] = {"开启影片失败。"_cp936, 0};
    t[ERRID_COLORDEPTH] = {"无法支援的色彩。\n只能开启8、16、24位元色。"_cp936, 0x30};
    return t;
}

// Counted in bytes, without the terminating zero.
constexpr size_t kBoxTextLimit = 1023;

std::atomic<const ERRORBOXBRACKET*> g_lpBracket{nullptr};
std::atomic<uint32_t> g_dwFoundationExit{0};  // the exit request while no bracket is installed

// Maps a number outside the table, such as -1 or 256, to an empty row, so callers need no range
// check and the message is never NULL.
const ERRMSGINFO& Row(int nNumber) {
    static constexpr ERRMSGINFO kEmpty = {"", 0};
    if (nNumber < 0 || nNumber >= ERRMSG_COUNT) return kEmpty;
    return g_ErrorMessageTable[static_cast<size_t>(nNumber)];
}

const char* Text(const char* lp) { return lp ? lp : ""; }

// The message, the first detail and the second detail, each as one line of the debugger output.
void WriteDebuggerLines(int nNumber, const char* lpDetail, const char* lpDetail2) {
    // Three lines are written every time; a missing detail gives an empty one.
    for (const char* lp : {Row(nNumber).lpMessage, Text(lpDetail), Text(lpDetail2)})
        DebugOutputWrite((std::string(lp) + "\r\n").c_str());
}

// "%s\n%s\n%s" of the message and the details, cut to the limit without splitting a character.
// The message comes first, so only the details are ever cut.
std::string BuildBoxText(int nNumber, const char* lpDetail, const char* lpDetail2) {
    std::string text = Row(nNumber).lpMessage;
    text += '\n';
    text += Text(lpDetail);
    text += '\n';
    text += Text(lpDetail2);
    text.resize(Cp936CutLength(std::string_view(text), kBoxTextLimit));
    return text;
}

void PostReport(int nNumber, const char* lpDetail, const char* lpDetail2) {
    PostErrorReportThroughBracket(nNumber, lpDetail, lpDetail2, 1, -1);
}

// The box inside the modal bracket, on the main thread.
int ShowBox(const std::string& text, uint32_t dwStyle) {
    // The pointer is read once, so the closing calls go to the same record as the opening ones
    // even if another is installed while the box is up.
    const ERRORBOXBRACKET* bracket = g_lpBracket.load();
    if (bracket) {
        bracket->lpfnSetInDialog(1);
        bracket->lpfnBeginModal();
        bracket->lpfnFlipToGDISurface(1);
    }
    int nAnswer = MessageBoxShow(text.c_str(), GetProductDisplayName(), dwStyle);
    if (bracket) {
        bracket->lpfnEndModal();
        bracket->lpfnSetInDialog(0);
    }
    return nAnswer;
}

// The shared path of ErrorBox and QuestionBox. The debugger lines are written before the thread
// check, so a posted report leaves them too.
int ShowErrorBox(int nNumber, const char* lpDetail, const char* lpDetail2, uint32_t dwStyle) {
    WriteDebuggerLines(nNumber, lpDetail, lpDetail2);
    if (!MainThreadIsCurrent()) {
        // No box off the main thread: the main thread shows the report at its next frame.
        PostReport(nNumber, lpDetail, lpDetail2);
        return MSGBOX_ANSWER_OK;
    }
    return ShowBox(BuildBoxText(nNumber, lpDetail, lpDetail2), dwStyle);
}

}  // namespace

// constinit has the table built at compile time, so code that runs during static initialisation
// can already read it.
constinit const std::array<ERRMSGINFO, ERRMSG_COUNT> g_ErrorMessageTable = MakeErrorMessageTable();

void PostErrorReportThroughBracket(int nNumber, const char* lpDetail, const char* lpDetail2, int bExit,
                                   int32_t nExitCode) {
    const ERRORBOXBRACKET* bracket = g_lpBracket.load();
    if (bracket) {
        bracket->lpfnPostErrorReport(nNumber, Text(lpDetail), Text(lpDetail2), bExit, nExitCode);
        return;
    }
    // The fixed text takes 33 characters and three ints at most 11 each, 66 in all, so the head is
    // not cut. The details are appended as strings because their length is open.
    char szHead[96];
    std::snprintf(szHead, sizeof szHead, "PostErrorReport: %d, exit %d, code %d\r\n", nNumber, bExit,
                  static_cast<int>(nExitCode));
    DebugOutputWrite((std::string(szHead) + Text(lpDetail) + "\r\n" + Text(lpDetail2) + "\r\n").c_str());
}

const char* GetProductDisplayName() { return "晨星互动剧本工坊２"_cp936; }

const char* GetErrorMessage(int nNumber) { return Row(nNumber).lpMessage; }

// The error is recorded and stdio flushed before the thread check and the box, so the record
// exists even if the process ends while the box is open.
int ErrorExit(int nNumber, const char* lpDetail, const char* lpDetail2) {
    WriteDebuggerLines(nNumber, lpDetail, lpDetail2);
    std::string text = BuildBoxText(nNumber, lpDetail, lpDetail2);
    DebugLog(5, ">>>> ERROR\n%s\n<<<<\n", text.c_str());
    std::fflush(nullptr);
    if (!MainThreadIsCurrent()) {
        PostReport(nNumber, lpDetail, lpDetail2);
        return -1;
    }
    const ERRORBOXBRACKET* bracket = g_lpBracket.load();
    // The pending exit is read from wherever the last line of this function raises it: the shell
    // through the bracket, or the local counter.
    uint32_t dwPending = bracket ? bracket->lpfnGetAppExit() : g_dwFoundationExit.load();
    if (dwPending != 0) return static_cast<int>(dwPending);  // only the first fatal error is shown
    ShowBox(text, MSGBOX_OK);
    // fetch_add returns the old value, so the added 1 gives the new one: the first error returns
    // 1. The request is raised only after the box has been answered.
    return static_cast<int>(bracket ? bracket->lpfnAppExit(1) : g_dwFoundationExit.fetch_add(1) + 1);
}

int ErrorBox(int nNumber, const char* lpDetail, const char* lpDetail2) {
    return ShowErrorBox(nNumber, lpDetail, lpDetail2, MSGBOX_OK);
}

// The style column of the table takes effect here; ErrorBox and ErrorExit pass MSGBOX_OK instead.
int QuestionBox(int nNumber, const char* lpDetail, const char* lpDetail2) {
    return ShowErrorBox(nNumber, lpDetail, lpDetail2, Row(nNumber).dwStyle);
}

const ERRORBOXBRACKET* GetErrorBoxBracket() { return g_lpBracket.load(); }

// Returns the previous record, so a caller can put it back later.
const ERRORBOXBRACKET* SetErrorBoxBracket(const ERRORBOXBRACKET* lpBracket) {
    return g_lpBracket.exchange(lpBracket);
}

uint32_t GetFoundationExitRequest() { return g_dwFoundationExit.load(); }

void ResetFoundationExitRequest() { g_dwFoundationExit.store(0); }
