// Widgets, message pages and backlog, cursor overrides, system pictures, text entry and the
// loader thread, reached through stand-ins until they are built (see foundation/standins.h).
#pragma once

#include <cstdint>

int HitTestWidgetActions(uint16_t wGroup);
void RedrawAllActions(int a, int b, int c);
// The profile screen drawn once into system surface 2 (the capture variant); draws nothing yet.
void RenderProfileSnapshot();
// A map spot's name and number; without a spot record "＜月历＞" for -2 and "未设定" otherwise.
char* FormatSpotName(int32_t nSpot, char* lpBuffer, uint32_t dwSize);
void ClearCursorOverride();
void SetCursorOverride(int nCursor);
// Character views, reached by the loader.
struct PICTURE_SLOT;
void ReleaseChrViewPictures(uint32_t dwView);
void BuildChrViewPictures(PICTURE_SLOT* lpFirst, uint32_t dwView, uint32_t dwFlags);
void ResetAllChrViews();
void ResetChrView(uint32_t dwView);
// The colours applied to the icon sheets of the message text.
// The text-skip switch (F3).
extern int g_bTextSkip;
// Per-file tables of the game preparation.
int CreatePictureUseFlags();
void FreePictureUseFlags();
// Map spot names: an empty text until they are built.
const char* GetSpotName(int32_t nNumber);

// Characters and views: a character with a record has a status and every view is valid, with no
// picture.
struct CHR_STATUS;
struct CHRVIEW_STATUS;
struct PICTURE_SLOT;
PICTURE_SLOT* AcquireChrViewPicture(uint32_t dwView, uint32_t dwFlags, uint32_t dwRow, uint32_t dwColumn);
