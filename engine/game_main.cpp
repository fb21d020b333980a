/*
 * Drives the game one frame at a time as a state machine over tasks. GameMain steps the main task
 * and then the others in turn; a step dispatches the task's dwState again and again until a state
 * yields. Event commands, screens, waits, movies and the title are such states, and they pass
 * control on by writing dwState, or g_nResumeTaskState when they have to return to where they were
 * called from. Drawing, actions and sound are separate work, done by GameIdleUpdate according to
 * the play mode that the states set.
 */
#include "engine/game_main.h"

#include <algorithm>
#include <cstring>

#include "display/dxg.h"
#include "display/input_state.h"
#include "display/ordering_table.h"
#include "display/screen_transition.h"
#include "engine/buffered_data.h"
#include "engine/character_animation.h"
#include "engine/clock.h"
#include "engine/condition.h"
#include "gamedata/param.h"
#include "presentation/chr_view.h"
#include "engine/command_input.h"
#include "engine/engine_hooks.h"
#include "engine/flow_commands.h"
#include "engine/interpreter.h"
#include "engine/map_screen.h"
#include "engine/screen_commands.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/error_report.h"
#include "gamedata/gamefile.h"
#include "gamedata/playdata.h"
#include "gamedata/save_file.h"
#include "media/sound_channel.h"
#include "media/movie.h"
#include "platform/input_devices.h"
#include "platform/message_box.h"
#include "platform/message_queue.h"
#include "platform/window.h"
#include "platform/sys_clock.h"
#include "presentation/action.h"
#include "presentation/backlog_review.h"
#include "presentation/display_actions.h"
#include "presentation/input_screens.h"
#include "presentation/message_page.h"
#include "presentation/picture_slot.h"
#include "presentation/screen_snapshot.h"
#include "presentation/staff_roll.h"
#include "presentation/standins.h"
#include "presentation/text_entry.h"
#include "presentation/widgets.h"

// The state that a movie, the frame-erase screen or the backlog review returns to. Whoever starts
// one of them has to set it first.
uint32_t g_nResumeTaskState = 0;
uint32_t g_dwFrameCounter = 0;
int g_bStartEventOnly = 0;
uint32_t g_bHidePartsA = 0, g_bHidePartsB = 0, g_bHidePartsC = 0;
int g_bTitleMovieFailed = 0;
uint32_t g_nFullscreenLock = 1;

