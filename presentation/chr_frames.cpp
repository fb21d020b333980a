/*
 * Keeps the frame pictures of a view in step with the expression its character shows.
 * AcquireChrViewPicture frees outdated frames, asks the loader for the picture flags the first
 * slot lacks, waits, and returns the slot for the eye row and mouth column. BuildChrViewPictures
 * is the loader's half: it refreshes the layers, composes each frame through the shared
 * g_ChrComposeDib and then makes the variants. The two halves meet in the view's CHRVIEW_STATUS
 * and in the flags of its first slot, which stand for the whole set.
 */
#include "presentation/chr_frames.h"

#include "engine/buffered_data.h"
#include "foundation/app_exit.h"
#include "gamedata/gamefile.h"
#include "presentation/action.h"
#include "presentation/async_load.h"
#include "presentation/chr_layers.h"
#include "presentation/chr_palette.h"
#include "presentation/frame_lock.h"
#include "presentation/picture_file.h"
#include "presentation/picture_slot.h"

namespace {

// The keys of these layers come from the character and view records alone, so an expression change
// leaves them loaded.
const uint32_t kFixedLayers[] = {3, 4, 5, 6, 8, 9, 10};
const uint32_t kExpressionLayers[] = {0, 1, 2, 7};
constexpr uint32_t kCells = 8;

// The pool number goes in the top byte and the slot index below it: with 64 slots per view, view 3
// starts at slot 192.
PICTURE_SLOT* FirstFrame(uint32_t dwView) {
    if (dwView >= PICSLOT_VIEW_MAX) return nullptr;
    return GetPictureSlot(PICPOOL_CHRVIEW << 24 | dwView * PICSLOT_PER_VIEW);
}

// Slot flags and the release of surfaces are changed by the loader only under the frame lock.
struct WorkerLock {
    // Asked once, so the destructor releases exactly what the constructor took; on other threads
    // the object does nothing.
    bool bWorker = AsyncLoad_IsWorker() != 0;
    WorkerLock() {
        if (bWorker) FrameLock_TakeWorker();
    }
    ~WorkerLock() {
        if (bWorker) FrameLock_ReleaseWorker();
    }
};

void FreeFrames(PICTURE_SLOT* lpFirst) {
    WorkerLock lock;
    for (uint32_t i = 0; i < PICSLOT_PER_VIEW; ++i) FreePictureSlot(lpFirst + i);
}

// An item may hold more images than the grid has cells: 11 images count as 8.
uint32_t Cells(uint32_t n) { return n < kCells ? n : kCells; }

}  // namespace

int BuildChrViewPictures(PICTURE_SLOT* lpFirst, uint32_t dwView, uint32_t dwFlags) {
    const CHRVIEWRECORD* view = GetChrViewRecord(dwView);
    CHRVIEW_STATUS* status = view ? GetChrViewStatus(static_cast<int32_t>(dwView)) : nullptr;
    const CHRRECORD* chr = view && view->nCharacter >= 0 ? GetChrRecord(static_cast<uint32_t>(view->nCharacter)) : nullptr;
    const auto* action = chr ? reinterpret_cast<const ACTCHARACTER*>(FindChrAction(static_cast<uint32_t>(view->nCharacter)))
                             : nullptr;
    const CHREXPRRECORD* expr =
        action && action->nExpression >= 0 ? GetChrExprRecord(static_cast<uint32_t>(action->nExpression)) : nullptr;
    if (!lpFirst || !status || !expr) return 0;
    if (view->nKind != 0) {
        if (const char* name = GetResourceFileName(static_cast<uint32_t>(view->nPictureFile)))
            LoadPictureFile(lpFirst, name, dwFlags);
        return 1;
    }
    int rebuild;
    if (!status->bBuilt) {
        status->lpPackage = FindPackageTable(GetChrPackageFileName(view->nCharacter));
        for (uint32_t layer : kFixedLayers) UpdateChrLayer(status, status->lpPackage, layer, chr, expr, view);
        status->bBuilt = 1;
        rebuild = 1;
    } else {
        // The layers may still be loaded while the frames were freed by ReleaseChrViewPictures;
        // the first slot's base flag tells.
        rebuild = (lpFirst->flags & PICFLAG_BASE) ? 0 : 1;
    }
    // A reset status holds -1, which differs from the valid expression required above, so the
    // first build loads these layers too.
    if (status->nExpression != action->nExpression) {
        for (uint32_t layer : kExpressionLayers)
            if (UpdateChrLayer(status, status->lpPackage, layer, chr, expr, view)) rebuild = 1;
        status->nExpression = action->nExpression;
    }
    // Read after the layer updates, because loading a layer sets its count.
    const uint32_t rows = Cells(status->adwCounts[0]), columns = Cells(status->adwCounts[2]);
    if (rebuild) {
        FreeFrames(lpFirst);
        // The shifts are shared by all views and must point to this view's records before
        // ComposeChrPicture applies them.
        SetChrPaletteShifts(chr, view);
        for (uint32_t i = 0; i < rows && columns; ++i)
            for (uint32_t j = 0; j < columns; ++j) {
                // The row stride stays 8 even with fewer columns: row 2, column 3 is slot 19.
                PICTURE_SLOT* slot = lpFirst + i * kCells + j;
                ComposeChrPicture(status, i, j);
                FitBmpSurface(slot, g_ChrComposeDib.lpImage, g_ChrComposeDib.dwImageSize, "", 0);
                SetSurfaceColorKey(slot->base);
                // The flag is set last, once the surface and its colour key exist; the lock covers
                // this step and not the slow composing.
                WorkerLock lock;
                slot->flags |= PICFLAG_BASE;
            }
    }
    // Runs without a rebuild too, since a request may want more variants of frames already
    // composed.
    for (uint32_t i = 0; i < rows && columns; ++i)
        for (uint32_t j = 0; j < columns; ++j) MakePictureVariants(lpFirst + i * kCells + j, dwFlags);
    return 1;
}

void ReleaseChrViewPictures(uint32_t dwView) {
    const CHRVIEWRECORD* view = GetChrViewRecord(dwView);
    PICTURE_SLOT* first = FirstFrame(dwView);
    // A picture-file view holds its one picture for good, whatever its kind.
    if (!view || !first || view->nKind != 0) return;
    const CHRVIEW_STATUS* status = GetChrViewStatus(static_cast<int32_t>(dwView));
    const auto* action = view->nCharacter >= 0
                             ? reinterpret_cast<const ACTCHARACTER*>(FindChrAction(static_cast<uint32_t>(view->nCharacter)))
                             : nullptr;
    if (action && status && status->nExpression == action->nExpression) return;
    FreeFrames(first);
}

PICTURE_SLOT* AcquireChrViewPicture(uint32_t dwView, uint32_t dwFlags, uint32_t dwRow, uint32_t dwColumn) {
    const CHRVIEWRECORD* view = GetChrViewRecord(dwView);
    PICTURE_SLOT* first = FirstFrame(dwView);
    if (!view || !first || dwRow >= kCells || dwColumn >= kCells) return nullptr;
    // Comes before the flag test, so that a changed expression leads to a new load.
    ReleaseChrViewPictures(dwView);
    if ((first->flags & dwFlags) != dwFlags) {
        const LOADREF ref{dwView, 64, 0};
        AsyncLoad_LoadPictureWait(&ref, dwFlags);
        first->handle = view->nKind != 0 ? static_cast<uint32_t>(view->nPictureFile) : dwView;
        g_bFrameCatchUp = 0;
    }
    return view->nKind != 0 ? first : first + dwRow * kCells + dwColumn;
}
