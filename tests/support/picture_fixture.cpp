#include "tests/support/picture_fixture.h"

#include <vector>

#include "display/render_hooks.h"

namespace {

std::vector<PICTURE_SLOT> g_files, g_system;
RENDERHOOKS g_hooks;
const RENDERHOOKS* g_previous = nullptr;

int SlotSurfaces(const PICTURE_SLOT* s, SLOTSURFACES* out) {
    if (!s || !(s->flags & PICFLAG_BASE)) return 0;
    *out = SLOTSURFACES{};
    out->lpBase = s->base;
    out->lpSecond = s->second;
    out->lpVariant[0] = s->grey;
    out->lpVariant[1] = s->sepia;
    out->lpVariant[2] = s->dark;
    out->lpVariant[3] = s->white;
    out->lpVideo = s->vram;
    out->wWidth = s->width;
    out->wHeight = s->height;
    return 1;
}

}  // namespace

void PicturesUp(uint32_t n) {
    g_files.assign(n, PICTURE_SLOT{});
    g_system.assign(PICSLOT_SYSTEM_COUNT, PICTURE_SLOT{});
    g_lpFilePictureSlots = g_files.data();
    g_dwFilePictureSlots = n;
    g_lpSystemPictureSlots = g_system.data();
    g_hooks = GetRenderHooks();
    g_hooks.lpfnGetSlotSurfaces = SlotSurfaces;
    g_previous = SetRenderHooks(&g_hooks);
}

void PicturesDown() {
    if (GetRenderHooks().lpfnGetSlotSurfaces == SlotSurfaces) SetRenderHooks(g_previous);
    g_lpFilePictureSlots = nullptr;
    g_dwFilePictureSlots = 0;
    g_lpSystemPictureSlots = nullptr;
    g_files.clear();
    g_system.clear();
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
