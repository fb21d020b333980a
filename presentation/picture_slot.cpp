/*
 * Owns five zeroed arrays of picture slots and turns a handle into a slot through its high byte
 * (pool) and low 24 bits (index). Acquiring a picture loads what its flags lack, adds the uses and
 * stamps the frame of last use; adding or dropping a use ends in CheckVram, which answers the
 * surface to draw from, a video copy or the base itself. The two capped counts are shared state:
 * CreatePictureSlots sets them, the lookups test against them and CreatePictureUseFlags sizes its
 * bytes from them, so the slots must be created first.
 */
#include "presentation/picture_slot.h"

#include <cstdlib>
#include <cstring>

#include "display/pixel_format.h"
#include "display/render_hooks.h"
#include "engine/buffered_data.h"
#include "foundation/app_exit.h"
#include "foundation/error_report.h"
#include "foundation/cp936.h"
#include "gamedata/gamefile.h"
#include "engine/game_main.h"
#include "presentation/async_load.h"
#include "presentation/picture_file.h"
#include "resources/program_resources.h"

PICTURE_SLOT* g_lpFilePictureSlots = nullptr;
PICTURE_SLOT* g_lpPathPictureSlots = nullptr;
PICTURE_SLOT* g_lpMapPictureSlots = nullptr;
PICTURE_SLOT* g_lpChrViewPictureSlots = nullptr;
PICTURE_SLOT* g_lpSystemPictureSlots = nullptr;
uint32_t g_dwFilePictureSlots = 0;
uint32_t g_dwChrViewCount = 0;

namespace {

uint32_t BlockCount(uint32_t dwBlock) {
    const VBUFFER* lp = GetGameBlock(dwBlock);
    return lp ? lp->dwCount : 0;
}

// A count of 0 gives null without setting bFailed, so an empty block is no error. Once bFailed is
// set, later calls allocate nothing, which lets the caller test it once after all five.
PICTURE_SLOT* NewPool(uint32_t dwCount, bool& bFailed) {
    if (dwCount == 0 || bFailed) return nullptr;
    auto* lp = static_cast<PICTURE_SLOT*>(std::calloc(dwCount, sizeof(PICTURE_SLOT)));
    if (!lp) bFailed = true;
    return lp;
}

// The built-in picture number's resource.
uint32_t SystemPictureResource(uint32_t dwNumber) {
    static const uint32_t kResource[7] = {128, 134, 112, 114, 129, 135, 136};
    // Number 4 gives 129; 7 and above give 128, the same as number 0, so the table is not read
    // past its end.
    return dwNumber < 7 ? kResource[dwNumber] : 128;
}

}  // namespace

uint8_t* g_PictureUseFlags = nullptr;

int CreatePictureUseFlags() {
    FreePictureUseFlags();
    // The extra byte keeps the request above zero, since calloc of zero bytes may answer null and
    // would then read as a failure.
    g_PictureUseFlags = static_cast<uint8_t*>(std::calloc(g_dwFilePictureSlots + g_dwChrViewCount + 1, 1));
    return g_PictureUseFlags != nullptr;
}

void FreePictureUseFlags() {
    std::free(g_PictureUseFlags);
    g_PictureUseFlags = nullptr;
}

int CreatePictureSlots() {
    FreePictureSlots();
    uint32_t dwNames = BlockCount(GF_BLOCK_COMM_FNAME);
    uint32_t dwViews = BlockCount(GF_BLOCK_CHR_CHRVIEW);
    // The caps keep each index within 24 bits: 262144 views of 64 slots make 16777216 slots, the
    // last at index 0xFFFFFF.
    g_dwFilePictureSlots = dwNames < PICSLOT_FILE_MAX ? dwNames : PICSLOT_FILE_MAX;
    g_dwChrViewCount = dwViews < PICSLOT_VIEW_MAX ? dwViews : PICSLOT_VIEW_MAX;
    bool bFailed = false;
    g_lpFilePictureSlots = NewPool(g_dwFilePictureSlots, bFailed);
    g_lpPathPictureSlots = NewPool(PICSLOT_PATH_COUNT, bFailed);
    g_lpMapPictureSlots = NewPool(PICSLOT_MAP_COUNT, bFailed);
    g_lpChrViewPictureSlots = NewPool(g_dwChrViewCount * PICSLOT_PER_VIEW, bFailed);
    g_lpSystemPictureSlots = NewPool(PICSLOT_SYSTEM_COUNT, bFailed);
    if (!bFailed) return 1;
    FreePictureSlots();
    ErrorExit(ERRID_NOMEMORY, "malloc error!", nullptr);
    AppExit(1);
    return 0;
}

