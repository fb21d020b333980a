/*
 * Turns an event command code into the function that runs it. A lookup walks one constant table
 * and hands back a row, from which the caller learns the handler and whether that handler moves
 * the task past the command itself. Show and move commands share a worker and differ in one
 * argument. The label, comment and parallel-event handlers are here too; their rows hold 0, so the
 * task already stands on the next command when they run.
 */
#include "engine/event_commands.h"

#include "engine/interpreter.h"
#include "engine/param_commands.h"
#include "engine/task.h"
#include "engine/task_stream.h"
#include "gamedata/evcmd.h"

namespace {

// These wrappers fix the worker's second argument, 0 to show and 1 to move, so that both forms fit
// the one-argument handler type of the table.
int ShowChrCommand(const uint8_t* c) { return ShowChr(c, 0); }
int MoveChrCommand(const uint8_t* c) { return ShowChr(c, 1); }
int ShowTextCommand(const uint8_t* c) { return ShowText(c, 0); }
int MoveTextCommand(const uint8_t* c) { return ShowText(c, 1); }
int ShowPictureCommand(const uint8_t* c) { return ShowPicture(c, 0); }
int MovePictureCommand(const uint8_t* c) { return ShowPicture(c, 1); }

// The middle column must agree with the handler: with 0 the handler must not step the task, with 1
// it has to, or a command would be skipped or met again. Where two codes share a handler, the
// command bytes are what it has to tell them apart.
constexpr EVENTCOMMANDROW kRows[] = {
    {EVCMD_EVENT_END, 1, EventEndCommand},
    {EVCMD_SHOW_MESSAGE, 0, ShowMessage},
    {EVCMD_WAIT, 0, CmdWait},
    {EVCMD_ADVANCE_TIME, 0, CmdAdvanceTime},
    {EVCMD_EVENT_JUMP, 1, EventJumpCommand},
    {EVCMD_LABEL, 0, LabelCommand},
    {EVCMD_COMMENT, 0, CommentCommand},
    {EVCMD_SWITCH_PARAM, 0, CmdSwitchParam},
    {EVCMD_NUMBER_PARAM, 0, CmdNumberParam},
    {EVCMD_STRING_PARAM, 0, CmdStringParam},
    {EVCMD_DATE_PARAM, 0, CmdDateParam},
    {EVCMD_TIME_PARAM, 0, CmdTimeParam},
    {EVCMD_COUNTER_PARAM, 0, CmdCounterParam},
    {EVCMD_MEMO_PARAM, 0, CmdMemoParam},
    {EVCMD_CHR_STATE, 0, CmdChrState},
    {EVCMD_GAME_CONTROL, 0, CmdGameControl},
    {EVCMD_CHR_APPEAR_CHECK, 0, CmdChrAppearCheck},
    {EVCMD_REGISTER_APPOINTMENT, 0, CmdRegisterAppointment},
    {EVCMD_EXECUTE_APPOINTMENT, 0, CmdExecuteAppointment},
    {EVCMD_EXECUTE_PHONE, 0, CmdExecutePhone},
    {EVCMD_CHANGE_WEATHER, 0, CmdChangeWeather},
    {EVCMD_REGISTER_CLOSEUP, 1, CmdRegisterCloseup},
    {EVCMD_STAFF_CREDITS, 0, CmdStaffCredits},
    {EVCMD_INPUT_NUMBER, 0, CmdInputNumber},
    {EVCMD_INPUT_STRING, 0, CmdInputString},
    {EVCMD_CALENDAR_SCREEN, 0, CmdCalendarScreen},
    {EVCMD_CHR_SCREEN, 0, CmdCallCharacterScreen},
    {EVCMD_MAP_SCREEN, 0, CmdCallMapScreen},
    {EVCMD_INPUT_PLAYER_INFO, 0, CmdInputPlayerInfo},
    {EVCMD_SHOW_PROFILE, 0, CmdShowProfile},
    {EVCMD_RUN_COMMAND_SCHEDULE, 0, CmdRunCommandSchedule},
    {EVCMD_CHANGE_CURSOR, 0, CmdChangeCursor},
    {EVCMD_CHANGE_SYSTEM_SOUND, 0, CmdChangeSystemSound},
    {EVCMD_TOGGLE_FRAMES, 0, CmdToggleFrames},
    {EVCMD_SCREEN_EFFECT, 0, CmdScreenEffect},
    {EVCMD_SCREEN_TRANSITION, 0, CmdScreenTransition},
    {EVCMD_PREPARE_SCENE_CHANGE, 0, CmdPrepareSceneChange},
    {EVCMD_EXECUTE_SCENE_CHANGE, 0, CmdExecuteSceneChange},
    {EVCMD_CHANGE_VIEW_AREA, 0, CmdChangeViewArea},
    {EVCMD_CHANGE_FACE_PICTURE, 0, CmdChangeFacePicture},
    {EVCMD_SHOW_CHR, 1, ShowChrCommand},
    {EVCMD_MOVE_CHR, 1, MoveChrCommand},
    {EVCMD_SHOW_TEXT, 1, ShowTextCommand},
    {EVCMD_MOVE_TEXT, 1, MoveTextCommand},
    {EVCMD_SHOW_PICTURE, 1, ShowPictureCommand},
    {EVCMD_MOVE_PICTURE, 1, MovePictureCommand},
    {EVCMD_ERASE_CHR, 0, EraseChrs},
    {EVCMD_ERASE_TEXT, 0, EraseTexts},
    {EVCMD_ERASE_PICTURE, 0, ErasePictures},
    {EVCMD_CHANGE_BACKGROUND, 0, CmdChangeBackground},
    {EVCMD_CHANGE_BACKGROUND_EX, 0, CmdChangeBackground},
    {EVCMD_SCROLL_BACKGROUND, 0, CmdScrollBackground},
    {EVCMD_CHANGE_BGM, 0, CmdSoundOrder},
    {EVCMD_PLAY_SOUND, 0, CmdSoundOrder},
    {EVCMD_STOP_SOUND, 0, CmdStopSound},
    {EVCMD_PLAY_MOVIE, 0, CmdPlayMovie},
    {EVCMD_RUN_PARALLEL, 0, RunParallelCommand},
    {EVCMD_STOP_PARALLEL, 0, StopParallelCommand},
    {EVCMD_RESET_TIMER, 0, CmdResetTimer},
    {EVCMD_TIMER_WAIT, 1, CmdTimerWait},
    {EVCMD_PRELOAD_PICTURE, 0, CmdPreloadPicture},
    {EVCMD_UNLOAD_PICTURE, 0, CmdUnloadPicture},
    {EVCMD_PRELOAD_SOUND, 0, CmdPreloadSound},
    {EVCMD_UNLOAD_SOUND, 0, CmdUnloadSound},
    {EVCMD_KEY_TRIGGER, 0, KeyTriggerCommand},
};

}  // namespace