namespace {

// Any member may be null, so every call through it is tested first.
GAMEMAINHOOKS g_Hooks{};
int g_bInGameMain = 0;
// Slot 0 belongs to the main task and slot i + 1 to parallel task i, as TaskSlotIndex numbers
// them.
LOADWAIT g_LoadWaits[1 + ASYNC_TASK_MAX]{};

// Work bytes of the actions whose counters the task states read: a u16 frame count (flash,
// transition, shake, staff roll) at the start of the work.
constexpr uint32_t ACTION_COUNT_OFFSET = 12;
// The hover byte of a system-panel widget: 2 when clicked.
constexpr uint32_t WIDGET_HOVER_OFFSET = 22;
// The title frame: the time-out action byte twice at 8 and 9, the u16 countdown at 10. The hover
// bytes of the two buttons belong to the title action, which draws them.
constexpr uint32_t TITLE_ACTION_OFFSET = 8;
constexpr uint32_t TITLE_COUNTDOWN_OFFSET = 10;
// Counted in steps of the title state, not in milliseconds.
constexpr uint32_t TITLE_COUNTDOWN = 1800;

struct TitleButton {
    int32_t nLeft, nTop, nRight, nBottom;  // inclusive
};
// The order matters: StateTitle starts a new game for index 0 and opens the load dialog for index
// 1. With inclusive edges each is 320 by 48 pixels.
constexpr TitleButton kTitleButtons[2] = {{160, 312, 479, 359}, {160, 372, 479, 419}};

// A transition keeps its count inside its own work structure; the other kinds have it at the
// common offset.
uint32_t CountOffset(uint16_t wState) {
    if (wState == ACTST_TRANSITION) return offsetof(ACTTRANSITION, work) + offsetof(TRANSWORK, wRemaining);
    return ACTION_COUNT_OFFSET;
}
uint16_t ActionCount(const ACTION* a) {
    uint16_t w;
    // Copied as bytes because the offset depends on the kind of action and is not a named field.
    std::memcpy(&w, reinterpret_cast<const uint8_t*>(a) + CountOffset(a->wState), 2);
    return w;
}
void SetActionCount(ACTION* a, uint16_t w) {
    std::memcpy(reinterpret_cast<uint8_t*>(a) + CountOffset(a->wState), &w, 2);
}
// Lowers the count of the action by one while not 0; 1 when it is (or has become) 0.
int CountDownAction(uint16_t wState) {
    ACTION* a = FindAction(wState);
    // A missing action counts as finished, so a state that waits for it cannot hang. With a count
    // of 325 the 325th call is the first to return 1.
    if (!a) return 1;
    uint16_t w = ActionCount(a);
    if (w != 0) SetActionCount(a, --w);
    return w == 0;
}
// The shake counts its remaining frames down, not its kind.
int CountDownShake() {
    auto* s = reinterpret_cast<ACTSHAKE*>(FindAction(ACTST_SHAKE));
    if (!s) return 1;
    if (s->wRemaining != 0) --s->wRemaining;
    return s->wRemaining == 0;
}
// The staff roll's remaining frames: lowered by one while not 0; 1 when they are (or have become) 0.
int CountDownStaffRoll() {
    auto* w = reinterpret_cast<ACTSTAFFROLL*>(FindAction(ACTST_STAFFROLL));
    if (!w) return 1;
    // The count is signed, hence the comparisons with 0 instead of the equality used for the u16
    // counts.
    if (w->nRemaining > 0) --w->nRemaining;
    return w->nRemaining <= 0;
}
int BacklogClosing() {
    const auto* b = reinterpret_cast<const ACTBACKLOG*>(FindAction(ACTST_BACKLOG));
    return b == nullptr || b->byClosing != 0;
}

uint8_t* FrameBytes(TASK_FRAME* f) { return reinterpret_cast<uint8_t*>(f); }
uint32_t TitleCountdown(TASK_FRAME* f) {
    uint16_t d;
    std::memcpy(&d, FrameBytes(f) + TITLE_COUNTDOWN_OFFSET, 2);
    return d;
}
void SetTitleCountdown(TASK_FRAME* f, uint32_t d) {
    const auto w = static_cast<uint16_t>(d);
    std::memcpy(FrameBytes(f) + TITLE_COUNTDOWN_OFFSET, &w, 2);
}

int Decide() { return (g_Input.pressed & INPUT_DECIDE) != 0; }
// Skipping reads the held keys, so it goes on while Ctrl is down; deciding reads the new presses.
int Skip() { return g_bTextSkip != 0 || (g_Input.current & INPUT_CTRL) != 0; }

void SetPlayMode(uint32_t dwMode) {
    if (PLAYDATA* p = GetPlayData()) p->dwPlayMode = dwMode;
}
uint32_t GetPlayMode() {
    const PLAYDATA* p = GetPlayData();
    // Without play data the mode reads as normal, and SetPlayMode does nothing.
    return p ? p->dwPlayMode : PLAYMODE_NORMAL;
}

void EndInputScreen() {
    // Takes away the actions numbered 400 to 499, so whatever a screen still needs from them must
    // be read before this call.
    DeleteActionRange(400, 499);
    SetPlayMode(PLAYMODE_NORMAL);
}

void BeginModalHook() {
    if (g_Hooks.lpfnBeginModal) g_Hooks.lpfnBeginModal();
}
void EndModalHook() {
    if (g_Hooks.lpfnEndModal) g_Hooks.lpfnEndModal();
}
void SetInDialogHook(int b) {
    if (g_Hooks.lpfnSetInDialog) g_Hooks.lpfnSetInDialog(b);
}

int TaskSlotIndex(const TASK* t) {
    if (t == nullptr) return -1;
    if (t == g_lpMainTask) return 0;
    for (int32_t i = 0; i < static_cast<int32_t>(ASYNC_TASK_MAX); ++i)
        if (GetAsyncTask(i) == t) return i + 1;
    // -1 stands for a null task and for one that is in neither place; callers must not index with
    // it.
    return -1;
}

// STEP_DISPATCH runs the task's present state at once in the same frame, STEP_YIELD ends the
// task's step, and STEP_RETURN0 makes GameMain return 0 without stepping further tasks.
enum StepResult { STEP_DISPATCH, STEP_YIELD, STEP_RETURN0 };

StepResult StateStart(TASK* t) {
    DeleteAllActions();
    InitActionList();
    InitialGameData(1);
    EngineInitCursor(1);
    CheckDrawSurfaces();
    const SYSSETTING* s = GetSysSetting();
    // Missing settings give a mode that matches none of the branches, so the game starts at the
    // clock, and s is not null where the start event is read.
    const uint32_t dwMode = s ? s->dwStartMode : 0xFFFFFFFF;
    if (dwMode == 0) {
        t->dwState = TASKST_TITLE;
    } else if (dwMode == 2 || dwMode == 16) {
        if (dwMode == 16) g_bStartEventOnly = 1;
        if (GetEvtRecord(s->dwStartEvent) != nullptr) {
            g_bHidePartsA = g_bHidePartsB = g_bHidePartsC = 1;
            // CallEvent readies the main task's frame; the state is then set on t as well.
            CallEvent(s->dwStartEvent);
            t->dwState = TASKST_EVENTSTART;
        } else {
            t->dwState = TASKST_CLOCK;
        }
    } else {
        t->dwState = TASKST_CLOCK;
    }
    return STEP_DISPATCH;
}

StepResult StateEvent(TASK* t) {
    // An exit requested during the frame: nothing more runs, whether or not the window is gone.
    if (g_dwAppExit.load() != 0) return STEP_YIELD;
    const int r = ExecuteEventCommand();
    // A command that stopped its own parallel slot ends that task's step.
    if (t != g_lpMainTask && !IsTaskInUse(t)) return STEP_YIELD;
    // EVRET_DISPATCH writes no state because the command has set its own. The other codes that go
    // on choose the state here, and EVRET_YIELD falls to the default, which ends the step.
    switch (r) {
        case EVRET_DISPATCH: return STEP_DISPATCH;
        case EVRET_NEXT: t->dwState = TASKST_EVENT; return STEP_DISPATCH;
        case EVRET_CMDINPUT: t->dwState = TASKST_CMDINPUT; return STEP_DISPATCH;
        case EVRET_CLOCK: t->dwState = TASKST_CLOCK; return STEP_DISPATCH;
        case EVRET_STARTED: t->dwState = TASKST_EVENTSTART; return STEP_DISPATCH;
        case EVRET_PUMP:
            if (g_Hooks.lpfnPumpMessage) g_Hooks.lpfnPumpMessage();
            // Pumping messages may itself bring the exit request, so it is asked for again before
            // the event goes on.
            if (g_dwAppExit.load() != 0) return STEP_YIELD;
            t->dwState = TASKST_EVENT;
            return STEP_DISPATCH;
        case EVRET_SCENECHANGE: t->dwState = TASKST_TRANSITION; return STEP_DISPATCH;
        default: return STEP_YIELD;
    }
}

StepResult StateMessageWait(TASK* t, uint32_t dwMore, uint32_t dwEnd) {
    if (Decide() || Skip()) {
        EngineUpdateInput();
        // While there is another page the task goes to dwMore to show it; after the last one it
        // goes to dwEnd.
        if (AdvanceBacklogPosition()) {
            t->dwState = dwMore;
        } else {
            // The message window is removed when the event goes on and the page is not continued.
            // The description screen passes 182 as its end, so it skips this and cleans up in its
            // own end state.
            if (dwEnd == TASKST_EVENT && !IsBacklogPageContinued()) {
                ResetBacklogPosition();
                DeleteAction(ACTST_MESSAGE);
            }
            t->dwState = dwEnd;
        }
    }
    // Runs even when the state has just changed; a click on load asks for another dispatch at
    // once.
    return ServePanelButtons() ? STEP_DISPATCH : STEP_YIELD;
}

StepResult StateMessagePage(TASK* t, uint32_t dwNext) {
    MSGPAGE* page = GetBacklogPage(GetBacklogPosition());
    // Finishing comes before the test, so that a skipped page can count as done in this same call.
    if (Skip()) FinishMessagePage(page);
    if (IsMessagePageDone(page)) {
        t->dwState = dwNext;
        // The speaker's mouth stops with the page.
        if (auto* m = reinterpret_cast<ACTMESSAGE*>(FindAction(ACTST_MESSAGE)); m && m->byMouth) {
            if (m->nSpeaker >= 0) SetMouthAnimation(static_cast<uint32_t>(m->nSpeaker), 0);
            m->byMouth = 0;
        }
    }
    return ServePanelButtons() ? STEP_DISPATCH : STEP_YIELD;
}

StepResult StateKeyWait(TASK* t) {
    int bEnd = 0;
    // A count of 0 at entry means no time limit, not an end. A count of 5 ends the wait on the
    // fifth call.
    if (t->wWaitCount != 0) {
        t->wWaitCount = static_cast<uint16_t>(t->wWaitCount - 1);
        if (t->wWaitCount == 0) bEnd = 1;
    }
    if (Decide() && t->byWaitSkippable) bEnd = 1;
    TASK_FRAME* top = GetTopFrame(t);
    // The byte belongs to the event frame on top of the stack; StepTask polls the key trigger
    // before the states run, so a key counts in the same step.
    if (top && top->dwKind == TASKFRAME_EVENT && top->byKeyPressed) bEnd = 1;
    if (bEnd) {
        // Both fields are cleared so that nothing of this wait carries over to the next.
        t->wWaitCount = 0;
        t->byWaitSkippable = 0;
        t->dwState = TASKST_EVENT;
    }
    return STEP_YIELD;
}

StepResult StateLoadWait(TASK* t) {
    const int i = TaskSlotIndex(t);
    LOADWAIT* w = i >= 0 ? &g_LoadWaits[i] : nullptr;
    // Without a stored wait there is nothing to poll, and the task returns to its event instead of
    // staying here.
    if (w && w->lpfnIsSignalled) {
        if (w->lpfnIsSignalled(w->lpHandle)) {
            // The close function frees the handle, and the slot is emptied right after it, so a
            // later clearing of the slots does not close it twice.
            if (w->lpfnClose) w->lpfnClose(w->lpHandle);
            *w = LOADWAIT{};
            t->dwState = TASKST_EVENT;
        } else {
            // Gives the loading thread time instead of spinning through frames.
            Sleep(1);
        }
    } else {
        t->dwState = TASKST_EVENT;
    }
    return STEP_YIELD;
}

void RunTitleTimeout(TASK* t, TASK_FRAME* f, const SYSSETTING* s) {
    // 1 plays the title movie and 2 jumps to the title event; other values do nothing. The caller
    // has already made sure that s is not null.
    const uint8_t byAction = FrameBytes(f)[TITLE_ACTION_OFFSET];
    if (byAction == 1) {
        const MOVIESETTING& m = s->titleMovie;
        if (!g_bTitleMovieFailed && m.wKind == 1) {
            // The movie hands the task back to title state 304, which starts the countdown anew.
            g_nResumeTaskState = 304;
            // Skippable; bit 3 of the flags stretches it.
            if (PlayMovieFile(m.dwFile, 1, (m.wFlags >> 3) & 1)) {
                t->dwState = TASKST_MOVIE;
                return;
            }
        }
        // Not tried again in this run; game data stays as loaded.
        FrameBytes(f)[TITLE_ACTION_OFFSET] = 0;
        g_bTitleMovieFailed = 1;
    } else if (byAction == 2) {
        if (GetEvtRecord(s->dwTitleEvent) != nullptr) {
            JumpEvent(s->dwTitleEvent, -1, 0);
            // Leaving state 303 is the sign to the caller that the title is over for this step.
            t->dwState = TASKST_EVENT;
        } else {
            DebugTrace("%s", "未设定启动事件。\n  游戏设定／系统／启动设定／从指定的事件启动"_cp936);
        }
    }
}

// The title builds its frame and picture in 300, passes 301 and stays in 303 for countdown and
// buttons. State 302 takes the frame down again, and 304 and 305 are the way back in.
StepResult StateTitle(TASK* t) {
    const SYSSETTING* s = GetSysSetting();
    switch (t->dwState) {
        case 300: {
            TASK_FRAME f{};
            f.dwKind = TASKFRAME_TITLE;
            // Names state 300 as the one to restore, which builds the title afresh.
            f.dwRestoreState = 300;
            const uint8_t byTimeout = s ? s->byTitleTimeout : 0;
            FrameBytes(&f)[TITLE_ACTION_OFFSET] = byTimeout;
            FrameBytes(&f)[TITLE_ACTION_OFFSET + 1] = byTimeout;
            SetTitleCountdown(&f, TITLE_COUNTDOWN);
            // A full stack has no room for the title: the game goes on with its clock rather than
            // coming back here for a frame it cannot find.
            if (!PushTaskFrame(&f)) {
                QuestionBox(ERRID_JUMPDEPTH, "", "");
                t->dwState = TASKST_CLOCK;
                return STEP_DISPATCH;
            }
            ACTION* a = GetAction(ACTST_TITLE);
            int32_t nPicture = -1;
            uint16_t wWidth = 0;
            if (s) {
                // The action can be missing when the pool is full; the picture's number and width
                // are read from the settings either way, for the warning below.
                if (a) std::memcpy(a->abyWork, s->abyTitlePicture, sizeof s->abyTitlePicture);
                std::memcpy(&nPicture, s->abyTitlePicture, 4);
                std::memcpy(&wWidth, s->abyTitlePicture + 12, 2);
            }
            if (wWidth == 0 || nPicture == -1) DebugLog(5, "%s", "未设定标题画像。\n"_cp936);
            if (s) orderPlaySound(GetSoundChannel(SNDCHNL_SCREEN), &s->titleMusic, nullptr);
            t->dwState = 301;
            return STEP_DISPATCH;
        }
        case 301: t->dwState = 303; return STEP_DISPATCH;
        case 302:
            PopTaskFrame();
            EngineInitCursor(1);
            t->dwState = TASKST_CLOCK;
            return STEP_DISPATCH;
        case 303: {
            TASK_FRAME* f = GetTopFrame(t);
            // When another frame lies on top, or none, the title is built again before its bytes
            // are read.
            if (!f || f->dwKind != TASKFRAME_TITLE) {
                t->dwState = 300;
                return STEP_DISPATCH;
            }
            uint32_t dwCount = TitleCountdown(f);
            if (dwCount != 0) {
                SetTitleCountdown(f, --dwCount);
                // The action runs on the step that brings the count from 1 to 0, the 1800th. After
                // that the count stays 0, so it does not run again until the countdown is reset.
                if (dwCount == 0 && s) {
                    RunTitleTimeout(t, f, s);
                    // A failed movie or a missing event leaves the state at 303, and the buttons
                    // are still served in this step.
                    if (t->dwState != 303) return STEP_DISPATCH;
                }
            }
            ClearCursorOverride();
            for (int i = 0; i < 2; ++i) {
                const TitleButton& b = kTitleButtons[i];
                const int bIn = g_Input.x >= b.nLeft && g_Input.x <= b.nRight && g_Input.y >= b.nTop &&
                                g_Input.y <= b.nBottom;
                auto* title = reinterpret_cast<ACTTITLE*>(FindAction(ACTST_TITLE));
                uint8_t dummy = 0;
                // Without a title action the hover byte goes to a local, so the tests below need
                // no null checks.
                uint8_t& byHover = title ? title->abyHover[i] : dummy;
                if (!bIn) {
                    byHover = 0;
                    continue;
                }
                // The byte remembers that the pointer is already inside, so the sound plays on
                // entry and not in each frame; leaving the button clears it.
                if (!byHover) {
                    PlaySystemSound(0);
                    byHover = 1;
                }
                SetCursorOverride(1);
                if (!Decide()) continue;
                PlaySystemSound(1);
                EngineUpdateInput();
                if (i == 0) {
                    ClearCursorOverride();
                    StartOver();
                    t->dwState = TASKST_CLOCK;
                    return STEP_DISPATCH;
                }
                // After a load the state comes from the loaded game and is dispatched at once. A
                // dialog that loads nothing leaves the title in 303.
                if (LoadGameDialog()) {
                    ClearCursorOverride();
                    return STEP_DISPATCH;
                }
                return STEP_YIELD;
            }
            return STEP_YIELD;
        }
        case 304:
        case 305: {
            TASK_FRAME* f = GetTopFrame(t);
            // Returning from the movie gives the full countdown again, so the time-out can come
            // round once more.
            if (f && f->dwKind == TASKFRAME_TITLE) SetTitleCountdown(f, TITLE_COUNTDOWN);
            t->dwState = 301;
            return STEP_DISPATCH;
        }
        default: return STEP_YIELD;
    }
}

// The entered text into the string input's target.
void StoreStringInput() {
    const auto* s = reinterpret_cast<const ACTSTRINPUT*>(FindAction(ACTST_STRINPUT));
    if (!s) return;
    char text[STRINPUT_BUFFER];
    std::memcpy(text, s->szText, sizeof text);
    // The terminator is forced, so the text ends inside the buffer whatever the input held.
    text[STRINPUT_BUFFER - 1] = '\0';
    const PARAMREF r = OperandRef(s->target.abyRef);
    SetStringParam(&r, text);
}

// The profile display's hide flags and the character's expression, put back before its deletion.
void RestoreProfileDisplay() {
    const auto* p = reinterpret_cast<const ACTPROFILE*>(FindAction(ACTST_PROFILE));
    if (!p) return;
    // The flags were saved in the action, so this has to run before EndInputScreen may take the
    // action away.
    g_bHidePartsA = p->abyHide[0];
    g_bHidePartsB = p->abyHide[1];
    g_bHidePartsC = p->abyHide[2];
    if (CHR_STATUS* st = GetChrStatus(p->nCharacter)) st->nExpression = p->nExpression;
}

// 161: with text fields the first field's entry begins (the bracket once: from the back button the
// entry is still on) with the caret at the end of its text → 163; without, page 1 → 164.
StepResult StateProfileBegin(TASK* t) {
    auto* a = reinterpret_cast<ACTPROFILEINPUT*>(FindAction(ACTST_PROFILEINPUT));
    if (a && a->byTextFields && a->byFirstMode != 0) {
        a->byPage = 0;
        a->byChooser = 0;
        if (g_byInputMode == 0) EngineBeginTextInput(1, a->byFirstMode);
        g_byInputMode = a->byFirstMode;
        g_byInputPending = 0;
        SetInputCaretToEnd();
        t->dwState = 163;
    } else {
        if (a) a->byPage = 1;
        // The page wait in 164 ends when byPage passes 1.
        t->dwState = 164;
    }
    return STEP_DISPATCH;
}

// The screens that follow the pattern begin (mode 3) → trace → wait → end.
StepResult StateScreen(TASK* t) {
    const uint32_t st = t->dwState;
    // Splits the state into the screen and its phase: 164 is screen 160 in phase 4. Phase 0
    // begins, 1 writes the trace, 3 and 4 wait, and 2 ends.
    const uint32_t base = st - st % 10;
    const uint32_t phase = st % 10;
    static const struct {
        uint32_t dwBase;
        const char* lpszBegin;
        const char* lpszEnd;
    } kTraces[] = {
        {100, "启动数值输入画面\n"_cp936, "结束数值输入画面\n"_cp936},
        {110, "文字列输入画面起动\n"_cp936, "文字列输入画面结束\n"_cp936},
        {120, "启动月历画面\n"_cp936, "结束月历画面\n"_cp936},
        {140, "启动角色选择画面\n"_cp936, "结束角色选择画面\n"_cp936},
        {160, "启动主角资讯输入画面\n"_cp936, "结束主角资讯输入画面\n"_cp936},
        {170, "启动个人资料显示画面\n"_cp936, "结束个人资料显示画面\n"_cp936},
        {180, "启动文章描述显示画面\n"_cp936, "结束文章描述显示画面\n"_cp936},
        {190, "启动瞬间画面效果\n"_cp936, "结束瞬间画面效果\n"_cp936},
        {310, "启动制作小组名单\n"_cp936, "结束制作小组名单\n"_cp936},
    };
    const char* lpszBegin = "";
    const char* lpszEnd = "";
    for (const auto& row : kTraces)
        if (row.dwBase == base) {
            lpszBegin = row.lpszBegin;
            lpszEnd = row.lpszEnd;
        }
    switch (phase) {
        case 0:
            // The staff roll keeps the normal mode, in which GameIdleUpdate runs the ordinary
            // actions; the other screens run the input actions.
            SetPlayMode(base == 310 ? PLAYMODE_NORMAL : PLAYMODE_INPUTSCREEN);
            t->dwState = base + 1;
            if (base == 110) {
                g_bFrameCatchUp.store(0);
                return STEP_YIELD;
            }
            return STEP_DISPATCH;
        case 1:
            DebugTrace("%s", lpszBegin);
            if (base == 110) {
                EngineBeginTextInput(1, 1);
                SetInputCaretToEnd();
            }
            // This screen chooses its own first wait, 163 or 164, instead of the common one.
            if (base == 160) return StateProfileBegin(t);
            t->dwState = base + 3;
            return STEP_DISPATCH;
        case 3:
            switch (base) {
                case 100: {
                    // Without its action (a full pool) the screen ends rather than wait for ever.
                    auto* a = reinterpret_cast<ACTNUMINPUT*>(FindAction(ACTST_NUMINPUT));
                    // The update answers 0 when the input is over.
                    if (!a || !NumberInputUpdate(a)) t->dwState = 102;
                    return STEP_YIELD;
                }
                case 120: {
                    const auto* a = reinterpret_cast<const ACTCALENDAR*>(FindAction(ACTST_CALENDAR));
                    if (!a || a->byDone) t->dwState = 122;
                    return STEP_YIELD;
                }
                case 140:
                    // The screen is over when its action has gone; there is no done flag to read.
                    if (!FindAction(ACTST_CHARASCREEN)) t->dwState = 142;
                    return STEP_YIELD;
                case 160: {
                    const auto* a = reinterpret_cast<const ACTPROFILEINPUT*>(FindAction(ACTST_PROFILEINPUT));
                    if (!a || a->byPage >= 1) {
                        CancelImeComposition();
                        // When a birthday or blood type is asked for, the second part follows in
                        // 164. Otherwise, or without the action, the screen ends.
                        t->dwState = a && (a->dwFields & (PROFILE_BIRTHDAY | PROFILE_BLOODTYPE)) ? 164 : 162;
                    }
                    return STEP_YIELD;
                }
                case 170:
                    if (Decide()) t->dwState = 172;
                    return STEP_YIELD;
                // Shares the message pages of the event text: 183 shows a page and 184 waits for
                // the key, which leads to 183 again or to the end in 182.
                case 180: return StateMessagePage(t, 184);
                case 190:
                    if (CountDownShake()) t->dwState = base + 2;
                    return STEP_YIELD;
                case 310:
                    if (CountDownStaffRoll()) t->dwState = base + 2;
                    return STEP_YIELD;
                default: return STEP_YIELD;  // 113, 143, 163: the screen sets the end state
            }
        case 4:
            if (base == 180) return StateMessageWait(t, 183, 182);
            if (base == 160) {
                const auto* a = reinterpret_cast<const ACTPROFILEINPUT*>(FindAction(ACTST_PROFILEINPUT));
                if (a == nullptr || a->byPage > 1) t->dwState = 162;
            }
            return STEP_YIELD;
        case 2: {
            DebugTrace("%s", lpszEnd);
            const auto* profile = reinterpret_cast<const ACTPROFILEINPUT*>(FindAction(ACTST_PROFILEINPUT));
            // Noted before EndInputScreen deletes the screen's actions, because the profile
            // pointer may not be read after that.
            const int bTextFields = profile && profile->byTextFields;
            // The results are stored here, while the actions that hold them still exist.
            if (base == 160) StoreProfileInput(profile);
            if (base == 110) StoreStringInput();
            if (base == 170) RestoreProfileDisplay();
            if (base == 190) DeleteAction(ACTST_SHAKE);
            EndInputScreen();
            if (base == 110) {
                PlaySystemSound(1);
                EngineUpdateInput();
            }
            // The staff roll drops the cursor override, screens 180 and 190 leave the cursor as it
            // is, and the others set it up again.
            if (base == 310) ClearCursorOverride();
            else if (base != 180 && base != 190) EngineInitCursor(1);
            if (base == 160 && bTextFields) EngineEndTextInput();
            if (base == 170) EngineChangeScrn(EngineGetCurrentScrn());
            if (base == 110) {
                if (auto* c = reinterpret_cast<ACTCURSOR*>(FindAction(ACTST_CURSOR))) c->byShown = 1;
                // The text entry's end is followed by a timer message to the main window.
                if (const WindowId hWnd = WindowGetMain()) PostWindowMessage(hWnd, WM_TIMER, 0, 0);
            }
            t->dwState = TASKST_EVENT;
            // These three end the step here; after the other screens the event goes on in the same
            // frame.
            return (base == 170 || base == 190 || base == 310) ? STEP_YIELD : STEP_DISPATCH;
        }
        default: return STEP_YIELD;
    }
}

// Runs 200, 201, 203 and 202 in that order, holding the snapshot until a key is pressed. State 204
// stands apart: it waits for the key and returns directly.
StepResult StateFrameErase(TASK* t) {
    switch (t->dwState) {
        case 200:
            EngineUpdateInput();
            RedrawAllActions(1, 0, 1);
            GetSnapshotAction();
            SetPlayMode(PLAYMODE_INPUTSCREEN);
            t->dwState = 201;
            return STEP_DISPATCH;
        case 201:
            DebugTrace("%s", "启动栏框消除画面\n"_cp936);
            t->dwState = 203;
            return STEP_DISPATCH;
        case 203:
            if (Decide()) t->dwState = 202;
            return STEP_YIELD;
        case 202:
            DebugTrace("%s", "结束栏框消除画面\n"_cp936);
            EndInputScreen();
            EngineUpdateInput();
            // The caller's state comes back from g_nResumeTaskState, which must have been set
            // before 200 was entered.
            t->dwState = g_nResumeTaskState;
            return STEP_DISPATCH;
        case 204:
            if (Decide()) {
                RedrawAllActions(1, 1, 1);
                SetPlayMode(PLAYMODE_INPUTSCREEN);
                t->dwState = g_nResumeTaskState;
            }
            return STEP_YIELD;
        default: return STEP_YIELD;
    }
}

StepResult StateBacklog(TASK* t) {
    switch (t->dwState) {
        case 210:
            EngineUpdateInput();
            // The third argument is 1 only while a widget refresh action exists; the end in 212
            // asks for the same action again.
            RedrawAllActions(1, 1, FindAction(ACTST_WIDGETREFRESH) ? 1 : 0);
            GetSnapshotAction();
            SetPlayMode(PLAYMODE_INPUTSCREEN);
            t->dwState = 211;
            return STEP_DISPATCH;
        case 211:
            DebugTrace("%s", "启动回顾画面\n"_cp936);
            t->dwState = 213;
            return STEP_DISPATCH;
        case 213: {
            // A missing backlog action counts as closing, so the review cannot get stuck.
            if (BacklogClosing() || Decide()) t->dwState = 212;
            return STEP_YIELD;
        }
        case 212:
            DebugTrace("%s", "结束回顾画面\n"_cp936);
            // The message window goes back to the page it showed when the review opened.
            if (const auto* b = reinterpret_cast<const ACTBACKLOG*>(FindAction(ACTST_BACKLOG)))
                SetBacklogPosition(b->nNewest);
            // With a widget refresh present only the backlog action goes and the play mode stays;
            // otherwise the whole input screen ends. The page position was taken from the action
            // before either.
            if (FindAction(ACTST_WIDGETREFRESH)) {
                RedrawAllActions(1, 1, 1);
                DeleteAction(ACTST_BACKLOG);
            } else {
                EndInputScreen();
            }
            EngineUpdateInput();
            t->dwState = g_nResumeTaskState;
            return STEP_DISPATCH;
        default: return STEP_YIELD;
    }
}

// The input's cursor follows the real pointer (game pixels), when there is one.
void TakeRealCursorPosition() {
    int x = -1, y = -1;
    InputGetPointer(&x, &y);
    // Both values still at -1 mean that no pointer was found, and the last cursor position is
    // kept.
    if (x == -1 && y == -1) return;
    // Limited to the signed 16-bit range because both coordinates are packed into one message
    // parameter.
    x = std::clamp(x, -32768, 32767);
    y = std::clamp(y, -32768, 32767);
    UpdateCursorPos(static_cast<intptr_t>(MakePointParam(x, y)), 0);
}

// One state of the task; the loop in StepTask dispatches again or ends the step.
StepResult DispatchState(TASK* t) {
    const uint32_t st = t->dwState;
    switch (st) {
        case TASKST_START: return StateStart(t);
        case TASKST_CLOCK:
            ClockCheckCommandType();
            // An unchanged state means the clock found nothing to start, so the step ends;
            // dispatching again would loop without end.
            return t->dwState == TASKST_CLOCK ? STEP_YIELD : STEP_DISPATCH;
        case 2: case 3: case 4: case 5: case 6: case 7:
            return CommandInputState() ? STEP_DISPATCH : STEP_YIELD;
        case TASKST_EVENTSTART:
            TakeRealCursorPosition();
            EngineUpdateBackgroundTimeWeather();
            EngineUpdateInput();
            t->dwState = TASKST_EVENT;
            return STEP_DISPATCH;
        case TASKST_EVENT: return StateEvent(t);
        case TASKST_MSGWAIT: return StateMessageWait(t, TASKST_MSGPAGE, TASKST_EVENT);
        case TASKST_WAIT:
            // The test comes before the countdown: a count of 3 yields three times and goes on at
            // the fourth step. No key shortens this wait, unlike TASKST_KEYWAIT.
            if (t->wWaitCount == 0) {
                t->dwState = TASKST_EVENT;
                return STEP_DISPATCH;
            }
            t->wWaitCount = static_cast<uint16_t>(t->wWaitCount - 1);
            return STEP_YIELD;
        case TASKST_KEYWAIT: return StateKeyWait(t);
        case TASKST_MSGPAGE: return StateMessagePage(t, TASKST_MSGWAIT);
        case TASKST_SPLASH: {
            DeleteAllActions();
            InitActionList();
            // State 34 counts this down, so the splash lasts 325 steps unless a key ends it
            // sooner.
            if (ACTION* a = CreateAction(ACTST_FLASH)) SetActionCount(a, 325);
            for (uint32_t i = 0; i < 4; ++i) AcquireSystemPicture(GetPictureSlot(0x82000000 + i), i, 0);
            t->dwState = 34;
            return STEP_DISPATCH;
        }
        case 34:
            if (CountDownAction(ACTST_FLASH) || Decide()) {
                DeleteAction(ACTST_FLASH);
                t->dwState = TASKST_START;
            }
            return STEP_YIELD;
        case TASKST_TIMERWAIT:
            // The signed difference holds across the clock's wrap: with target 0x10 and a present
            // time of 0xFFFFFFF0 it is -32, so the wait goes on. It is right for waits of up to
            // 0x7FFFFFFF ms, the limit CmdTimerWait sets.
            if (static_cast<int32_t>(timeGetTime() - t->dwTimerTarget) >= 0) t->dwState = TASKST_EVENT;
            return STEP_YIELD;
        case TASKST_LOADWAIT: return StateLoadWait(t);
        case TASKST_TRANSITION:
            SetPlayMode(PLAYMODE_TRANSITION);
            g_bFrameCatchUp.store(0);
            t->dwState = 61;
            return STEP_DISPATCH;
        case 61:
            // No catch-up frame counts a transition down.
            g_bFrameCatchUp.store(0);
            // A missing transition action counts as run down, so the state moves on to the
            // clean-up in 62.
            if (CountDownAction(ACTST_TRANSITION)) t->dwState = 62;
            return STEP_YIELD;
        case 62:
            g_bFrameCatchUp.store(0);
            DeleteAction(ACTST_TRANSITION);
            t->dwState = TASKST_EVENT;
            return STEP_YIELD;
        case TASKST_MOVIE:
            // The movie takes one modal bracket; its end gives the task its state back.
            if (MovieTakeModalBracket()) return STEP_RETURN0;
            t->dwState = g_nResumeTaskState;
            return STEP_YIELD;
        case TASKST_GAMEOVER:
            ClearAsyncTasks();
            DebugLog(5, "%s", "\n#--- 已结束游戏。 ---\n\n"_cp936);
            // The answer is 0 outside a test play too, so the ordinary end of a game leads to the
            // exit here.
            if (!AskTestPlayRestart()) {
                AppExit(0);
                return STEP_YIELD;
            }
            DebugLog(5, "%s", "\n#--- 回到初始状态 ---\n"_cp936);
            ResetPlayData();
            // The old event's frames never resume over the new start.
            InitTasks();
            SelectMainTask();
            // The tasks have been set up anew, so t is taken again before it is written to.
            t = g_lpMainTask;
            t->dwState = TASKST_START;
            return STEP_DISPATCH;
        case TASKST_HALT: t->dwState = TASKST_HALT; return STEP_YIELD;
        default: break;
    }
    // Only these numbers are screens; a gap such as 104 reaches the log line at the end of the
    // function.
    if ((st >= 100 && st <= 103) || (st >= 110 && st <= 113) || (st >= 120 && st <= 123) ||
        (st >= 140 && st <= 143) || (st >= 160 && st <= 164) || (st >= 170 && st <= 173) ||
        (st >= 180 && st <= 184) || (st >= 190 && st <= 193) || (st >= 310 && st <= 313))
        return StateScreen(t);
    if (st >= 150 && st <= 154) return MapScreenState() ? STEP_DISPATCH : STEP_YIELD;
    if (st >= 200 && st <= 204) return StateFrameErase(t);
    if (st >= 210 && st <= 213) return StateBacklog(t);
    if (st >= 300 && st <= 305) return StateTitle(t);
    DebugLog(5, "GameMain：不正确的游戏模式 = %u\n"_cp936, st);
    // The state is left as it was, so the line is logged again at each step of the task.
    return STEP_YIELD;
}

// Steps the active task: 0 when GameMain must return 0 at once.
int StepTask() {
    TASK* t = g_lpActiveTask;
    TASK_FRAME* top = GetTopFrame(t);
    // Polled once per step, before the first state, so that the states of this step see the key.
    if (top && top->dwKind == TASKFRAME_EVENT) PollKeyTrigger();
    for (;;) {
        const StepResult r = DispatchState(t);
        if (r == STEP_RETURN0) return 0;
        if (r == STEP_YIELD) return 1;
        if (g_lpActiveTask == nullptr) {
            DebugTrace("%s", "[WARNING] g_lpActiveTask == NULL\n");
            return 1;
        }
        // A state may have set the tasks up anew, as the game over does, so the next dispatch
        // works on the task that is active now.
        t = g_lpActiveTask;
    }
}

}  // namespace

