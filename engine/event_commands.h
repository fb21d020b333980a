// The dispatch table of the event commands: for each code its handler and whether the handler steps
// the task itself (otherwise the interpreter steps past the command before calling it).
#pragma once

#include <cstdint>

using EVENTCOMMANDPROC = int (*)(const uint8_t* lpCommand);

struct EVENTCOMMANDROW {
    uint16_t wCode;
    uint8_t bStepsItself;
    EVENTCOMMANDPROC lpfnHandler;
};

// The row of a plain command code; NULL when the code has none.
const EVENTCOMMANDROW* FindEventCommandRow(uint16_t wCode);

// Handlers built here.
int LabelCommand(const uint8_t* lpCommand);
int CommentCommand(const uint8_t* lpCommand);
int RunParallelCommand(const uint8_t* lpCommand);
int StopParallelCommand(const uint8_t* lpCommand);

// The handlers of commands whose work is not built yet: each steps the task over the command,
// logs one warning line naming it and returns EVRET_NEXT.
int ShowMessage(const uint8_t* lpCommand);
int CmdWait(const uint8_t* lpCommand);
int CmdAdvanceTime(const uint8_t* lpCommand);
int CmdChrState(const uint8_t* lpCommand);
int CmdGameControl(const uint8_t* lpCommand);
int CmdChrAppearCheck(const uint8_t* lpCommand);
int CmdRegisterAppointment(const uint8_t* lpCommand);
int CmdExecuteAppointment(const uint8_t* lpCommand);
int CmdExecutePhone(const uint8_t* lpCommand);
int CmdChangeWeather(const uint8_t* lpCommand);
int CmdRegisterCloseup(const uint8_t* lpCommand);
int CmdStaffCredits(const uint8_t* lpCommand);
int CmdInputNumber(const uint8_t* lpCommand);
int CmdInputString(const uint8_t* lpCommand);
int CmdCalendarScreen(const uint8_t* lpCommand);
int CmdCallCharacterScreen(const uint8_t* lpCommand);
int CmdCallMapScreen(const uint8_t* lpCommand);
int CmdInputPlayerInfo(const uint8_t* lpCommand);
int CmdShowProfile(const uint8_t* lpCommand);
int CmdRunCommandSchedule(const uint8_t* lpCommand);
int CmdChangeCursor(const uint8_t* lpCommand);
int CmdChangeSystemSound(const uint8_t* lpCommand);
int CmdToggleFrames(const uint8_t* lpCommand);
int CmdScreenEffect(const uint8_t* lpCommand);
int CmdScreenTransition(const uint8_t* lpCommand);
int CmdPrepareSceneChange(const uint8_t* lpCommand);
int CmdExecuteSceneChange(const uint8_t* lpCommand);
int CmdChangeViewArea(const uint8_t* lpCommand);
int CmdChangeFacePicture(const uint8_t* lpCommand);
int ShowChr(const uint8_t* lpCommand, int bMove);
int ShowText(const uint8_t* lpCommand, int bMove);
int ShowPicture(const uint8_t* lpCommand, int bMove);
int EraseChrs(const uint8_t* lpCommand);
int EraseTexts(const uint8_t* lpCommand);
int ErasePictures(const uint8_t* lpCommand);
int CmdChangeBackground(const uint8_t* lpCommand);
int CmdScrollBackground(const uint8_t* lpCommand);
int CmdSoundOrder(const uint8_t* lpCommand);
int CmdStopSound(const uint8_t* lpCommand);
int CmdPlayMovie(const uint8_t* lpCommand);
int CmdResetTimer(const uint8_t* lpCommand);
int CmdTimerWait(const uint8_t* lpCommand);
int CmdPreloadPicture(const uint8_t* lpCommand);
int CmdUnloadPicture(const uint8_t* lpCommand);
int CmdPreloadSound(const uint8_t* lpCommand);
int CmdUnloadSound(const uint8_t* lpCommand);