// The first matching row wins, so a second row for the same code would not be reached. The pointer
// is into static storage and needs no release.
const EVENTCOMMANDROW* FindEventCommandRow(uint16_t wCode) {
    for (const EVENTCOMMANDROW& row : kRows)
        if (row.wCode == wCode) return &row;
    return nullptr;
}

int LabelCommand(const uint8_t*) { return EVRET_NEXT; }
int CommentCommand(const uint8_t*) { return EVRET_NEXT; }

// The event number is at byte 4 and the slot at byte 8, the reverse of the order in which they are
// passed on.
int RunParallelCommand(const uint8_t* lpCommand) {
    // Restarting the active task's own slot goes on with the new event.
    StartAsyncEvent(LoadI32(lpCommand + 8), LoadU32(lpCommand + 4));
    return EVRET_NEXT;
}

int StopParallelCommand(const uint8_t* lpCommand) {
    const int32_t nSlot = LoadI32(lpCommand + 4);
    // Worked out before the slot is cleared, while the active task's index still describes the
    // task that ran this command. The test against 0 keeps a negative slot number from counting as
    // the task's own.
    const bool bOwn = nSlot >= 0 && nSlot == GetActiveTaskIndex();
    ClearAsyncTask(nSlot);
    // A parallel event that stops itself ends its step, as at its end.
    return bOwn ? EVRET_YIELD : EVRET_NEXT;
}