int ServePanelButtons() {
    ACTION* save = FindWidgetAction(5, 6, 0);
    if (save && reinterpret_cast<uint8_t*>(save)[WIDGET_HOVER_OFFSET] == 2) {
        // The click is taken back before the dialog opens, so it is not served a second time.
        reinterpret_cast<uint8_t*>(save)[WIDGET_HOVER_OFFSET] = 0;
        SaveGameDialog();
        return 0;
    }
    ACTION* load = FindWidgetAction(5, 7, 0);
    if (load && reinterpret_cast<uint8_t*>(load)[WIDGET_HOVER_OFFSET] == 2) {
        reinterpret_cast<uint8_t*>(load)[WIDGET_HOVER_OFFSET] = 0;
        LoadGameDialog();
        // 1 asks the caller to dispatch, so that a state brought in by the load runs at once;
        // saving changes no state and answers 0.
        return 1;
    }
    return 0;
}

int GameMainLocalRun(int (*lpfnCallback)(void*), void* lpData) {
    if (!g_Hooks.lpfnLocalRun) return 0;
    // The callback's own result is not handed on; the 1 below says that the hook was there to run
    // it.
    g_Hooks.lpfnLocalRun(lpfnCallback, lpData);
    return 1;
}

int64_t GameMainPumpMessage() { return g_Hooks.lpfnPumpMessage ? g_Hooks.lpfnPumpMessage() : 0; }

