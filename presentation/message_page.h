// Message pages on screen: drawing a page's revealed runs, the typewriter, the backlog position and
// the icon sheets recoloured per screen composition.
#pragma once

#include <cstdint>

#include "presentation/message_layout.h"

// The ordering-table slot of message text.
inline constexpr uint32_t OT_SLOT_MESSAGE = 125;

// The n-th backlog page (n compared as unsigned: -1 and the count are no page).
MSGPAGE* GetBacklogPage(int32_t n);
MSGPAGE* GetTextSlotPage(uint32_t dwSlot);

// Puts the page's revealed runs into the ordering table; shown runs - run count.
int32_t DrawMessagePage(MSGPAGE* lpPage, const MSGRECT* lpRect, int bWaitCursor, const uint8_t* lpOverride,
                        int32_t nRow);
// One typewriter step; the shown runs afterwards.
int32_t AdvanceMessagePage(MSGPAGE* lpPage);
// Reveals everything; the run count.
int32_t FinishMessagePage(MSGPAGE* lpPage);
int IsMessagePageDone(const MSGPAGE* lpPage);

int AdvanceBacklogPosition();
void ResetBacklogPosition();
int IsBacklogPageContinued();

void SetMessageDrawEnable(int bOn);
int GetMessageDrawEnable();
void InvalidateIconSheetColours();
void PrepareIconSheets(int32_t nComposition, uint32_t dwSheetBits);
struct PICTURE_SLOT;
void RecolourIconSheet(CDIB* lpSheet, PICTURE_SLOT* lpSlot, const uint8_t* lpScrnRecord);
// Copies the text through its n-th visible character (spaces are copied, not counted).
void CopyVisiblePrefix(char* lpDest, const char* lpText, uint32_t n);

// The sound of a sound-effect run (the system sound); tests replace it.
extern void (*g_lpfnMessageSound)(int nNumber);
