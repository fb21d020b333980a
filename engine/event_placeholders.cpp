// Handlers of commands whose work is not built yet. Each steps the task over its command (the
// interpreter has already done so for the handlers that do not step themselves), logs one warning
// line and lets the event go on in the same frame.
#include "engine/event_commands.h"
#include "engine/interpreter.h"
#include "engine/task.h"
#include "engine/task_stream.h"
#include "foundation/debug_log.h"
#include "gamedata/evcmd.h"

namespace {

// bStep has to equal the bStepsItself value of the command's row: 1 where the interpreter leaves
// the step to the handler, otherwise 0.
int NotBuiltYet(const uint8_t* lpCommand, int bStep) {
    // The code is taken before the step, so that the warning names this command whatever the step
    // does to the task's position.
    const uint16_t wCode = CommandCode(lpCommand);
    if (bStep) NextTaskCommand();
    // Both a code without an entry and an entry without a name are allowed for; the warning then
    // shows the number with an empty name.
    const CMDINFO* info = GetCommandInfo(wCode);
    DebugLog(5, "[WARNING] event command 0x%04X (%s) not built yet, stepped over\n", wCode,
             info && info->lpszName ? info->lpszName : "");
    // StateEvent answers this value by keeping the task in TASKST_EVENT and dispatching again,
    // which is how the following command runs in the same step.
    return EVRET_NEXT;
}

}  // namespace

// The handlers from here to CmdUnloadPicture pass 0 because their rows hold 0. Passing 1 would
// step a second time and swallow the command that follows.
int CmdWait(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 0); }
int CmdAdvanceTime(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 0); }
int CmdChrState(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 0); }
int CmdGameControl(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 0); }
int CmdInputNumber(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 0); }
int CmdInputString(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 0); }
int CmdCalendarScreen(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 0); }
int CmdCallCharacterScreen(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 0); }
int CmdCallMapScreen(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 0); }
int CmdInputPlayerInfo(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 0); }
int CmdShowProfile(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 0); }
int CmdRunCommandSchedule(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 0); }
int CmdChangeCursor(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 0); }
int CmdToggleFrames(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 0); }
int CmdScreenEffect(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 0); }
int CmdScreenTransition(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 0); }
int CmdPrepareSceneChange(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 0); }
int CmdExecuteSceneChange(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 0); }
int CmdChangeViewArea(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 0); }
int CmdChangeFacePicture(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 0); }
int CmdChangeBackground(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 0); }
int CmdScrollBackground(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 0); }
int CmdPlayMovie(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 0); }
int CmdResetTimer(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 0); }
int CmdPreloadPicture(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 0); }
int CmdUnloadPicture(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 0); }
// This handler and the next have 1 in their rows, so the step is theirs to make; without it the
// event would stay on the same command.
int CmdRegisterCloseup(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 1); }
int CmdTimerWait(const uint8_t* lpCommand) { return NotBuiltYet(lpCommand, 1); }
