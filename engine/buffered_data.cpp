#include "engine/buffered_data.h"

#include <cstdlib>
#include <cstring>

#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "gamedata/gamefile.h"
#include "platform/display_device.h"
#include "presentation/async_load.h"
#include "presentation/picture_slot.h"
#include "presentation/standins.h"

namespace {

// The three path buffers of the path pictures. Nothing fills them, so they name an empty file.
char g_szPicturePaths[3][260];

void ReleaseSurface(DisplaySurface*& lpSurface) {
    if (lpSurface) SurfaceRelease(lpSurface);
    lpSurface = nullptr;
}

void FreePool(PICTURE_SLOT* lpSlots, uint32_t dwCount) {
    if (!lpSlots) return;
    for (uint32_t i = 0; i < dwCount; ++i) FreePictureSlot(&lpSlots[i]);
}

}  // namespace

const char* GetResourceFileName(uint32_t dwNumber) {
    if (dwNumber >= RESFILE_PATH_FIRST && dwNumber <= RESFILE_PATH_LAST)
        return g_szPicturePaths[dwNumber - RESFILE_PATH_FIRST];
    const VBUFFER* lpNames = GetGameBlock(GF_BLOCK_COMM_FNAME);
    if (dwNumber == RESFILE_NONE || !lpNames || dwNumber >= lpNames->dwCount) return nullptr;
    return GetBlockItemText(lpNames, dwNumber);
}

char* ResolveResourceFileName(uint32_t dwNumber, char* lpszPath) {
    const char* lpName = GetResourceFileName(dwNumber);
    if (!lpName || !lpszPath) return nullptr;
    return ResolveResourcePath(lpszPath, lpName) ? lpszPath : nullptr;
}

void FreePictureSlot(PICTURE_SLOT* lpSlot) {
    if (!lpSlot) return;
    for (DisplaySurface** lp : {&lpSlot->base, &lpSlot->grey, &lpSlot->sepia, &lpSlot->white, &lpSlot->dark,
                                &lpSlot->vram, &lpSlot->second})
        ReleaseSurface(*lp);
    // The tile chain stays empty on the software device.
    std::free(lpSlot->region);
    std::memset(lpSlot, 0, sizeof *lpSlot);
}

void OnBufferingDataFree(int bViews, int bKeepUsed) {
    (void)bKeepUsed;  // the keep-used form waits for the display actions that mark their pictures
    ReleaseDirectDrawData();
    if (bViews) ResetAllChrViews();
}

void ReleaseDirectDrawData() {
    AsyncLoad_Flush();
    FreePool(g_lpFilePictureSlots, g_dwFilePictureSlots);
    FreePool(g_lpPathPictureSlots, PICSLOT_PATH_COUNT);
    FreePool(g_lpMapPictureSlots, PICSLOT_MAP_COUNT);
    FreePool(g_lpChrViewPictureSlots, g_dwChrViewCount * PICSLOT_PER_VIEW);
    FreePool(g_lpSystemPictureSlots, PICSLOT_SYSTEM_COUNT);
}

void RestoreDirectDrawData() { DebugTrace("RestoreDirectDrawData\n"); }
