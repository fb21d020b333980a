#include "presentation/chr_layers.h"

#include <cstring>
#include <new>

#include "foundation/app_exit.h"
#include "foundation/buffer_view.h"
#include "foundation/debug_log.h"
#include "foundation/error_report.h"
#include "presentation/chr_item.h"
#include "presentation/chr_palette.h"

CDIB g_ChrComposeDib;

namespace {

CHRLAYERNODE* Node(CHRVIEW_STATUS* s, int32_t n) {
    if (n < 0 || static_cast<uint32_t>(n) >= s->nodes.dwCount) return nullptr;
    auto* node = static_cast<CHRLAYERNODE*>(GetArrayPointerNoCheck(&s->nodes, static_cast<uint32_t>(n)));
    return node->nNext == LINK_FREE ? nullptr : node;
}

uint32_t FreeNodes(const CHRVIEW_STATUS* s) {
    uint32_t used = 0;
    for (uint32_t i = 0; i < s->nodes.dwCount; ++i)
        if (static_cast<const CHRLAYERNODE*>(GetArrayPointerNoCheck(&s->nodes, i))->nNext != LINK_FREE) ++used;
    return used < CHR_NODES_MAX ? CHR_NODES_MAX - used : 0;
}

void DeleteImage(CHRLAYERNODE* n) {
    delete n->lpImage;
    n->lpImage = nullptr;
}

// The reader's visitor: each block becomes a node behind its order node, each image a CDIB.
struct LOADING {
    CHRVIEW_STATUS* lpStatus;
    uint32_t dwLayer;
    int32_t nNode;  // the block's node
};

CHRLAYERNODE* NewNode(LOADING* l, CHRLAYERNODE* n) {
    n->nImages = LINK_END;
    n->lpImage = nullptr;
    n->x = n->y = 0;
    n->nLayer = static_cast<int32_t>(l->dwLayer);
    return n;
}

int OnLayer(void* c, uint32_t dwPosition) {
    auto* l = static_cast<LOADING*>(c);
    CHRLAYERNODE* order = Node(l->lpStatus, static_cast<int32_t>(dwPosition));
    if (!order) return 0;
    // Right behind the order node: a layer loaded later lies behind the ones loaded before.
    auto* n = static_cast<CHRLAYERNODE*>(InsertHeadLinkPointer(&l->lpStatus->nodes, &order->nNext));
    if (!n) return 0;
    NewNode(l, n);
    l->nNode = order->nNext;
    return 1;
}

void OnImage(void* c, uint32_t dwImage, const uint8_t* lpBytes, uint32_t dwLength) {
    auto* l = static_cast<LOADING*>(c);
    CHRLAYERNODE* n = Node(l->lpStatus, l->nNode);
    if (!n) return;
    if (dwImage > 0) {
        n = static_cast<CHRLAYERNODE*>(InsertTailLinkPointer(&l->lpStatus->nodes, &n->nImages));
        if (!n) return;
        NewNode(l, n);
    }
    auto* dib = new (std::nothrow) CDIB();
    if (!dib) {
        ErrorExit(ERRID_NOMEMORY, "malloc error!", "");
        AppExit(1);
        return;
    }
    if (dib->LoadQGSImage(lpBytes, dwLength) != 0) {
        // A picture that does not decode leaves the node without pixels.
        delete dib;
        return;
    }
    n->lpImage = dib;
}

// The image of a layer node for the frame: the node's own, or for the eye layer (row i > 0) and the
// mouth layer (column j > 0) element i - 1 or j - 1 of its further images.
const CDIB* FrameImage(CHRVIEW_STATUS* s, const CHRLAYERNODE* n, uint32_t i, uint32_t j) {
    uint32_t k = n->nLayer == 0 ? i : n->nLayer == 2 ? j : 0;
    if (k == 0) return n->lpImage;
    const CHRLAYERNODE* e = Node(s, n->nImages);
    for (uint32_t step = 1; e && step < k; ++step) e = Node(s, e->nNext);
    return e ? e->lpImage : nullptr;
}

}  // namespace

void LoadChrLayer(CHRVIEW_STATUS* s, PKGTABLE* lpPackage, uint32_t dwLayer, uint16_t k1, uint16_t k2, uint16_t k3) {
    if (!s || dwLayer >= CHR_LAYER_SLOTS) return;
    const PKGITEM* it = FindPackageItem(lpPackage, dwLayer, k1, k2, k3);
    if (!it) return;
    // Every block takes a node and every further image one more: refused whole when they do not fit.
    const uint32_t need = uint32_t{it->byLayers} * (it->byImages ? it->byImages : 1u);
    if (need > FreeNodes(s)) {
        DebugLog(5, "[WARNING] layer %u of the package item at %u needs %u nodes: too many\n", dwLayer, it->dwOffset,
                 need);
        return;
    }
    LOADING l{s, dwLayer, LINK_END};
    const CHRITEMVISITOR v{&l, OnLayer, OnImage};
    if (ReadChrItemBlocks(lpPackage, it, &v)) s->adwCounts[dwLayer] = it->byImages;
}

