/*
 * Looks up expression and view records in the game data and keeps the run-time state that belongs
 * to them: the expression of each character, and for each view its layers, their keys and the
 * drawing chain. Creating the view statuses sizes their array by the view block, resets every
 * status and makes the shared composition bitmap, so the game data must be loaded first.
 * GetChrLayerKeys turns records into the keys of package items; MarkChrLayers marks items by these
 * keys, and PreloadChrLayers loads what was marked.
 */
#include "presentation/chr_view.h"

#include <cstring>
#include <vector>

#include "foundation/buffer_view.h"
#include "foundation/cp936.h"
#include "gamedata/gamefile.h"
#include "presentation/chr_layers.h"

// Indexed by character number; a null lpBase means the statuses do not exist, which the accessors
// below test.
VBUFFER g_ChrStatus;
// Indexed like the view block, so unused view records have a status as well.
VBUFFER g_ChrViewStatus;

namespace {

uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A used record of an array block: at least the record's size, first word not -1.
template <typename RECORD>
RECORD* GetUsedRecord(uint32_t dwBlock, uint32_t dwIndex) {
    uint32_t dwLength = 0;
    uint8_t* p = GetBlockItem(GetGameBlock(dwBlock), dwIndex, &dwLength);
    // The length is tested before the first word is read, so a short item is not read past its
    // end.
    if (!p || dwLength < sizeof(RECORD) || static_cast<int32_t>(LoadU32(p)) == -1) return nullptr;
    return reinterpret_cast<RECORD*>(p);
}

// The numbers an expression or view list names, in list order: the first word of each entry.
template <typename Visit>
void ForEachListed(uint32_t dwBlock, Visit visit) {
    const VBUFFER* b = GetGameBlock(dwBlock);
    for (uint32_t i = 0; b && i < b->dwCount; ++i) {
        uint32_t dwLength = 0;
        const uint8_t* p = GetBlockItem(b, i, &dwLength);
        // A missing or short entry ends the whole list; it is not skipped.
        if (!p || dwLength < 4) break;
        // A visitor that returns true stops the walk, as a search does on its first match.
        if (visit(LoadU32(p))) return;
    }
}

// Puts a status back to nothing loaded. With a null package and keys of -1, any package found
// later counts as a change in UpdateChrLayer, so its layers are loaded again.
void InitViewStatus(CHRVIEW_STATUS* s) {
    s->bBuilt = 0;
    s->lpPackage = nullptr;
    s->nExpression = -1;
    for (uint32_t l = 0; l < CHR_LAYER_SLOTS; ++l) {
        s->adwCounts[l] = 0;
        s->alpPackages[l] = nullptr;
        s->anKey1[l] = s->anKey2[l] = s->anKey3[l] = -1;
    }
    s->nHead = LINK_END;
    // The node buffer is kept across resets and made just once, so a new status must arrive with a
    // null lpBase here.
    if (!s->nodes.lpBase &&
        !CreateLinkBuffer(&s->nodes, CHR_ORDER_NODES * sizeof(CHRLAYERNODE), sizeof(CHRLAYERNODE),
                          CHR_NODES_MAX * sizeof(CHRLAYERNODE)))
        return;
    // The nodes own their images, so these are released before clearing the buffer loses the
    // pointers.
    ReleaseChrLayerImages(s);
    ClearBuffer(&s->nodes);
    // The order nodes 0 -> 1 -> ... -> 63: everything linked behind node k draws before node k + 1.
    for (uint32_t k = 0; k < CHR_ORDER_NODES; ++k) {
        // Built straight after the clearing, so that order node k gets index k: the layer loader
        // uses a block's drawing position directly as a node index.
        auto* n = static_cast<CHRLAYERNODE*>(InsertTailLinkPointer(&s->nodes, &s->nHead));
        if (!n) return;
        n->nImages = LINK_END;
        n->lpImage = nullptr;
        n->x = n->y = 0;
        // Layer -1 matches no real layer, so composing skips the order nodes and FreeChrLayer
        // leaves them in the chain.
        n->nLayer = -1;
    }
}

CHRVIEW_STATUS* ViewStatusAt(uint32_t i) {
    return static_cast<CHRVIEW_STATUS*>(GetArrayPointerNoCheck(&g_ChrViewStatus, i));
}

// The layers for which GetChrLayerKeys takes a key from the expression record; the two must agree.
const uint32_t kExpressionLayers[] = {0, 1, 2, 7};

}  // namespace


