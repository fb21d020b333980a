#include "tests/support/picture_fixture.h"

#include <vector>

#include "display/render_hooks.h"

namespace {

std::vector<PICTURE_SLOT> g_files, g_system;
RENDERHOOKS g_hooks;
const RENDERHOOKS* g_previous = nullptr;

int SlotSurfaces(const PICTURE_SLOT* s, SLOTSURFACES* out) {
    if (!s || !(s->dwFlags & PICFLAG_BASE)) return 0;
    *out = SLOTSURFACES{};
    out->lpBase = s->lpBase;
    out->lpSecond = s->lpSecond;
    out->lpVariant[0] = s->lpGrey;
    out->lpVariant[1] = s->lpSepia;
    out->lpVariant[2] = s->lpDark;
    out->lpVariant[3] = s->lpWhite;
    out->lpVideo = s->lpVram;
    out->wWidth = s->wWidth;
    out->wHeight = s->wHeight;
    return 1;
}

}  // namespace

void PicturesUp(uint32_t n) {
    g_files.assign(n, PICTURE_SLOT{});
    g_system.assign(SYSTEM_PICTURE_COUNT, PICTURE_SLOT{});
    g_lpFilePictureSlots = g_files.data();
    g_dwFilePictureSlotCount = n;
    g_lpSystemPictureSlots = g_system.data();
    g_hooks = GetRenderHooks();
    g_hooks.lpfnGetSlotSurfaces = SlotSurfaces;
    g_previous = SetRenderHooks(&g_hooks);
}

void PicturesDown() {
    if (GetRenderHooks().lpfnGetSlotSurfaces == SlotSurfaces) SetRenderHooks(g_previous);
    g_lpFilePictureSlots = nullptr;
    g_dwFilePictureSlotCount = 0;
    g_lpSystemPictureSlots = nullptr;
    g_files.clear();
    g_system.clear();
}

PICTURE_SLOT* LoadFixturePicture(PICTURE_HANDLE h, DisplaySurface* s, uint16_t w, uint16_t hgt) {
    PICTURE_SLOT* slot = GetPictureSlot(h);
    if (!slot) return nullptr;
    slot->dwFlags |= PICFLAG_BASE;
    slot->lpBase = s;
    slot->wWidth = w;
    slot->wHeight = hgt;
    slot->dwHandle = h;
    return slot;
}