GAMEMAINHOOKS SetGameMainHooks(const GAMEMAINHOOKS& hooks) {
    // The whole set is replaced, so a temporary change is undone by installing the returned set
    // again.
    const GAMEMAINHOOKS previous = g_Hooks;
    g_Hooks = hooks;
    return previous;
}

int IsGameMainRunning() { return g_bInGameMain; }

// Returns 1 for a full frame and 0 when the program is ending, there is no main task or a state
// asked for it.
int GameMain() {
    if (g_Hooks.lpfnShowPendingError) g_Hooks.lpfnShowPendingError();
    if (g_dwAppExit.load() != 0) return 0;
    SelectMainTask();
    if (g_lpMainTask == nullptr) return 0;
    const uint32_t st = g_lpMainTask->dwState;
    if (!(st >= 200 && st <= 203) && HitTestWidgetActions(5)) EngineUpdateInput();
    g_bInGameMain = 1;
    int bResult = 1;
    // The main task goes first; SelectNextTask makes the following task active and ends the loop
    // when there is none. An exit request stops the round between two tasks.
    for (;;) {
        if (!StepTask()) {
            bResult = 0;
            break;
        }
        if (g_dwAppExit.load() != 0) break;
        if (!SelectNextTask()) break;
    }
    g_bInGameMain = 0;
    // Every way out of the loop passes here, so code between frames finds the main task active and
    // the running flag down.
    SelectMainTask();
    if (!bResult || g_dwAppExit.load() != 0) return 0;
    // Counts complete frames alone; the returns of 0 above do not reach it.
    g_dwFrameCounter += 1;
    return 1;
}

