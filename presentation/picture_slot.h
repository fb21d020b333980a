// Picture slots: one per picture a handle can name, holding the picture's surfaces once loaded.
// The pools and the acquire and release calls that the displays use.
#pragma once

#include <cstdint>

#include "display/dxg.h"

struct TILENODE;

// PICTURE_HANDLE: bits 24-31 the pool, bits 0-23 the index in the pool.
using PICTURE_HANDLE = uint32_t;
enum : uint32_t {
    PICPOOL_FILE = 0x00,
    PICPOOL_PATH = 0x01,
    PICPOOL_MAP = 0x80,
    PICPOOL_CHRVIEW = 0x81,
    PICPOOL_SYSTEM = 0x82,
};
inline constexpr uint32_t SYSTEM_PICTURE_COUNT = 14;

enum : uint32_t {
    PICFLAG_BASE = 0x08000000,
    PICFLAG_GREY = 0x10000000,
    PICFLAG_SEPIA = 0x20000000,
    PICFLAG_DARK = 0x40000000,
    PICFLAG_WHITE = 0x80000000,
};

struct PICTURE_SLOT {
    uint32_t dwFlags;
    DisplaySurface* lpBase;
    DisplaySurface* lpGrey;
    DisplaySurface* lpSepia;
    DisplaySurface* lpWhite;
    DisplaySurface* lpDark;
    DisplaySurface* lpVram;
    DisplaySurface* lpSecond;
    TILENODE* lpTiles;
    uint16_t wWidth, wHeight;
    int16_t nUses;
    uint32_t dwLastUse;
    uint32_t dwHandle;
    int16_t nFrameLeft, nFrameTop, nFrameRight, nFrameBottom;
    uint32_t dwFrameColour;
    uint8_t* lpRegion;
};

// The slot arrays of the file and system pools (NULL until a game made them).
extern PICTURE_SLOT* g_lpFilePictureSlots;
extern uint32_t g_dwFilePictureSlotCount;
extern PICTURE_SLOT* g_lpSystemPictureSlots;

// The slot a handle names; NULL for an invalid handle or an index outside its pool.
PICTURE_SLOT* GetPictureSlot(PICTURE_HANDLE hPicture);
// Makes a file picture ready with the surfaces the flags ask for and adds uses.
void AcquirePicture(PICTURE_SLOT* lpSlot, PICTURE_HANDLE hPicture, uint32_t dwFlags, int nUses);
// Makes built-in picture n ready and adds uses.
void AcquireSystemPicture(PICTURE_SLOT* lpSlot, uint32_t dwNumber, int nUses);
int AddPictureRef(PICTURE_SLOT* lpSlot);
// One use fewer (never below 0).
int ReleasePictureRef(PICTURE_SLOT* lpSlot);
