// Screen compositions from arbitrary bytes: the composition, parts, command-item, icon and spot
// blocks with item sizes from the input, the task state and the play date, then a list of steps
// (a change of composition, a frame of the real walk drawn onto the back buffer on a device and at a
// depth from one byte, the widget and panel hit tests at a mouse position, a new date and time). A
// box of the program's own rules is a result; nothing may read or write outside its data or hang.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "display/input_state.h"
#include "display/ordering_table.h"
#include "engine/command_input.h"
#include "engine/game_main.h"
#include "engine/task.h"
#include "fuzz/display_fuzz_support.h"
#include "fuzz/display_fuzz_support.cpp.inc"
#include "fuzz/engine_game.h"
#include "presentation/action.h"
#include "presentation/scrn_record.h"
#include "presentation/screen_composition.h"
#include "presentation/widgets.h"

using namespace fuzzgame;

namespace {

// Pictures 0-3: a keyed square, a wide one, a 240x640 sheet and one of no surface.
constexpr uint32_t kPictures = 4;
constexpr uint16_t kPictureSizes[kPictures][2] = {{64, 64}, {144, 120}, {240, 640}, {0, 0}};
constexpr uint32_t kPictureFills[kPictures] = {0x5A5A5A5A, 0x5A5A5A5A, 0x5A5A5A5A, 0};

// A block of count items of the size, their bytes from the input.
void Block(uint32_t number, FuzzReader& r, uint32_t count, uint32_t itemSize) {
    VBUFFER* b = &g_GameDataBlock[number];
    if (!b->lpBase) CreateBuffer(b, 64 * 1024, 0, 0, 4 * 1024 * 1024);
    ClearBuffer(b);
    const uint32_t bytes = count * itemSize;
    if (!ReserveBuffer(b, bytes)) return;
    for (uint32_t i = 0; i < bytes; ++i) b->lpBase[i] = r.U8();
    b->dwUsed = bytes;
    b->dwCount = count;
    b->dwItemSize = itemSize;
}

// The names of compositions and spots: string items of a few bytes.
void Names(uint32_t number, uint32_t count) {
    VBUFFER* b = &g_GameDataBlock[number];
    if (!b->lpBase) CreateBuffer(b, 4096, 0, 0, 65536);
    ClearBuffer(b);
    for (uint32_t i = 0; i < count; ++i) {
        if (!ReserveBuffer(b, 8)) return;
        const uint32_t size = 8;
        std::memcpy(b->lpBase + b->dwUsed, &size, 4);
        std::memcpy(b->lpBase + b->dwUsed + 4, "n\0\0\0", 4);
        b->dwUsed += 8;
        b->dwCount += 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (SetUpOnce(), CreateActionPool(), true);
    (void)once;
    if (size > 65536) return 0;
    FuzzReader r{data, size};
    if (!FuzzDisplayFromByte(r.U8(), kPictureSizes, kPictureFills, kPictures)) return 0;
    static const uint32_t states[6] = {5, 153, 180, 213, 303, 9};
    const uint32_t state = states[r.U8() % 6];

    static const uint32_t scrnSizes[3] = {728, 700, 800}, partSizes[3] = {56, 40, 64},
                          itemSizes[3] = {288, 100, 300}, iconSizes[3] = {20, 12, 4};
    const uint8_t sizes = r.U8();
    const uint32_t nScrn = r.U8() % 4, nParts = r.U8() % 24, nItems = r.U8() % 8, nIcons = r.U8() % 8,
                   nSpots = r.U8() % 3;
    Block(GF_BLOCK_SCRN_SCRN, r, nScrn, scrnSizes[sizes % 3]);
    Block(GF_BLOCK_SCRN_SCRNPARTS, r, nParts, partSizes[sizes / 3 % 3]);
    Block(GF_BLOCK_SCRN_SLOT, r, nItems, itemSizes[sizes / 9 % 3]);
    Block(GF_BLOCK_SCRN_ICON, r, nIcons, iconSizes[sizes / 27 % 3]);
    Block(GF_BLOCK_SCRN_SPOT, r, nSpots, 192);
    Names(GF_BLOCK_SCRN_SCRNNAME, r.U8() % 3);
    Names(GF_BLOCK_SCRN_SPOTNAME, r.U8() % 3);

    InitTasks();
    InitActionList();
    GetAction(ACTST_CURSOR);
    g_lpMainTask->nStackTop = 0;
    g_lpMainTask->dwState = state;
    g_lpActiveTask = g_lpMainTask;
    if (PLAYDATA* play = GetPlayData()) {
        play->dwPlayMode = PLAYMODE_NORMAL;
        play->dwDate = r.U32();
        play->wTime = r.U16();
        for (int i = 0; i < 4; ++i) play->rcView[i] = i < 2 ? 0 : (i == 2 ? 640 : 480);
    }
    if (state == 303) {
        auto* t = reinterpret_cast<ACTTITLE*>(GetAction(ACTST_TITLE));
        for (uint8_t& b : t->abySetting) b = r.U8();
        t->abyHover[0] = r.U8();
    }
    for (int step = 0; step < 32 && r.n > 0 && g_dwAppExit.load() == 0; ++step) {
        switch (r.U8() % 5) {
            case 0: ChangeScrn(r.U8() % (nScrn + 2)); break;
            case 1:
                ExecuteAllActions();
                DrawOTag(g_OrderTable, 0);
                break;
            case 2: {
                g_Input.x = r.U16() % 700;
                g_Input.y = r.U16() % 520;
                g_Input.pressed = r.U8() & 1 ? INPUT_DECIDE : 0;
                HitTestWidgetActions(5);
                const uint8_t* item = nullptr;
                PanelHitTest(&item);
                break;
            }
            case 3:
                if (PLAYDATA* play = GetPlayData()) {
                    play->dwDate = r.U32();
                    play->wTime = r.U16();
                }
                break;
            default: {
                char name[32];
                FormatSpotName(static_cast<int32_t>(r.U8() % 5) - 2, name, sizeof name);
                if (std::strlen(name) >= sizeof name) std::abort();
                break;
            }
        }
    }
    g_Input = INPUTSTATE{};
    g_lpMainTask->dwState = TASKST_EVENT;
    DeleteAllActions();
    InitActionList();
    return 0;
}
