/*
 * Provides empty picture slots for display tests by pointing the program's global slot pointers at
 * vectors held here. PicturesUp must run before LoadFixturePicture fills a slot, and PicturesDown
 * undoes the setup. The vectors must keep their size in between, because the globals point into
 * them.
 */
#include "tests/support/picture_fixture.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "display/render_hooks.h"
#include "gamedata/gamefile.h"

namespace {

std::vector<PICTURE_SLOT> g_files, g_system;
RENDERHOOKS g_hooks;
const RENDERHOOKS* g_previous = nullptr;
// Set only when the names were made here, so that PicturesDown leaves a loaded game's names alone.
bool g_madeNames = false;

// File pictures need a name in the game data to be acquired: without a loaded game the fixture
// gives each file slot a name of its own.
void NameFileSlots(uint32_t n) {
    VBUFFER* names = GetGameBlock(GF_BLOCK_COMM_FNAME);
    if (!names || names->lpBase) return;
    if (!CreateBuffer(names, 4096, 0, 0, 1 << 20)) return;
    for (uint32_t i = 0; i < n; ++i) {
        char text[16];
        const int len = std::snprintf(text, sizeof text, "p%u.bmp", i);
        // The stored size counts its own 4 bytes and the final zero: "p0.bmp" gives 4 + 6 + 1 =
        // 11.
        const uint32_t size = static_cast<uint32_t>(4 + len + 1);
        if (!ReserveBuffer(names, size)) break;
        std::memcpy(names->lpBase + names->dwUsed, &size, 4);
        std::memcpy(names->lpBase + names->dwUsed + 4, text, static_cast<size_t>(len) + 1);
        names->dwUsed += size;
        names->dwCount += 1;
    }
    g_madeNames = true;
}

}  // namespace

void PicturesUp(uint32_t n) {
    g_files.assign(n, PICTURE_SLOT{});
    g_system.assign(PICSLOT_SYSTEM_COUNT, PICTURE_SLOT{});
    g_lpFilePictureSlots = g_files.data();
    g_dwFilePictureSlots = n;
    g_lpSystemPictureSlots = g_system.data();
    NameFileSlots(n);
    // Starts from the current hooks so that only the slot lookup changes.
    g_hooks = GetRenderHooks();
    g_hooks.lpfnGetSlotSurfaces = GetSlotSurfaces;
    g_previous = SetRenderHooks(&g_hooks);
}

void PicturesDown() {
    // Hooks that someone else installed in the meantime are left in place.
    if (&GetRenderHooks() == &g_hooks) SetRenderHooks(g_previous);
    g_lpFilePictureSlots = nullptr;
    g_dwFilePictureSlots = 0;
    g_lpSystemPictureSlots = nullptr;
    g_files.clear();
    g_system.clear();
    if (g_madeNames) FreeBuffer(GetGameBlock(GF_BLOCK_COMM_FNAME));
    g_madeNames = false;
}

PICTURE_SLOT* LoadFixturePicture(PICTURE_HANDLE h, DisplaySurface* s, uint16_t w, uint16_t hgt) {
    PICTURE_SLOT* slot = GetPictureSlot(h);
    if (!slot) return nullptr;
    slot->flags |= PICFLAG_BASE;
    slot->base = s;
    slot->width = w;
    slot->height = hgt;
    slot->handle = h;
    return slot;
}
