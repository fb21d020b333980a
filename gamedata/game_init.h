// Game preparation and release: everything that lives as long as the loaded game file (the seed,
// the window title, the clock, the per-file tables, the event lists, the defaults of the play
// record), and the affection rules that follow the calendar.
#pragma once

#include <cstdint>

#include "foundation/buffer.h"
#include "gamedata/records.h"

// The header of the game-file image handed over by the shell; NULL after ReleaseGame(1).
extern const uint8_t* g_lpGameFileHeader;
extern const SYSSETTING* g_lpSysSetting;
// 102 pointer slots (nothing reads them: the clock walks the character list).
extern VBUFFER g_SortedCharacters;

// 1, or 0 when a table could not be made (reported already); what was made is released again.
int GameInitial();
// With bFreeAll 0 the play stops (actions, tasks, sound); with 1 every table is freed as well.
void ReleaseGame(int bFreeAll);
// The box and the exit request of a table allocation that failed ("malloc error!").
void ReportTableAllocFailure();

void BuildEventGroupParents();
// Rebuilds the parent table and the six event lists; returns 1.
int BuildEventLists();
// The lists' entries with the inherited owner and priority kept beside them.
uint32_t GetEventListCount(uint32_t dwList);
EVTSCHDL* GetEventListItem(uint32_t dwList, uint32_t dwIndex);
int32_t GetEventListOwner(uint32_t dwList, uint32_t dwIndex);
uint32_t GetEventListPriority(uint32_t dwList, uint32_t dwIndex);
void FreeEventLists();

// Affection: both contact dates become the date (with the contact change when flag bit 0 is set).
void SetCharacterContact(uint32_t dwCharacter, uint32_t dwDate);
// The periodic change of every whole period since parameter 37, which then holds the last step.
void UpdateCharacterPeriodic(uint32_t dwCharacter, uint32_t dwDate);
void UpdateAllCharactersPeriodic(uint32_t dwDate);