void FreePictureSlots() {
    PICTURE_SLOT** pools[5] = {&g_lpFilePictureSlots, &g_lpPathPictureSlots, &g_lpMapPictureSlots,
                               &g_lpChrViewPictureSlots, &g_lpSystemPictureSlots};
    // The sizes are worked out from the same counts the arrays were allocated with, so the counts
    // may be cleared only after the loop.
    uint32_t counts[5] = {g_dwFilePictureSlots, PICSLOT_PATH_COUNT, PICSLOT_MAP_COUNT,
                          g_dwChrViewCount * PICSLOT_PER_VIEW, PICSLOT_SYSTEM_COUNT};
    for (int p = 0; p < 5; ++p) {
        if (!*pools[p]) continue;
        for (uint32_t i = 0; i < counts[p]; ++i) {
            PICTURE_SLOT& slot = (*pools[p])[i];
            // Slots never used are left unwritten (a large pool stays untouched memory).
            if (slot.flags || slot.base || slot.grey || slot.sepia || slot.white || slot.dark || slot.vram ||
                slot.second || slot.region || slot.uses || slot.handle)
                FreePictureSlot(&slot);
        }
        std::free(*pools[p]);
        *pools[p] = nullptr;
    }
    g_dwFilePictureSlots = 0;
    g_dwChrViewCount = 0;
}

PICTURE_SLOT* GetPictureSlot(PICTURE_HANDLE hPicture) {
    // 0x81000041 means pool 0x81 and index 65: with two views the pool holds 128 slots and the
    // slot is found, with one view it holds 64 and the answer is null.
    uint32_t dwIndex = hPicture & 0xFFFFFF;
    PICTURE_SLOT* lpPool = nullptr;
    uint32_t dwCount = 0;
    switch (hPicture >> 24) {
        case PICPOOL_FILE: lpPool = g_lpFilePictureSlots, dwCount = g_dwFilePictureSlots; break;
        case PICPOOL_PATH: lpPool = g_lpPathPictureSlots, dwCount = PICSLOT_PATH_COUNT; break;
        case PICPOOL_MAP: lpPool = g_lpMapPictureSlots, dwCount = PICSLOT_MAP_COUNT; break;
        case PICPOOL_CHRVIEW: lpPool = g_lpChrViewPictureSlots, dwCount = g_dwChrViewCount * PICSLOT_PER_VIEW; break;
        case PICPOOL_SYSTEM: lpPool = g_lpSystemPictureSlots, dwCount = PICSLOT_SYSTEM_COUNT; break;
        default: return nullptr;
    }
    if (!lpPool || dwIndex >= dwCount) return nullptr;
    return &lpPool[dwIndex];
}

int IsRestorablePictureHandle(PICTURE_HANDLE hPicture) {
    uint32_t dwPool = hPicture >> 24;
    // 1 for another pool number means only that neither test applies; GetPictureSlot can still
    // answer null for it.
    if (dwPool != PICPOOL_FILE && dwPool != PICPOOL_PATH) return 1;
    return GetPictureSlot(hPicture) && GetResourceFileName(hPicture) ? 1 : 0;
}

void AcquirePicture(PICTURE_SLOT* lpSlot, PICTURE_HANDLE hPicture, uint32_t dwFlags, int nUses) {
    if (!lpSlot) {
        ErrorExit(ERRID_PROGRAM, "", "");
        return;
    }
    if (!GetResourceFileName(hPicture)) {
        ErrorExit(ERRID_GAMEFILEBROKEN, "", "");
        return;
    }
    // All the requested variants must be present: a slot with the base only, asked for base and
    // grey, gives 0x08000000 against 0x18000000 and is loaded.
    if ((lpSlot->flags & dwFlags) != dwFlags) {
        LOADREF ref = {hPicture, 1, 0};
        AsyncLoad_LoadPictureWait(&ref, dwFlags);
        lpSlot->handle = hPicture;
        g_bFrameCatchUp = 0;
    }
    // Uses are added after the load because CheckVram makes no video copy before the base flag is
    // set.
    for (int i = 0; i < nUses; ++i) AddPictureRef(lpSlot);
    TouchPictureSlot(lpSlot);
}

void AcquireSystemPicture(PICTURE_SLOT* lpSlot, uint32_t dwNumber, int nUses) {
    if (!lpSlot) {
        ErrorExit(ERRID_PROGRAM, "", "");
        return;
    }
    if (!lpSlot->base) {
        LoadSystemPicture(lpSlot, dwNumber);
        // Converted here on the main thread: the renderer and the video copy see the base from now.
        lpSlot->flags |= PICFLAG_BASE;
        lpSlot->handle = dwNumber;
        g_bFrameCatchUp = 0;
    }
    for (int i = 0; i < nUses; ++i) AddPictureRef(lpSlot);
    TouchPictureSlot(lpSlot);
}