CHREXPRRECORD* GetChrExprRecord(uint32_t dwExpression) {
    return GetUsedRecord<CHREXPRRECORD>(GF_BLOCK_CHR_CHREXPR, dwExpression);
}

// Searches from record 0 and returns the first match, passing over unused records; -1 when there
// is none.
int32_t FindChrExpr(int32_t nCharacter, int32_t nKey) {
    const VBUFFER* b = GetGameBlock(GF_BLOCK_CHR_CHREXPR);
    for (uint32_t i = 0; i < b->dwCount; ++i) {
        const CHREXPRRECORD* e = GetChrExprRecord(i);
        if (e && e->nCharacter == nCharacter && e->nKey == nKey) return static_cast<int32_t>(i);
    }
    return -1;
}

CHRVIEWRECORD* GetChrViewRecord(uint32_t dwView) { return GetUsedRecord<CHRVIEWRECORD>(GF_BLOCK_CHR_CHRVIEW, dwView); }

int32_t FindChrView(int32_t nCharacter, int32_t nKey) {
    const VBUFFER* b = GetGameBlock(GF_BLOCK_CHR_CHRVIEW);
    for (uint32_t i = 0; i < b->dwCount; ++i) {
        const CHRVIEWRECORD* v = GetChrViewRecord(i);
        if (v && v->nCharacter == nCharacter && v->nKey == nKey) return static_cast<int32_t>(i);
    }
    return -1;
}

const char* GetChrPackageFileName(int32_t nCharacter) {
    const CHRRECORD* c = nCharacter >= 0 ? GetChrRecord(static_cast<uint32_t>(nCharacter)) : nullptr;
    if (!c || c->nPackageFile < 0) return nullptr;
    const VBUFFER* names = GetGameBlock(GF_BLOCK_COMM_FNAME);
    // Looked up first so that a missing name entry gives NULL and the text is not asked for.
    if (!GetBlockItem(names, static_cast<uint32_t>(c->nPackageFile), nullptr)) return nullptr;
    return GetBlockItemText(names, static_cast<uint32_t>(c->nPackageFile));
}

// Frees the old array first, so it can be called again. The default expressions are read from the
// game data at once, which must therefore be loaded.
int CreateChrStatuses() {
    FreeChrStatuses();
    if (!CreateBuffer(&g_ChrStatus, CHR_STATUS_COUNT * sizeof(CHR_STATUS), 0, sizeof(CHR_STATUS),
                      CHR_STATUS_COUNT * sizeof(CHR_STATUS)) ||
        SetArrayCount(&g_ChrStatus, CHR_STATUS_COUNT) != CHR_STATUS_COUNT)
        return 0;
    ResetChrStatuses();
    return 1;
}

void FreeChrStatuses() {
    FreeBuffer(&g_ChrStatus);
    g_ChrStatus = VBUFFER{};
}

int CreateChrViewStatuses() {
    FreeChrViewStatuses();
    const uint32_t n = GetGameBlock(GF_BLOCK_CHR_CHRVIEW)->dwCount;
    // The product is made in 64 bits, so a large count cannot wrap below the limit that follows.
    // With no views, room for one status is still requested while the count stays 0.
    const uint64_t bytes = uint64_t{n ? n : 1} * sizeof(CHRVIEW_STATUS);
    if (bytes > 0x40000000u) return 0;
    if (!CreateBuffer(&g_ChrViewStatus, static_cast<uint32_t>(bytes), 0, sizeof(CHRVIEW_STATUS),
                      static_cast<uint32_t>(bytes)) ||
        SetArrayCount(&g_ChrViewStatus, n) != n)
        return 0;
    InitChrViewStatuses();
    return 1;
}