// Bit 0 runs the actions, bit 2 the sound channels and bit 1 the drawing, in that order, so 7 does
// all three and draws what the actions have just changed.
void GameIdleUpdate(uint32_t dwFlags) {
    const uint32_t dwMode = GetPlayMode();
    // Modes above PLAYMODE_INPUTSCREEN get no update, sound and drawing included.
    if (dwMode > PLAYMODE_INPUTSCREEN) return;
    const ACTION* lpTransition = nullptr;
    if (dwMode == PLAYMODE_TRANSITION || dwMode == PLAYMODE_SCENEPREP) lpTransition = GetAction(ACTST_TRANSITION);
    if (dwFlags & 1) {
        // PLAYMODE_TRANSITION matches neither branch, so the actions stand still while the
        // transition is drawn.
        if (dwMode == PLAYMODE_NORMAL || dwMode == PLAYMODE_SCENEPREP) ExecuteAllActions();
        else if (dwMode == PLAYMODE_INPUTSCREEN) ExecuteAllInputActions();
    }
    if (dwFlags & 4) SoundChannelUpdate();
    if (dwFlags & 2) {
        if (dwMode == PLAYMODE_TRANSITION || dwMode == PLAYMODE_SCENEPREP)
            DrawScreenTransition(lpTransition ? &reinterpret_cast<const ACTTRANSITION*>(lpTransition)->work : nullptr);
        else
            DrawOTagAndPresentIfChanged(g_OrderTable);
    }
}

