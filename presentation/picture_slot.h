// Picture slots: the cache entries that hold a picture's surfaces, in five pools addressed by the
// high byte of a picture handle, and the acquisition of pictures by the display objects.
#pragma once

#include <cstdint>

#include "display/dxg.h"
#include "display/tile_pool.h"

using PICTURE_HANDLE = uint32_t;

inline constexpr uint32_t PICFLAG_BASE = 0x08000000;
inline constexpr uint32_t PICFLAG_GREY = 0x10000000;
inline constexpr uint32_t PICFLAG_SEPIA = 0x20000000;
inline constexpr uint32_t PICFLAG_DARK = 0x40000000;
inline constexpr uint32_t PICFLAG_WHITE = 0x80000000;
// The flag of picture variant v (0 base, 1 grey, 2 sepia, 3 dark, 4 white).
inline constexpr uint32_t PictureVariantFlag(uint32_t v) { return 1u << (v + 27); }

inline constexpr uint32_t PICPOOL_FILE = 0x00;
inline constexpr uint32_t PICPOOL_PATH = 0x01;
inline constexpr uint32_t PICPOOL_MAP = 0x80;
inline constexpr uint32_t PICPOOL_CHRVIEW = 0x81;
inline constexpr uint32_t PICPOOL_SYSTEM = 0x82;

inline constexpr uint32_t PICSLOT_PATH_COUNT = 4;
inline constexpr uint32_t PICSLOT_MAP_COUNT = 32;
inline constexpr uint32_t PICSLOT_PER_VIEW = 64;
inline constexpr uint32_t PICSLOT_SYSTEM_COUNT = 14;
// Handles carry a 24-bit index: larger pools could not be addressed (and view frames would wrap).
inline constexpr uint32_t PICSLOT_FILE_MAX = 1u << 24;
inline constexpr uint32_t PICSLOT_VIEW_MAX = (1u << 24) / PICSLOT_PER_VIEW;


// Never stored in a file.
struct PICTURE_SLOT {
    uint32_t flags;
    DisplaySurface* base;
    DisplaySurface* grey;
    DisplaySurface* sepia;
    DisplaySurface* white;
    DisplaySurface* dark;
    DisplaySurface* vram;
    DisplaySurface* second;
    TILENODE tiles;  // head of the chain of texture tiles (a system graphic on the textured path)
    uint16_t width, height;
    int16_t uses;
    uint32_t lastUse;
    uint32_t handle;
    int16_t frameLeft, frameTop, frameRight, frameBottom;
    uint32_t frameColour;
    uint8_t* region;
};

// The five pools and their sizes.
extern PICTURE_SLOT* g_lpFilePictureSlots;
extern PICTURE_SLOT* g_lpPathPictureSlots;
extern PICTURE_SLOT* g_lpMapPictureSlots;
extern PICTURE_SLOT* g_lpChrViewPictureSlots;
extern PICTURE_SLOT* g_lpSystemPictureSlots;
extern uint32_t g_dwFilePictureSlots;   // the name count, capped
extern uint32_t g_dwChrViewCount;       // the view count, capped

// Allocates the five arrays zeroed, sized from the game data's name and view blocks. A failure is
// the fatal "malloc error!" and an exit request; answers 0 then.
int CreatePictureSlots();
// Frees every slot (FreePictureSlot) and then the arrays.
void FreePictureSlots();
// One byte per file-name picture and per character view, zeroed; made after the slot arrays. 0 when
// it cannot be allocated.
extern uint8_t* g_PictureUseFlags;
int CreatePictureUseFlags();
void FreePictureUseFlags();

// The slot of a handle, NULL for an unknown pool or an index outside its pool.
PICTURE_SLOT* GetPictureSlot(PICTURE_HANDLE hPicture);
// The checks a restored handle of pools 0x00/0x01 must pass: a slot and a file name.
int IsRestorablePictureHandle(PICTURE_HANDLE hPicture);

void AcquirePicture(PICTURE_SLOT* lpSlot, PICTURE_HANDLE hPicture, uint32_t dwFlags, int nUses);
void AcquireSystemPicture(PICTURE_SLOT* lpSlot, uint32_t dwNumber, int nUses);
void LoadSystemPicture(PICTURE_SLOT* lpSlot, uint32_t dwNumber);
int AddPictureRef(PICTURE_SLOT* lpSlot);
int ReleasePictureRef(PICTURE_SLOT* lpSlot);
int TouchPictureSlot(PICTURE_SLOT* lpSlot);
DisplaySurface* CheckVram(PICTURE_SLOT* lpSlot);
uint32_t GetSurfaceCaps(uint32_t dwKind);
uint32_t GetSurfaceCapsForSize(uint32_t dwWidth, uint32_t dwHeight);

// The renderer's view of a slot (installed as its slot hook).
struct SLOTSURFACES;
int GetSlotSurfaces(const PICTURE_SLOT* lpSlot, SLOTSURFACES* lpOut);