// Works from the inside out: images, then each node buffer, then the status array through which
// they are reached. Does nothing to the statuses when none were created.
void FreeChrViewStatuses() {
    for (uint32_t i = 0; g_ChrViewStatus.lpBase && i < g_ChrViewStatus.dwCount; ++i) {
        CHRVIEW_STATUS* s = ViewStatusAt(i);
        ReleaseChrLayerImages(s);
        FreeBuffer(&s->nodes);
        s->nodes = VBUFFER{};
    }
    FreeBuffer(&g_ChrViewStatus);
    g_ChrViewStatus = VBUFFER{};
    g_ChrComposeDib.Release();
}

CHR_STATUS* GetChrStatus(int32_t nCharacter) {
    // A number within the array still gives NULL when its character record is unused.
    if (nCharacter < 0 || nCharacter >= static_cast<int32_t>(CHR_STATUS_COUNT) ||
        !GetChrRecord(static_cast<uint32_t>(nCharacter)) || !g_ChrStatus.lpBase ||
        static_cast<uint32_t>(nCharacter) >= g_ChrStatus.dwCount)
        return nullptr;
    return static_cast<CHR_STATUS*>(GetArrayPointerNoCheck(&g_ChrStatus, static_cast<uint32_t>(nCharacter)));
}

CHRVIEW_STATUS* GetChrViewStatus(int32_t nView) {
    if (nView < 0 || !GetChrViewRecord(static_cast<uint32_t>(nView)) || !g_ChrViewStatus.lpBase ||
        static_cast<uint32_t>(nView) >= g_ChrViewStatus.dwCount)
        return nullptr;
    return ViewStatusAt(static_cast<uint32_t>(nView));
}

int32_t FindDefaultChrExpr(int32_t nCharacter) {
    // Record 0 is also the answer when the list names no expression of this character with key 0,
    // so the result does not tell a match from a failure.
    int32_t found = 0;
    ForEachListed(GF_BLOCK_CHR_CHREXPRLIST, [&](uint32_t e) {
        const CHREXPRRECORD* r = GetChrExprRecord(e);
        if (r && r->nCharacter == nCharacter && r->nKey == 0) {
            found = static_cast<int32_t>(e);
            return true;
        }
        return false;
    });
    return found;
}

void ResetChrStatuses() {
    for (uint32_t c = 0; g_ChrStatus.lpBase && c < CHR_STATUS_COUNT && c < g_ChrStatus.dwCount; ++c)
        static_cast<CHR_STATUS*>(GetArrayPointerNoCheck(&g_ChrStatus, c))->nExpression =
            FindDefaultChrExpr(static_cast<int32_t>(c));
}

void InitChrViewStatuses() {
    ResetChrViewStatuses();
    g_ChrComposeDib.Release();
    // 8 bits are required: ComposeChrPicture returns at once for a bitmap of another depth.
    g_ChrComposeDib.Create(CHR_COMPOSE_WIDTH, CHR_COMPOSE_HEIGHT, 8);
}

void ResetChrViewStatus(CHRVIEW_STATUS* lpStatus) {
    if (lpStatus) InitViewStatus(lpStatus);
}

void ResetChrViewStatuses() {
    for (uint32_t i = 0; g_ChrViewStatus.lpBase && i < g_ChrViewStatus.dwCount; ++i) InitViewStatus(ViewStatusAt(i));
}