void LoadSystemPicture(PICTURE_SLOT* lpSlot, uint32_t dwNumber) {
    uint32_t dwSize = 0;
    const uint8_t* lpData = GetBinaryResource(SystemPictureResource(dwNumber), &dwSize);
    if (!lpSlot || !lpData) return;
    FitQGSSurface(lpSlot, lpData, dwSize, "系统资源"_cp936, 0);
}

int AddPictureRef(PICTURE_SLOT* lpSlot) {
    if (!lpSlot) return 0;
    // -1 is left alone: one more would give 0, which CheckVram takes as not in use.
    if (lpSlot->uses != -1) ++lpSlot->uses;
    return CheckVram(lpSlot) ? 1 : 0;
}

int ReleasePictureRef(PICTURE_SLOT* lpSlot) {
    if (!lpSlot) return 0;
    if (lpSlot->uses != 0) --lpSlot->uses;
    return CheckVram(lpSlot) ? 1 : 0;
}

int TouchPictureSlot(PICTURE_SLOT* lpSlot) {
    if (!lpSlot) return 0;
    lpSlot->lastUse = g_dwFrameCounter;
    return 1;
}

DisplaySurface* CheckVram(PICTURE_SLOT* lpSlot) {
    if (!lpSlot || !(lpSlot->flags & PICFLAG_BASE)) return nullptr;
    if (lpSlot->uses != 0 && lpSlot->vram) {
        // A lost surface no longer holds its pixels, so it is released here and a new copy is made
        // from the base below.
        if (SurfaceIsLost(lpSlot->vram) >= 0) return lpSlot->vram;
        SurfaceRelease(lpSlot->vram);
        lpSlot->vram = nullptr;
    }
    if (lpSlot->uses == 0 && lpSlot->vram) {
        SurfaceRelease(lpSlot->vram);
        lpSlot->vram = nullptr;
    }
    if (!lpSlot->base) return nullptr;
    lpSlot->vram = Dxg_DuplicateSurface(lpSlot->base, GetSurfaceCaps(1));
    if (!lpSlot->vram) return lpSlot->base;
    DisplaySurfaceDesc desc;
    // The request names no kind of memory, so the copy may land in system memory. Such a copy
    // gains nothing over the base and is released, and the caller draws from the base.
    if (SurfaceGetDesc(lpSlot->vram, &desc) >= 0 && (desc.dwCaps & SURFCAPS_VIDEOMEMORY) &&
        !(desc.dwCaps & SURFCAPS_SYSTEMMEMORY))
        return lpSlot->vram;
    SurfaceRelease(lpSlot->vram);
    lpSlot->vram = nullptr;
    return lpSlot->base;
}

uint32_t GetSurfaceCaps(uint32_t dwKind) {
    switch (dwKind) {
        case 1: return SURFCAPS_OFFSCREENPLAIN | SURFCAPS_3DDEVICE;
        case 2: return SURFCAPS_TEXTURE;
        default: return SURFCAPS_OFFSCREENPLAIN | SURFCAPS_3DDEVICE | SURFCAPS_SYSTEMMEMORY;
    }
}

// Only the exact sizes 256x256 and 512x512 become textures; 256x512 gets a plain system-memory
// surface.
uint32_t GetSurfaceCapsForSize(uint32_t dwWidth, uint32_t dwHeight) {
    bool bTexture = (dwWidth == 256 && dwHeight == 256) || (dwWidth == 512 && dwHeight == 512);
    return GetSurfaceCaps(bTexture ? 2 : 0);
}

int GetSlotSurfaces(const PICTURE_SLOT* lpSlot, SLOTSURFACES* lpOut) {
    if (!lpSlot || !lpOut) return 0;
    std::memset(lpOut, 0, sizeof *lpOut);
    uint32_t dwFlags = lpSlot->flags;
    if (dwFlags & PICFLAG_BASE) {
        lpOut->lpBase = lpSlot->base;
        lpOut->lpSecond = lpSlot->second;
        lpOut->wWidth = lpSlot->width;
        lpOut->wHeight = lpSlot->height;
    }
    // The record keeps white before dark; the renderer's variants run grey, sepia, dark, white.
    // A field is read only once its flag says the loader has finished it.
    DisplaySurface* const PICTURE_SLOT::*const variants[4] = {&PICTURE_SLOT::grey, &PICTURE_SLOT::sepia,
                                                              &PICTURE_SLOT::dark, &PICTURE_SLOT::white};
    // Variant 3 tests bit 30, the dark flag, and fills lpVariant[2] from the third table entry; a
    // variant whose flag is clear stays null from the memset.
    for (uint32_t v = 1; v <= 4; ++v)
        if (dwFlags & PictureVariantFlag(v)) lpOut->lpVariant[v - 1] = lpSlot->*variants[v - 1];
    lpOut->lpVideo = lpSlot->vram;
    return 1;
}
