/*
 * Manages the lifetime of buffered display data: picture slots, the four system surfaces and the
 * transition masks. OnBufferingDataFree either drops everything through ReleaseDirectDrawData or
 * walks the action list, lets an installed marker note what is shown, and frees the rest. Around a
 * display switch, SaveSystemSurfaces must run before the surfaces are released, and
 * RestoreSystemSurface afterwards copies the pixels back and sets up the tile pool again. Pictures
 * and masks are named by resource numbers, which are turned into paths here.
 */
#include "presentation/message_page.h"
#include "engine/buffered_data.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/dib.h"
#include "display/dxg.h"
#include "display/ordering_table.h"
#include "display/pixel_format.h"
#include "display/standins.h"
#include "foundation/debug_log.h"
#include "foundation/error_report.h"
#include "foundation/folders.h"
#include "gamedata/gamefile.h"
#include "gamedata/playdata.h"
#include "gamedata/records.h"
#include "presentation/action.h"
#include "platform/display_device.h"
#include "presentation/async_load.h"
#include "presentation/chr_view.h"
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
    // Tested before the name block, because these numbers would otherwise be turned down as beyond
    // the name count. 0x1000002, for example, selects buffer 1.
    if (dwNumber >= RESFILE_PATH_FIRST && dwNumber <= RESFILE_PATH_LAST)
        return g_szPicturePaths[dwNumber - RESFILE_PATH_FIRST];
    const VBUFFER* lpNames = GetGameBlock(GF_BLOCK_COMM_FNAME);
    if (dwNumber == RESFILE_NONE || !lpNames || dwNumber >= lpNames->dwCount) return nullptr;
    return GetBlockItemText(lpNames, dwNumber);
}

char* ResolveResourceFileName(uint32_t dwNumber, char* lpszPath) {
    const char* lpName = GetResourceFileName(dwNumber);
    if (!lpName || !lpszPath) return nullptr;
    // Returns the caller's own buffer on success, so the result serves both as a test and as the
    // path.
    return ResolveResourcePath(lpszPath, lpName) ? lpszPath : nullptr;
}

void FreePictureSlot(PICTURE_SLOT* lpSlot) {
    if (!lpSlot) return;
    for (DisplaySurface** lp : {&lpSlot->base, &lpSlot->grey, &lpSlot->sepia, &lpSlot->white, &lpSlot->dark,
                                &lpSlot->vram, &lpSlot->second})
        ReleaseSurface(*lp);
    FreeTileChain(&lpSlot->tiles);
    std::free(lpSlot->region);
    // Zeroing also clears the use count and leaves no pointer to released data, so the slot reads
    // as empty.
    std::memset(lpSlot, 0, sizeof *lpSlot);
}

namespace {

BUFFERMARKFN g_lpfnMark = nullptr;
// Pixel copies owned here from SaveSystemSurfaces until RestoreSystemSurface frees them. An entry
// without pixels means that surface did not exist when saving.
SURFACEPIXELS g_SavedSystem[4];
std::vector<uint8_t> g_TransitionMasks;

// States whose actions hold no buffered picture.
bool HoldsNoPicture(uint32_t dwState) {
    switch (dwState) {
        case 4: case 5: case 6: case 7: case 9: case 22: case 37: case 70: case 80: case 85: case 101:
        case 102: case 103: case 151: case 200: case 300: case 400: case 401: case 420: case 421: case 422:
        case 423: case 424: case 425: case 426: case 430: case 440: case 441:
            return true;
        default: return false;
    }
}

bool HoldsPictures(uint32_t dwState) {
    return dwState == ACTST_CURSOR || dwState == ACTST_BACKGROUND || dwState == ACTST_PICTURE ||
           dwState == ACTST_FACE || dwState == ACTST_CHARACTER;
}

void ReleaseSystemSurfaces() {
    for (int i = 0; i < 4; ++i) {
        if (DisplaySurface* s = GetSystemDisplaySurface(i)) SurfaceRelease(s);
        // The entry is cleared along with the release so that later lookups do not return a
        // released surface.
        SetSystemSurface(i, nullptr);
    }
}

}  // namespace

BUFFERMARKFN SetBufferedPictureMarker(BUFFERMARKFN lpfnMark) {
    BUFFERMARKFN previous = g_lpfnMark;
    g_lpfnMark = lpfnMark;
    return previous;
}

void OnBufferingDataFree(int bViews, int bKeepUsed) {
    if (!bKeepUsed) {
        ReleaseDirectDrawData();
        if (bViews) ResetChrViewStatuses();
        return;
    }
    // One mark per file slot and per character view, all starting as unused. With no marker
    // installed they stay that way: only the use counts then protect file pictures, and bViews
    // resets every view.
    std::vector<uint8_t> files(g_dwFilePictureSlots, 0), views(g_dwChrViewCount, 0);
    for (ACTION* a = ActionFromIndex(g_lpActionList); a; a = ActionFromIndex(a->lpNext)) {
        if (a->wState == ACTST_NOT) {
            DebugLog(5, "[WARNING] OnBufferingDataFree : ACTST_NOT\n");
        } else if (HoldsPictures(a->wState)) {
            if (g_lpfnMark) g_lpfnMark(a, files.data(), g_dwFilePictureSlots, views.data(), g_dwChrViewCount);
        } else if (!HoldsNoPicture(a->wState)) {
            DebugLog(5, "[WARNING] ExecuteAction : Unknown Action State (%u)\n", static_cast<unsigned>(a->wState));
        }
    }
    AsyncLoad_Flush();
    // A file picture is freed only if no action marked it and its use count is 0; either one alone
    // keeps it.
    for (uint32_t i = 0; i < g_dwFilePictureSlots; ++i)
        if (!files[i] && g_lpFilePictureSlots[i].uses == 0) FreePictureSlot(&g_lpFilePictureSlots[i]);
    if (bViews)
        for (uint32_t v = 0; v < g_dwChrViewCount; ++v)
            if (!views[v]) ResetChrViewStatus(GetChrViewStatus(static_cast<int32_t>(v)));
    FreePool(g_lpMapPictureSlots, PICSLOT_MAP_COUNT);
}