int GetChrLayerKeys(uint32_t dwLayer, const CHRRECORD* lpChr, const CHREXPRRECORD* lpExpr, const CHRVIEWRECORD* lpView,
                    uint16_t* lpwKeys) {
    if (!lpChr || !lpView || !lpwKeys || dwLayer >= CHR_LAYERS) return 0;
    // Must cover every case below that reads lpExpr, or the switch would use a null record.
    const bool needsExpr = dwLayer <= 2 || dwLayer == 7;
    if (needsExpr && !lpExpr) return 0;
    // Layers 5 to 10 leave the first key at 0.
    uint16_t k1 = 0, k2 = 0;
    switch (dwLayer) {
    case 0: case 1: case 2:
        k1 = lpChr->awLayerKey1[dwLayer];
        k2 = lpExpr->awLayerKey2[dwLayer];
        break;
    case 3: k1 = lpChr->awLayerKey1[3]; k2 = lpChr->wLayer3Key2; break;
    case 4: k1 = lpView->wLayer4Key1; k2 = lpView->wLayer4Key2; break;
    case 5: k2 = lpView->wLayer5Key2; break;
    case 6: k2 = lpView->wLayer6Key2; break;
    case 7: k2 = lpExpr->wLayer7Key2; break;
    case 8: k2 = lpView->wLayer8Key2; break;
    case 9: k2 = lpView->wLayer9Key2; break;
    default: k2 = lpView->wLayer10Key2; break;
    }
    lpwKeys[0] = k1;
    lpwKeys[1] = k2;
    // The third key comes from the view for every layer.
    lpwKeys[2] = lpView->wKey3;
    return 1;
}

// Marks the items of the expression layers for each pairing of the character's listed expressions
// and composed views: 3 views and 5 expressions make 60 marking calls over the 4 layers, and
// repeated keys name the same item.
void MarkChrLayers(int32_t nCharacter) {
    const CHRRECORD* chr = nCharacter >= 0 ? GetChrRecord(static_cast<uint32_t>(nCharacter)) : nullptr;
    if (!chr) return;
    PKGTABLE* table = FindPackageTable(GetChrPackageFileName(nCharacter));
    if (!table) return;
    std::vector<const CHRVIEWRECORD*> views;
    ForEachListed(GF_BLOCK_CHR_CHRVIEWLIST, [&](uint32_t v) {
        const CHRVIEWRECORD* r = GetChrViewRecord(v);
        // Views of another kind show a picture file and have no layers to mark.
        if (r && r->nKind == 0 && r->nCharacter == nCharacter) views.push_back(r);
        // Returning false keeps the walk going, since all matching views are wanted.
        return false;
    });
    ForEachListed(GF_BLOCK_CHR_CHREXPRLIST, [&](uint32_t e) {
        const CHREXPRRECORD* expr = GetChrExprRecord(e);
        if (!expr || expr->nCharacter != nCharacter) return false;
        for (const CHRVIEWRECORD* view : views)
            for (uint32_t layer : kExpressionLayers) {
                uint16_t k[3];
                if (GetChrLayerKeys(layer, chr, expr, view, k)) MarkPackageItem(table, layer, k[0], k[1], k[2]);
            }
        return false;
    });
}

// Works in three passes over all packages: reset, mark, load. Characters may share a package, so
// loading waits until every listed character has made its marks.
int PreloadChrLayers() {
    const uint32_t n = GetPackageTableCount();
    for (uint32_t i = 0; i < n; ++i) ResetPackageItems(GetPackageTable(i));
    const VBUFFER* list = GetGameBlock(GF_BLOCK_CHR_CHRLIST);
    for (uint32_t i = 0; i < list->dwCount; ++i) {
        uint32_t dwLength = 0;
        const uint8_t* p = GetBlockItem(list, i, &dwLength);
        if (!p || dwLength < 4) break;
        MarkChrLayers(static_cast<int32_t>(LoadU32(p)));
    }
    for (uint32_t i = 0; i < n; ++i) LoadMarkedPackageItems(GetPackageTable(i));
    return 1;
}

void FreeChrLayers() {
    for (uint32_t i = 0; i < GetPackageTableCount(); ++i) {
        auto* e = static_cast<PKGTABLE*>(GetArrayPointerNoCheck(&g_PackageTableList, i));
        // An entry of the list may have no table, and then there are no items to free.
        if (e->lpTable) FreePackageItems(e);
    }
}