int CallEvent(uint32_t dwEvent) {
    JumpEvent(dwEvent, -1, 0);
    // Set on the main task whichever task is active; TASKST_EVENTSTART then refreshes the input
    // and the background before the first command.
    if (g_lpMainTask) g_lpMainTask->dwState = TASKST_EVENTSTART;
    const char* lpszName = GetEvtName(dwEvent);
    DebugLog(5, " #　启动事件：%s\n"_cp936, lpszName ? lpszName : "");
    return 1;
}

int AskTestPlayRestart() {
    // Without the hook, or outside a test play, nothing is asked and nothing is touched.
    if (!g_Hooks.lpfnIsTestPlay || !g_Hooks.lpfnIsTestPlay()) return 0;
    Dxg_FlipToGDISurface(1);
    // Opens a bracket that both ways out close in reverse order: the dialog flag first, then the
    // modal state.
    BeginModalHook();
    SetInDialogHook(1);
    StopAllSoundChannels();
    DeleteAction(ACTST_CURSOR);
    const int nAnswer = MessageBoxShow("测试执行结束。要回到初始状态吗？\n"_cp936, GetProductDisplayName(), MSGBOX_YESNO);
    if (nAnswer != MSGBOX_ANSWER_YES) {
        // The bracket closes before the program ends.
        SetInDialogHook(0);
        EndModalHook();
        return 0;
    }
    DeleteAction(ACTST_CURSOR);
    SetInDialogHook(0);
    EndModalHook();
    g_bFrameCatchUp.store(0);
    return 1;
}

