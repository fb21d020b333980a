// Message layout: pages of runs, the message buffers (backlog, current page, text slots), the icon
// sheets, and the layout of a message or a text-slot text into pages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/dib.h"
#include "foundation/buffer.h"

// A laid-out page: this header, then its runs. Stored in save files as it stands.
struct MSGPAGE {
    uint32_t dwSize;         // 44 + 164 x run count
    int16_t nPenX, nPenY;    // where the next text would continue (relative to the window)
    uint16_t wLineHeight;    // pixel size of the page's font
    uint16_t wSheetBits;     // bit s: a symbol of font size code s occurs
    uint32_t dwRunCount;
    uint32_t dwShownRuns;    // runs completely revealed
    int32_t bContinue;       // not 0: the next message continues on this page
    uint32_t dwFace;         // 1 when a face action existed at layout time, else 0
    int32_t nComposition;    // screen composition whose colours colour the icon sheets
    uint32_t dwIconPicture;  // picture handle of the icons and the wait cursor, -1 none
    int16_t nLeft, nTop, nRight, nBottom;  // where the page was last drawn
};
static_assert(sizeof(MSGPAGE) == 44);
static_assert(offsetof(MSGPAGE, nPenX) == 4 && offsetof(MSGPAGE, nPenY) == 6 && offsetof(MSGPAGE, wLineHeight) == 8 &&
              offsetof(MSGPAGE, wSheetBits) == 10 && offsetof(MSGPAGE, dwRunCount) == 12 &&
              offsetof(MSGPAGE, dwShownRuns) == 16 && offsetof(MSGPAGE, bContinue) == 20 &&
              offsetof(MSGPAGE, dwFace) == 24 && offsetof(MSGPAGE, nComposition) == 28 &&
              offsetof(MSGPAGE, dwIconPicture) == 32 && offsetof(MSGPAGE, nLeft) == 36 &&
              offsetof(MSGPAGE, nTop) == 38 && offsetof(MSGPAGE, nRight) == 40 && offsetof(MSGPAGE, nBottom) == 42);

inline constexpr uint32_t MSGRUN_TEXT = 128;

// One run: a piece of text in one style, or one special item (MSGKIND_* of the markup).
struct MSGRUN {
    uint16_t wType;
    uint16_t wStyle;        // style index (the symbol's row in the icon sheet)
    int16_t nX, nY;         // relative to the window
    uint16_t wFont;         // font size code
    uint16_t wPixelSize;
    uint8_t byFrames;       // typewriter delay; for a wait the wait's frames
    uint8_t byCountdown;    // frames left until the next character
    uint8_t byTextRed, byTextGreen, byTextBlue;
    uint8_t byOutlineRed, byOutlineGreen, byOutlineBlue;
    uint16_t wCodeX;        // icon cell x, symbol number or sound number
    uint16_t wCodeY;        // icon cell y
    uint32_t dwCharacters;  // characters to reveal
    uint32_t dwShown;       // characters revealed
    uint32_t dwDrawn;       // set once the run has been drawn
    char szText[MSGRUN_TEXT];
};
static_assert(sizeof(MSGRUN) == 164);
static_assert(offsetof(MSGRUN, wStyle) == 2 && offsetof(MSGRUN, nX) == 4 && offsetof(MSGRUN, nY) == 6 &&
              offsetof(MSGRUN, wFont) == 8 && offsetof(MSGRUN, wPixelSize) == 10 && offsetof(MSGRUN, byFrames) == 12 &&
              offsetof(MSGRUN, byCountdown) == 13 && offsetof(MSGRUN, byTextRed) == 14 &&
              offsetof(MSGRUN, byOutlineBlue) == 19 && offsetof(MSGRUN, wCodeX) == 20 && offsetof(MSGRUN, wCodeY) == 22 &&
              offsetof(MSGRUN, dwCharacters) == 24 && offsetof(MSGRUN, dwShown) == 28 && offsetof(MSGRUN, dwDrawn) == 32 &&
              offsetof(MSGRUN, szText) == 36);

inline MSGRUN* PageRuns(MSGPAGE* p) { return reinterpret_cast<MSGRUN*>(p + 1); }
inline const MSGRUN* PageRuns(const MSGPAGE* p) { return reinterpret_cast<const MSGRUN*>(p + 1); }
inline constexpr uint64_t PageSizeFor(uint64_t runs) { return sizeof(MSGPAGE) + sizeof(MSGRUN) * runs; }

// A window rectangle.
struct MSGRECT {
    int16_t nLeft, nTop, nRight, nBottom;
};

inline constexpr uint32_t MSG_TEXTSLOTS = 30;
inline constexpr uint32_t MSG_ICONSHEETS = 7;
inline constexpr uint32_t MSG_PAGE_BYTES = 695404;       // a page of 4240 runs
inline constexpr uint32_t MSG_BACKLOG_RESERVE = 5563232;  // 8 such pages
inline constexpr uint32_t MSG_LINE_BYTES = 32768;        // the line work buffer

extern VBUFFER g_BacklogPos;  // one i32: the backlog page the message window shows
extern VBUFFER g_Backlog;     // pages back to back, oldest first; dwCount pages
extern VBUFFER g_CurMsgPage;  // the page being laid out
extern VBUFFER g_TextSlotPages[MSG_TEXTSLOTS];
extern CDIB g_IconSheets[MSG_ICONSHEETS];

// Runs a page of the buffer may hold: 4240, 176 or 44.
uint32_t PageCapacity(const VBUFFER* lpBuffer);

// The backlog position (0 while the buffer does not exist) and its setter.
int32_t GetBacklogPosition();
void SetBacklogPosition(int32_t nPosition);

int InitMessageBuffers();
void FreeMessageBuffers();
void ClearMessageBuffers();
int LoadBinaryBitmap(uint32_t dwResource, CDIB* lpDib);

// Checks message buffers brought back by a save file (the position, the backlog and text slots
// 0-9): 0 when any is damaged. Nothing is read past a buffer's used bytes.
int CheckMessageBlocks(const VBUFFER* lpPosition, const VBUFFER* lpBacklog, const VBUFFER* lpSlots);
// The same over the live buffers; an empty slot then gets an empty page header.
int CheckLoadedMessageBuffers();

void LayoutMessage(const char* lpText, const MSGRECT* lpRect, uint32_t dwStyle, uint32_t dwFont, uint32_t dwAlign,
                   uint32_t dwSpeed, int32_t nComposition, uint32_t dwIconPicture, const uint8_t* lpColours,
                   int32_t bContinue);
void LayoutTextSlot(const char* lpText, const MSGRECT* lpRect, uint32_t dwStyle, uint32_t dwFont, uint32_t dwAlign,
                    uint32_t dwSpeed, int32_t nComposition, uint32_t dwIconPicture, const uint8_t* lpColours,
                    uint32_t dwSlot);
// Lays one line out into the page (at most its capacity of runs); where the pen stands afterwards.
int32_t LayoutLine(MSGPAGE* lpPage, uint32_t dwCapacity, const char* lpLine, int32_t x, int32_t y,
                   uint32_t dwLineHeight, uint32_t dwStyle, uint32_t dwFont, uint32_t dwAlign, uint32_t dwSpeed,
                   const uint8_t* lpColours, int32_t nWindowWidth);
uint32_t MeasureMessageText(const char* lpText);
uint32_t CountVisibleChars(const char* lpText);
uint32_t FontPixelSize(uint32_t dwFont);
void ResumeLastPage(int bFace);
void PushBacklogPage(const MSGPAGE* lpPage);