void FreeChrLayer(CHRVIEW_STATUS* s, uint32_t dwLayer) {
    if (!s || dwLayer >= CHR_LAYER_SLOTS || !s->nodes.lpBase) return;
    int32_t* link = &s->nHead;
    for (uint32_t guard = 0; guard < s->nodes.dwCount; ++guard) {
        CHRLAYERNODE* n = Node(s, *link);
        if (!n) break;
        if (n->nLayer != static_cast<int32_t>(dwLayer)) {
            link = &n->nNext;
            continue;
        }
        for (uint32_t g = 0; g < s->nodes.dwCount; ++g) {
            CHRLAYERNODE* e = Node(s, n->nImages);
            if (!e) break;
            DeleteImage(e);
            RemoveLinkPointer(&s->nodes, &n->nImages, e);
        }
        DeleteImage(n);
        // The walk goes on with the node that now follows the predecessor.
        RemoveLinkPointer(&s->nodes, link, n);
    }
    s->adwCounts[dwLayer] = 0;
}

int UpdateChrLayer(CHRVIEW_STATUS* s, PKGTABLE* lpPackage, uint32_t dwLayer, const CHRRECORD* lpChr,
                   const CHREXPRRECORD* lpExpr, const CHRVIEWRECORD* lpView) {
    uint16_t k[3];
    if (!s || dwLayer >= CHR_LAYERS || !GetChrLayerKeys(dwLayer, lpChr, lpExpr, lpView, k)) return 0;
    if (s->alpPackages[dwLayer] == lpPackage && static_cast<uint16_t>(s->anKey1[dwLayer]) == k[0] &&
        static_cast<uint16_t>(s->anKey2[dwLayer]) == k[1] && static_cast<uint16_t>(s->anKey3[dwLayer]) == k[2])
        return 0;
    FreeChrLayer(s, dwLayer);
    LoadChrLayer(s, lpPackage, dwLayer, k[0], k[1], k[2]);
    s->alpPackages[dwLayer] = lpPackage;
    s->anKey1[dwLayer] = static_cast<int16_t>(k[0]);
    s->anKey2[dwLayer] = static_cast<int16_t>(k[1]);
    s->anKey3[dwLayer] = static_cast<int16_t>(k[2]);
    return 1;
}

void ReleaseChrLayerImages(CHRVIEW_STATUS* s) {
    if (!s || !s->nodes.lpBase) return;
    for (uint32_t i = 0; i < s->nodes.dwCount; ++i) {
        auto* n = static_cast<CHRLAYERNODE*>(GetArrayPointerNoCheck(&s->nodes, i));
        if (n->nNext != LINK_FREE) DeleteImage(n);
    }
}

void ComposeChrPicture(CHRVIEW_STATUS* s, uint32_t i, uint32_t j) {
    if (!s || !g_ChrComposeDib.lpImage || g_ChrComposeDib.wBitCount != 8) return;
    g_ChrComposeDib.ColorFill(0);
    // The colour tables sit at byte 54 of their images, not aligned for 32-bit reads: copied out.
    uint32_t store[16][256];
    const uint32_t* tables[16] = {};
    const PUTDIBOPT opt{PUTDIB_MODE_SRCKEY, 0, 0};
    int32_t link = s->nHead;
    for (uint32_t guard = 0; guard < s->nodes.dwCount; ++guard) {
        const CHRLAYERNODE* n = Node(s, link);
        if (!n) break;
        link = n->nNext;
        if (n->nLayer < 0 || n->nLayer >= 16) continue;
        const CDIB* img = FrameImage(s, n, i, j);
        if (!img || !img->lpImage || img->wBitCount != 8) continue;
        // Only 8-bit images are drawn; they alone lend their colours to the palette.
        if (g_ChrComposeDib.PutDIB(n->x, n->y, img->nWidth, img->nHeight, img->lpImage + 14, 0, 0, &opt) == 0)
        {
            std::memcpy(store[n->nLayer], img->ColorTable(), sizeof store[0]);
            tables[n->nLayer] = store[n->nLayer];
        }
    }
    uint32_t table[256];
    std::memcpy(table, g_ChrComposeDib.ColorTable(), sizeof table);
    ApplyChrPalette(tables, table);
    std::memcpy(g_ChrComposeDib.ColorTable(), table, sizeof table);
}