void SetTaskLoadWait(const TASK* lpTask, const LOADWAIT& wait) {
    const int i = TaskSlotIndex(lpTask);
    if (i < 0) return;
    // The old wait is closed before it is overwritten, so passing an empty one is the way to drop
    // it. For a task without a slot nothing is stored and the handle stays with the caller.
    if (g_LoadWaits[i].lpfnClose) g_LoadWaits[i].lpfnClose(g_LoadWaits[i].lpHandle);
    g_LoadWaits[i] = wait;
}

int HasTaskLoadWait(const TASK* lpTask) {
    const int i = TaskSlotIndex(lpTask);
    // The poll function marks a slot as taken, not the handle.
    return i >= 0 && g_LoadWaits[i].lpfnIsSignalled != nullptr;
}

void ClearTaskLoadWaits() {
    for (LOADWAIT& w : g_LoadWaits) {
        if (w.lpfnClose) w.lpfnClose(w.lpHandle);
        // Emptied after its close, so calling this twice closes nothing twice.
        w = LOADWAIT{};
    }
}

void ResetGameMainForTest() {
    g_nResumeTaskState = 0;
    g_dwFrameCounter = 0;
    g_bStartEventOnly = 0;
    g_bHidePartsA = g_bHidePartsB = g_bHidePartsC = 0;
    g_bTitleMovieFailed = 0;
    g_nFullscreenLock = 1;
    g_bInGameMain = 0;
    // Releases pending waits through their close functions. The hooks are not reset here and stay
    // installed.
    ClearTaskLoadWaits();
    ResetClockForTest();
}