// The slots go before the tile pool because FreePictureSlot still hands each slot's tile chain
// back.
void ReleaseDirectDrawData() {
    AsyncLoad_Flush();
    Dxg_ResetRenderStates();
    FreePool(g_lpFilePictureSlots, g_dwFilePictureSlots);
    FreePool(g_lpPathPictureSlots, PICSLOT_PATH_COUNT);
    FreePool(g_lpMapPictureSlots, PICSLOT_MAP_COUNT);
    FreePool(g_lpChrViewPictureSlots, g_dwChrViewCount * PICSLOT_PER_VIEW);
    FreePool(g_lpSystemPictureSlots, PICSLOT_SYSTEM_COUNT);
    InvalidateIconSheetColours();
    ReleaseSystemSurfaces();
    FreeSurfaceCopies();
    FreeTilePool();
}

void RestoreDirectDrawData() { DebugTrace("RestoreDirectDrawData\n"); }

void ReleaseComObject(DisplaySurface** lplpSurface) {
    if (!lplpSurface || !*lplpSurface) return;
    SurfaceRelease(*lplpSurface);
    *lplpSurface = nullptr;
}

void SaveSystemSurfaces() {
    for (int i = 0; i < 4; ++i) {
        // An older copy is freed first, so saving twice without a restore does not leak it.
        std::free(g_SavedSystem[i].lpPixels);
        g_SavedSystem[i] = SURFACEPIXELS{};
        if (DisplaySurface* s = GetSystemDisplaySurface(i)) SurfaceToBuffer(s, &g_SavedSystem[i]);
    }
}

void RestoreSystemSurface() {
    // Runs before the copying, since the loop below looks up the current surfaces and skips any
    // that is absent.
    CheckDrawSurfaces();
    for (int i = 0; i < 4; ++i) {
        DisplaySurface* s = GetSystemDisplaySurface(i);
        if (s && g_SavedSystem[i].lpPixels) BufferToSurface(s, &g_SavedSystem[i]);
        // The copy is freed even when there was no surface to take it, so a second restore has
        // nothing left to write.
        std::free(g_SavedSystem[i].lpPixels);
        g_SavedSystem[i] = SURFACEPIXELS{};
    }
    // ReleaseDirectDrawData freed the tile pool. Failing to set it up again ends the program.
    if (!InitTilePool()) ErrorExit(0, nullptr, nullptr);
}

void LoadTransitionMasks() {
    // All masks start as zeros and exist even when the settings are absent, so GetTransitionMask
    // returns a pointer from here on.
    g_TransitionMasks.assign(TRANSITION_MASKS * TRANSITION_MASK_BYTES, 0);
    const SYSSETTING* lpSys = GetSysSetting();
    if (!lpSys) return;
    const auto* lpBytes = reinterpret_cast<const uint8_t*>(lpSys);
    for (uint32_t i = 0; i < TRANSITION_MASKS; ++i) {
        uint32_t dwNumber;
        // The mask numbers lie 8 bytes apart starting at offset 888, with the number in the first
        // 4 bytes: mask 3 is read from offset 912.
        std::memcpy(&dwNumber, lpBytes + 888 + 8 * i, 4);
        char szPath[260];
        // A mask that does not load keeps its contents.
        if (ResolveResourceFileName(dwNumber, szPath))
            LoadMaskIndices(szPath, g_TransitionMasks.data() + i * TRANSITION_MASK_BYTES);
    }
}

int LoadMaskIndices(const char* lpszPath, uint8_t* lpMask) {
    CDIB dib;
    if (dib.LoadImage(lpszPath, 8) != 1) return 0;
    // The palette indices of the top-left 64 x 64 pixels, row 0 first; a smaller picture leaves the
    // rest as it was.
    for (int32_t y = 0; y < TRANSITION_MASK_SIDE; ++y)
        for (int32_t x = 0; x < TRANSITION_MASK_SIDE; ++x) {
            // A negative value marks a pixel that cannot be read and is skipped. Pixel x 5, y 2
            // goes to index 2 * 64 + 5 = 133.
            const int32_t v = dib.GetPixel(x, y);
            if (v >= 0) lpMask[y * TRANSITION_MASK_SIDE + x] = static_cast<uint8_t>(v);
        }
    return 1;
}

const uint8_t* GetTransitionMask(uint32_t n) {
    if (g_TransitionMasks.empty()) return nullptr;
    // The pointer leads into the shared buffer and is valid only until the masks are loaded again
    // or freed.
    return g_TransitionMasks.data() + (n < TRANSITION_MASKS ? n : 0) * TRANSITION_MASK_BYTES;
}

// Swapping with an empty vector gives the memory back, which clear() need not do.
// GetTransitionMask returns null afterwards.
void FreeTransitionMasks() { std::vector<uint8_t>().swap(g_TransitionMasks); }
