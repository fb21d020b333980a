// One frame of the software display: the clear, 100 keyed 64x64 sprites (70 plain, 15 scaled to
// 96x96, 15 mirrored), one text primitive of 4 lines x 32 bytes at font row 2, and the present
// copy into the window image; each pass alone too, and the memset/memcpy reference of the same
// memory traffic. Frames per second are reported as items per second.
// The scene case runs the display actions: 20 picture displays of 128x128 keyed pictures (10
// sliding, 10 zooming between 100 and 150 %), a message page of 4 lines x 32 bytes and a 24x2 text
// window with its frame, as the whole frame (walk, draw, present) and as the walk alone, against
// memset and memcpy of the same pixel traffic.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "presentation/message_page.h"
#include "presentation/message_layout.h"
#include "display/dxg.h"
#include "display/ordering_table.h"
#include "display/pixel_format.h"
#include "display/prim_buffer.h"
#include "display/render_hooks.h"
#include "display/screen_transition.h"
#include "gamedata/playdata.h"
#include "platform/display_device.h"
#include "platform/qt_app.h"
#include "platform/qt_display.h"
#include "bench/bench_support.h"
#include "platform/text_encoding.h"
#include "engine/task.h"
#include "foundation/random.h"
#include "presentation/action.h"
#include "presentation/display_actions.h"
#include "presentation/picture_setting.h"
#include "presentation/screen_composition.h"
#include "presentation/standins.h"
#include "presentation/text_window.h"
#include "tests/support/picture_fixture.h"
#include "presentation/widgets.h"
#include "engine/command_input.h"
#include "gamedata/records.h"
#include "display/input_state.h"
#include "platform/cpu_features.h"

namespace {

// Times the software display's drawing at 32 and 16 bits, beside references that move similar
// amounts of memory with memset and memcpy. Up prepares the window, hooks, font and sprite;
// SceneUp builds on it, and EffectSceneUp and PanelUp build on SceneUp. Each remembers the depth
// it last prepared, so repeated trial runs at one depth reuse the surfaces. A full frame puts
// primitives into g_OrderTable, by hand or by walking the actions, then draws the table and
// presents the back surface. The action list, the play data and the surfaces are shared by all the
// scenes, so the order in which they run matters.
struct BenchSlot {
    SLOTSURFACES s;
};
BenchSlot g_slot;
DisplayFont* g_font = nullptr;
DisplayWindow* g_window = nullptr;
uint32_t g_depth = 0;
std::string g_text;

// The renderer passes back the slot pointer that InsertSprites stored, which really points to a
// BenchSlot, so the two casts must agree. The surface pointers are copied out, while g_slot keeps
// them for release in Up.
int GetSlot(const PICTURE_SLOT* slot, SLOTSURFACES* out) {
    *out = reinterpret_cast<const BenchSlot*>(slot)->s;
    return 1;
}
// Knows row 2 alone, the row that the text primitive, the message and the text window here ask
// for; for other rows it returns 0 and leaves the output untouched.
int FontRow(uint32_t row, FONTROWINFO* out) {
    if (row != 2) return 0;
    *out = FONTROWINFO{g_font, 11, 22};
    return 1;
}

// Works in two parts: window, hooks, font and text are made once per process, with g_window as the
// mark, and the sprite surface is made again whenever the depth changes.
void Up(uint32_t depth) {
    // Static because SetRenderHooks gets its address and the drawing happens after this function
    // has returned.
    static RENDERHOOKS hooks;
    if (!g_window) {
        g_window = BenchDisplayWindow();
        // Starts from the default table, so that the hooks not replaced below keep working.
        hooks = GetDefaultRenderHooks();
        hooks.lpfnGetSlotSurfaces = GetSlot;
        hooks.lpfnGetFontRow = FontRow;
        SetRenderHooks(&hooks);
        g_font = DisplayFontCreate("SimSun", 22, 400);
        std::string line;
        for (int i = 0; i < 8; ++i) line += "ab中文"; // 16 single bytes and 8 double-byte characters
        line = Utf8ToCp936(line);
        g_text = line + "\n" + line + "\n" + line + "\n" + line;
    }
    // The same depth again costs nothing, which matters because a benchmark function is entered
    // several times while its iteration count is being found.
    if (g_depth == depth) return;
    // The old sprite belongs to the former depth, so it is released and its slot cleared before
    // the display is switched.
    if (g_slot.s.lpBase) SurfaceRelease(g_slot.s.lpBase);
    g_slot.s = SLOTSURFACES{};
    BenchDisplayAtDepth(depth);
    g_slot.s.lpBase = Dxg_CreateSurface(64, 64, 1, 0);
    g_slot.s.wWidth = g_slot.s.wHeight = 64;
    FillSurfaceRect(g_slot.s.lpBase, nullptr, 0x406080);
    DisplayRect hole{16, 16, 48, 48};
    // The hole is 32x32 of 64x64 pixels, so a quarter of each sprite is skipped by the key.
    SurfaceColorFill(g_slot.s.lpBase, &hole, 0);  // a transparent middle
    g_depth = depth;
}

// Puts all sprites into table slot 10, taking their memory from g_PrimBuffer. The caller has to
// reset that buffer before each new set, or the sets would pile up in it.
void InsertSprites() {
    for (int i = 0; i < 100; ++i) {
        auto* p = static_cast<SPRITEPRIM*>(AllocPrim(&g_PrimBuffer, sizeof(SPRITEPRIM)));
        // The buffer's memory is reused from frame to frame, so stale fields must go. A width and
        // height left at zero mean the picture's own size.
        std::memset(p, 0, sizeof *p);
        p->head.byType = PRIM_SPRITE;
        // Spreads the sprites in a fixed pattern: i = 11 gives x = 583 % 560 = 23 and y = 407 %
        // 400 = 7. Plain sprites end at 623 and 463 at the latest, and the enlarged ones, which
        // start no further than 532 and 375, also stay inside 640x480.
        p->nX = static_cast<int16_t>((i * 53) % 560);
        p->nY = static_cast<int16_t>((i * 37) % 400);
        p->byAlpha = 255;
        p->lpSlot = reinterpret_cast<const PICTURE_SLOT*>(&g_slot);
        // Sprites 70 to 84 are enlarged by half, from 64 to 96 pixels.
        if (i >= 70 && i < 85) p->wWidth = p->wHeight = 96;
        if (i >= 85) p->byMirror = 1;
        AddPrim(g_OrderTable, 10, p);
    }
}

// Lives outside the function because the order table holds its address until the table is drawn or
// cleared.
TEXTPRIM g_textPrim;
void InsertText() {
    std::memset(&g_textPrim, 0, sizeof g_textPrim);
    g_textPrim.head.byType = PRIM_TEXT;
    g_textPrim.head.byRed = g_textPrim.head.byGreen = g_textPrim.head.byBlue = 255;
    g_textPrim.nX = 20;
    g_textPrim.nY = 300;
    g_textPrim.nClipX = 20;
    g_textPrim.nClipY = 300;
    g_textPrim.nClipWidth = 600;
    // Four lines of the 22-pixel font: 4 x 22 = 88.
    g_textPrim.nClipHeight = 88;
    // The primitive stores just the pointer, so g_text must stay unchanged as long as the
    // primitive is in use.
    g_textPrim.lpText = g_text.c_str();
    g_textPrim.byFont = 2;
    AddPrim(g_OrderTable, 125, &g_textPrim);
}

void Present() {
    DisplayRect all{0, 0, 640, 480};
    DisplayWindowPresent(g_window, g_lpDDSBack, all);
}

void Frame(benchmark::State& state) {
    Up(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        // Table and buffer are reset together before anything is inserted. Old links left in the
        // table would lead into buffer memory that the new sprites overwrite.
        ClearOTag(g_OrderTable, OT_SLOTS);
        ResetPrimBuffer(&g_PrimBuffer);
        InsertSprites();
        InsertText();
        DrawOTag(g_OrderTable, 0);  // includes the clear
        Present();
    }
    state.SetItemsProcessed(state.iterations());
}

void ClearOnly(benchmark::State& state) {
    Up(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) Dxg_ClearBackBuffer(0);
    state.SetItemsProcessed(state.iterations());
}

// Inserts the sprites once and then draws the same chain again in each iteration, leaving out the
// insertion, the clear and the present.
void SpritesOnly(benchmark::State& state) {
    Up(static_cast<uint32_t>(state.range(0)));
    ClearOTag(g_OrderTable, OT_SLOTS);
    ResetPrimBuffer(&g_PrimBuffer);
    InsertSprites();
    uintptr_t* first = reinterpret_cast<uintptr_t*>(g_OrderTable[10]);
    for (auto _ : state) {
        for (auto* w = first; w; w = reinterpret_cast<uintptr_t*>(reinterpret_cast<OTPRIM*>(w)->lpLink)) {
            // A link with one of its two low bits set is not taken as a primitive's address and
            // ends the walk, as a null link does.
            if (reinterpret_cast<uintptr_t>(w) & 3) break;
            DrawPrimSprite(reinterpret_cast<SPRITEPRIM*>(w));
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// InsertText serves here to fill g_textPrim. The drawing goes straight to the primitive and does
// not walk the order table.
void TextOnly(benchmark::State& state) {
    Up(static_cast<uint32_t>(state.range(0)));
    InsertText();
    for (auto _ : state) DrawPrimText(&g_textPrim);
    state.SetItemsProcessed(state.iterations());
}

void PresentOnly(benchmark::State& state) {
    Up(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) Present();
    state.SetItemsProcessed(state.iterations());
}

// The physical limit: the same memory traffic with memset and memcpy.
void Reference(benchmark::State& state) {
    const size_t bpp = state.range(0) == 32 ? 4 : 2;
    std::vector<uint8_t> back(640 * 480 * bpp), window(640 * 480 * 4), sprite(96 * 96 * bpp);
    for (auto _ : state) {
        std::memset(back.data(), 0, back.size());
        for (int i = 0; i < 100; ++i) {
            size_t n = (i >= 70 && i < 85 ? 96 * 96 : 64 * 64) * bpp;
            // Each copy starts 4096 bytes further on, to touch different memory. The modulo keeps
            // the copy inside the buffer; with these sizes it does not wrap, as the last offset is
            // 99 x 4096 = 405504 and the smallest limit is 614400 - 18432 = 595968.
            std::memcpy(back.data() + (i * 4096) % (back.size() - n), sprite.data(), n);
        }
        std::memcpy(window.data(), back.data(), back.size());
        // The window image has 4 bytes per pixel at both depths. A 16-bit frame holds 614400
        // bytes, so a second copy is needed to write the full 1228800.
        if (bpp == 2) std::memcpy(window.data() + back.size(), back.data(), back.size());
        // Makes the result count as used, so that the compiler cannot drop the copies.
        benchmark::DoNotOptimize(window.data());
    }
    state.SetItemsProcessed(state.iterations());
}


// ---------------------------------------------------------------- the scene of display actions

DisplaySurface* g_scenePicture = nullptr;
DisplaySurface* g_sceneSheet = nullptr;
uint32_t g_sceneDepth = 0;
// Filled once and kept, because the text window's action points into it.
std::string g_windowText;

// Calls Up first, since the surfaces below must be made at the new depth. The pool, the tasks and
// the screen record are set up once; the pictures and the action list are built again when the
// depth changes.
void SceneUp(uint32_t depth) {
    Up(depth);
    static bool once = false;
    if (!once) {
        PicturesUp(2);
        CreateActionPool();
        CreateTaskBuffers();
        g_lpMainTask->nStackTop = 0;
        uint8_t* scrn = GetCurrentScrnState()->abyScrnRecord;
        const uint32_t one = 1, sheet = 1, pair[2] = {0xFFFFFF, 0};
        std::memcpy(scrn, &one, 4);
        // Picture number 1 is the one under which the sheet is loaded further down.
        std::memcpy(scrn + SCRN_OFS_SYSGRAPHIC, &sheet, 4);
        std::memcpy(scrn + SCRN_OFS_SYSGRAPHIC_ON, &one, 4);
        std::memcpy(scrn + SCRN_OFS_COLOURS, pair, 8);
        for (int i = 0; i < 12; ++i) g_windowText += Utf8ToCp936("选项");
        once = true;
    }
    // At an unchanged depth the action list is left as it stands, with the counts the last run
    // reached.
    if (g_sceneDepth == depth) return;
    if (g_scenePicture) SurfaceRelease(g_scenePicture);
    if (g_sceneSheet) SurfaceRelease(g_sceneSheet);
    g_scenePicture = Dxg_CreateSurface(128, 128, 1, 0);
    FillSurfaceRect(g_scenePicture, nullptr, 0x806040);
    DisplayRect hole{32, 32, 96, 96};
    SurfaceColorFill(g_scenePicture, &hole, 0);
    g_sceneSheet = Dxg_CreateSurface(240, 640, 1, 0);
    FillSurfaceRect(g_sceneSheet, nullptr, 0x304070);
    // The numbers 0 and 1 tie the surfaces to their users: the picture displays name 0 as their
    // handle, and the screen record names 1.
    LoadFixturePicture(0, g_scenePicture, 128, 128);
    LoadFixturePicture(1, g_sceneSheet, 240, 640);
    g_sceneDepth = depth;

    InitActionList();
    for (int i = 0; i < 20; ++i) {
        auto* a = reinterpret_cast<ACTPICTURE*>(CreateAction(ACTST_PICTURE));
        a->nSlot = i;
        DISPWORK* w = PictureDisplay(reinterpret_cast<ACTION*>(a));
        PICTURESETTING s = EmptySetting();
        s.dwHandle = 0;
        s.wKind = PSKIND_PICTURE;
        // Five columns 120 pixels apart and four rows 110 apart: display 7 stands at 240, 110.
        s.nX = static_cast<int16_t>((i % 5) * 120);
        s.nY = static_cast<int16_t>((i / 5) * 110);
        s.bySlot = 20;
        // Both ends start out equal, and then one value is changed, so each display tweens a
        // single thing: the first ten start 200 pixels to the left, the others end at 150 %.
        w->inStart = w->inEnd = s;
        if (i < 10) w->inStart.nX = static_cast<int16_t>(s.nX - 200);
        else w->inEnd.wZoomX = w->inEnd.wZoomY = 150;
        w->outStart = w->outEnd = EmptySetting();
    }
    const MSGRECT r{8, 30, 632, 450};
    std::string line;
    for (int i = 0; i < 8; ++i) line += "ab中文";
    line = Utf8ToCp936(line);
    LayoutMessage((line + "\n" + line + "\n" + line + "\n" + line).c_str(), &r, 0, 2, 0, 5, 0, 0, nullptr, 0);
    auto* m = reinterpret_cast<ACTMESSAGE*>(CreateAction(ACTST_MESSAGE));
    // The same rectangle as r, given as a size: 632 - 8 = 624 and 450 - 30 = 420.
    m->nLeft = 8, m->nTop = 30, m->nWidth = 624, m->nHeight = 420;
    ACTION* tw = CreateAction(ACTST_TEXTWINDOW);
    TEXTWINDOW w{};
    w.wKey = 1;
    w.nX = 24, w.nY = 400;
    w.byColumns = 24, w.byRows = 2;
    w.byFont = 2;
    w.lpText = g_windowText.c_str();
    // The clip box is the text area in 24-pixel cells: 24 columns make 576 and 2 rows make 48.
    w.nClipX = 24, w.nClipY = 400, w.nClipWidth = 576, w.nClipHeight = 48;
    // The window is written straight into the action's work bytes. The local copy may go away,
    // because its text pointer leads to g_windowText.
    std::memcpy(tw->abyWork, &w, sizeof w);
}

// Every picture display keeps tweening: the counts restart each frame.
void RestartTweens() {
    for (ACTION* a = ActionFromIndex(g_lpActionList); a; a = ActionFromIndex(a->lpNext))
        if (a->wState == ACTST_PICTURE) {
            auto* p = reinterpret_cast<ACTPICTURE*>(a);
            p->wTotal = 30;
            // The result lies between 1 and 30, so the count is never 0 when a walk begins and
            // stays within wTotal. Stepping by 8 also varies the tween's position: 8 becomes 16,
            // and 24 becomes 2.
            p->wRemaining = static_cast<uint16_t>(1 + (p->wRemaining + 7) % 30);
        }
}

void SceneFrame(benchmark::State& state) {
    SceneUp(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        RestartTweens();
        ExecuteAllActions();
        DrawOTag(g_OrderTable, 0);
        Present();
    }
    state.SetItemsProcessed(state.iterations());
}

// The same walk as in SceneFrame without drawing and presenting, so the difference between the two
// is the cost of the pixels.
void SceneWalk(benchmark::State& state) {
    SceneUp(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        RestartTweens();
        ExecuteAllActions();
        benchmark::DoNotOptimize(g_OrderTable[20]);
    }
    state.SetItemsProcessed(state.iterations());
}

// The scene's pixel traffic with memset and memcpy: the clear, 20 pictures of up to 192x192, the
// window's 2 x 26 x 4 cells of 24x24 and the present copy.
void SceneReference(benchmark::State& state) {
    const size_t bpp = state.range(0) == 32 ? 4 : 2;
    std::vector<uint8_t> back(640 * 480 * bpp), window(640 * 480 * 4), sprite(192 * 192 * bpp);
    for (auto _ : state) {
        std::memset(back.data(), 0, back.size());
        for (int i = 0; i < 20; ++i) {
            // The zooming pictures are counted at the middle of their range: 125 % of 128 is 160.
            size_t n = (i < 10 ? 128 * 128 : 160 * 160) * bpp;
            std::memcpy(back.data() + (i * 8192) % (back.size() - n), sprite.data(), n);
        }
        // At 32 bits a cell is 24 x 24 x 4 = 2304 bytes, so the cells lie end to end. At 16 bits
        // each fills half its step. The last one ends at 479232 at most, inside either buffer.
        for (int i = 0; i < 2 * 26 * 4; ++i) std::memcpy(back.data() + i * 2304, sprite.data(), 24 * 24 * bpp);
        std::memcpy(window.data(), back.data(), back.size());
        if (bpp == 2) std::memcpy(window.data() + back.size(), back.data(), back.size());
        benchmark::DoNotOptimize(window.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// ---------------------------------------------------------------- the scene with effect and snow

// The scene, plus a screen effect from normal to sepia held at strength 128 (so the sepia filter
// and the cross-fade both run) and the snow at its steady state (seed 1, 1,200 frames run first).
uint32_t g_effectDepth = 0;
// Kept so that the timed loop can set the effect's count again; the action itself belongs to the
// pool.
ACTEFFECT* g_effect = nullptr;

// Adds the effect and the weather to the list that SceneUp has built. A new depth makes SceneUp
// empty that list, so both actions have to be created again here.
void EffectSceneUp(uint32_t depth) {
    SceneUp(depth);
    if (g_effectDepth == depth) return;
    // The built-in pictures are made again at the new depth, as a display switch does.
    for (uint32_t i = 0; i < PICSLOT_SYSTEM_COUNT; ++i) {
        PICTURE_SLOT& slot = g_lpSystemPictureSlots[i];
        if (slot.base) SurfaceRelease(slot.base);
        // Blanking the slot after the release leaves no pointer to a surface that is gone, and the
        // empty base shows that the picture has to be made.
        slot = PICTURE_SLOT{};
    }
    g_effect = reinterpret_cast<ACTEFFECT*>(CreateAction(ACTST_EFFECT));
    g_effect->wEffectA = SCREENEFF_NORMAL;
    g_effect->wEffectB = SCREENEFF_SEPIA;
    g_effect->wTotal = 255;
    reinterpret_cast<ACTWEATHER*>(CreateAction(ACTST_WEATHER))->wKind = 514;
    // A fixed seed, set before the first walk, gives the same snow in each run and at both depths.
    SeedRandom(1);
    for (int f = 0; f < 1200; ++f) {
        // Put back before each walk, so that the effect neither advances nor ends during the
        // run-in.
        g_effect->wRemaining = 129;
        ExecuteAllActions();
    }
    g_effectDepth = depth;
}

// Walks the whole list and counts the particle actions. It is called after the timed loop, so it
// adds nothing to the measured time.
size_t Flakes() {
    size_t n = 0;
    for (ACTION* a = ActionFromIndex(g_lpActionList); a; a = ActionFromIndex(a->lpNext)) n += a->wState == ACTST_PARTICLE;
    return n;
}

void EffectSceneFrame(benchmark::State& state) {
    EffectSceneUp(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        RestartTweens();
        g_effect->wRemaining = 129;
        ExecuteAllActions();
        DrawOTag(g_OrderTable, 0);
        Present();
    }
    state.counters["flakes"] = static_cast<double>(Flakes());
    state.SetItemsProcessed(state.iterations());
}

// The scene's traffic, plus the effect's copies (two copies of the frame, the filter's pass over one,
// the cross-fade reading two and writing one) and the flakes' 16x16 pixels.
void EffectSceneReference(benchmark::State& state) {
    const size_t bpp = state.range(0) == 32 ? 4 : 2, frame = 640 * 480 * bpp;
    std::vector<uint8_t> back(frame), window(640 * 480 * 4), sprite(192 * 192 * bpp), s0(frame), s1(frame);
    for (auto _ : state) {
        std::memset(back.data(), 0, back.size());
        for (int i = 0; i < 20; ++i) {
            size_t n = (i < 10 ? 128 * 128 : 160 * 160) * bpp;
            std::memcpy(back.data() + (i * 8192) % (back.size() - n), sprite.data(), n);
        }
        for (int i = 0; i < 2 * 26 * 4; ++i) std::memcpy(back.data() + i * 2304, sprite.data(), 24 * 24 * bpp);
        for (int i = 0; i < 50; ++i) std::memcpy(back.data() + i * 4096, sprite.data(), 16 * 16 * bpp);
        std::memcpy(s0.data(), back.data(), frame);
        std::memcpy(s1.data(), back.data(), frame);
        // Source and target overlap, being 64 bytes apart in one buffer, so this has to be memmove
        // and not memcpy.
        std::memmove(s1.data(), s1.data() + 64, frame - 64);
        std::memcpy(back.data(), s0.data(), frame);
        std::memcpy(back.data(), s1.data(), frame);
        std::memcpy(window.data(), back.data(), back.size());
        if (bpp == 2) std::memcpy(window.data() + back.size(), back.data(), back.size());
        benchmark::DoNotOptimize(window.data());
    }
    state.SetItemsProcessed(state.iterations());
}
// ---------------------------------------------------------------- the command-input screen

DisplaySurface* g_panelBack = nullptr;
DisplaySurface* g_panelIcon = nullptr;
uint32_t g_panelDepth = 0;

// Fills the fields the panel needs and leaves the rest empty. A caller passes zero for width and
// height to show the whole picture, and a size to show a part of it.
PICTURESETTING PanelPicture(uint32_t handle, int16_t x, int16_t y, uint16_t w, uint16_t h) {
    PICTURESETTING s = EmptySetting();
    s.dwHandle = handle;
    s.wKind = PSKIND_PICTURE;
    s.nX = x;
    s.nY = y;
    s.wWidth = w;
    s.wHeight = h;
    return s;
}

// A 640x480 background, three part groups (640x64, 640x160, 160x240 of the background), 12 keyed
// 96x96 icons with one hovered at 120 %, six clock and calendar cells, five buttons, a name plate
// and the cursor state of the running command input.
void PanelUp(uint32_t depth) {
    SceneUp(depth);
    // The depth guards just the two surfaces. The actions below are built anew on every call,
    // unlike those of SceneUp.
    if (g_panelDepth != depth) {
        if (g_panelBack) SurfaceRelease(g_panelBack);
        if (g_panelIcon) SurfaceRelease(g_panelIcon);
        g_panelBack = Dxg_CreateSurface(640, 480, 1, 0);
        FillSurfaceRect(g_panelBack, nullptr, 0x405060);
        g_panelIcon = Dxg_CreateSurface(96, 96, 1, 0);
        FillSurfaceRect(g_panelIcon, nullptr, 0x60A040);
        DisplayRect hole{32, 32, 64, 64};
        SurfaceColorFill(g_panelIcon, &hole, 0);
        LoadFixturePicture(2, g_panelBack, 640, 480);
        LoadFixturePicture(3, g_panelIcon, 96, 96);
        g_panelDepth = depth;
    }
    // Drops the scene's actions and any icons that PanelHitTests added. SceneUp fills the list
    // again only when the depth changes.
    InitActionList();
    g_lpMainTask->dwState = 5;
    g_lpActiveTask = g_lpMainTask;
    auto* b = reinterpret_cast<ACTBACKGROUND*>(CreateAction(ACTST_BACKGROUND));
    const PICTURESETTING back = PanelPicture(2, 0, 0, 0, 0);
    std::memcpy(b->abySetting, &back, sizeof back);
    // Each row holds the action state, the y position, the width and the height. The bands run
    // from 0 to 64, 320 to 480 and 64 to 304, so they do not overlap.
    const struct {
        uint16_t state;
        int16_t y;
        uint16_t w, h;
    } groups[3] = {{ACTST_PARTS_A, 0, 640, 64}, {ACTST_PARTS_B, 320, 640, 160}, {ACTST_PARTS_C, 64, 160, 240}};
    for (const auto& g : groups) {
        ACTION* a = CreateAction(g.state);
        const PICTURESETTING s = PanelPicture(2, 0, g.y, g.w, g.h);
        std::memcpy(a->abyWork, &s, sizeof s);
    }
    for (int i = 0; i < 12; ++i) {
        auto* a = reinterpret_cast<ACTCMDPANEL*>(CreateAction(ACTST_CMDPANEL));
        // Four columns and three rows, 110 pixels apart: icon 5 stands at 270, 190.
        const PICTURESETTING s = PanelPicture(3, static_cast<int16_t>(160 + (i % 4) * 110), static_cast<int16_t>(80 + (i / 4) * 110), 0, 0);
        std::memcpy(a->abyItem + CMDITEM_OFS_NORMAL, &s, sizeof s);
        // Both states use the same picture, so the hovered icon costs more through its scaling
        // alone.
        std::memcpy(a->abyItem + CMDITEM_OFS_HOVER, &s, sizeof s);
        const uint32_t flags = 3;
        std::memcpy(a->abyItem + CMDITEM_OFS_FLAGS, &flags, 4);
        a->byIcon = static_cast<uint8_t>(i);
        a->byHover = i == 5;
    }
    // The odd numbers 1 to 11 give six cells, at x = 60, 140 and so on up to 460.
    for (uint8_t k = 1; k <= 12; k += 2) {
        auto* w = reinterpret_cast<ACTWIDGET*>(GetWidgetAction(6, k, 0));
        const PICTURESETTING s = PanelPicture(0, static_cast<int16_t>(20 + 40 * k), 20, 0, 0);
        std::memcpy(w->abySetting, &s, sizeof s);
    }
    for (uint8_t t = 3; t <= 7; ++t) {
        auto* w = reinterpret_cast<ACTWIDGET*>(GetWidgetAction(5, t, 0));
        PICTURESETTING s;
        InitIconLabel(&s, 1, 400 + 50 * (t - 3), 440, t);
        std::memcpy(w->abySetting, &s, sizeof s);
    }
    auto* plate = reinterpret_cast<ACTWIDGET*>(GetWidgetAction(5, 2, 0));
    plate->nOwner = -3;
    GetAction(ACTST_CURSOR);
    auto* scrn = reinterpret_cast<SCRN_RECORD*>(GetCurrentScrnState()->abyScrnRecord);
    scrn->dwSystemGraphic = 1;
    scrn->dwUseSystemGraphic = 1;
}

void PanelFrame(benchmark::State& state) {
    PanelUp(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        ExecuteAllActions();
        DrawOTag(g_OrderTable, 0);
        Present();
    }
    state.SetItemsProcessed(state.iterations());
}

void PanelWalk(benchmark::State& state) {
    PanelUp(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        ExecuteAllActions();
        benchmark::DoNotOptimize(g_OrderTable[120]);
    }
    state.SetItemsProcessed(state.iterations());
}

// The widget and panel hit tests of a frame over 32 icons.
void PanelHitTests(benchmark::State& state) {
    PanelUp(static_cast<uint32_t>(state.range(0)));
    // Brings the 12 icons of PanelUp to 32. The new ones overlap, being 19 pixels apart and 96
    // wide.
    for (int i = 12; i < 32; ++i) {
        auto* a = reinterpret_cast<ACTCMDPANEL*>(CreateAction(ACTST_CMDPANEL));
        const PICTURESETTING s = PanelPicture(3, static_cast<int16_t>(i * 19), 400, 0, 0);
        std::memcpy(a->abyItem + CMDITEM_OFS_NORMAL, &s, sizeof s);
        a->byIcon = static_cast<uint8_t>(i);
    }
    // The point 330, 260 falls on icon 5 at 270, 190. That is 60, 70 within the icon, outside its
    // transparent middle, which ends at 64.
    g_Input.x = 330;
    g_Input.y = 260;
    for (auto _ : state) {
        benchmark::DoNotOptimize(HitTestWidgetActions(5));
        const uint8_t* item = nullptr;
        benchmark::DoNotOptimize(PanelHitTest(&item));
    }
    state.SetItemsProcessed(state.iterations());
}

// The panel frame's pixel traffic with memset and memcpy: background, the three groups, 12 icons
// (one at 115x115), the cells and buttons, and the present copy.
void PanelReference(benchmark::State& state) {
    const size_t bpp = state.range(0) == 32 ? 4 : 2;
    std::vector<uint8_t> back(640 * 480 * bpp), window(640 * 480 * 4), picture(640 * 480 * bpp);
    for (auto _ : state) {
        std::memcpy(back.data(), picture.data(), back.size());
        const size_t parts[3] = {640 * 64, 640 * 160, 160 * 240};
        for (size_t n : parts) std::memcpy(back.data(), picture.data(), n * bpp);
        // The hovered icon is copied at 120 % of its size: 96 x 1.2 is about 115.
        for (int i = 0; i < 12; ++i) std::memcpy(back.data() + i * 8192, picture.data(), (i == 5 ? 115 * 115 : 96 * 96) * bpp);
        for (int i = 0; i < 20; ++i) std::memcpy(back.data() + i * 4096, picture.data(), 48 * 24 * bpp);
        std::memcpy(window.data(), back.data(), back.size());
        if (bpp == 2) std::memcpy(window.data() + back.size(), back.data(), back.size());
        benchmark::DoNotOptimize(window.data());
    }
    state.SetItemsProcessed(state.iterations());
}
}  // namespace

// One screen-transition frame (the clear, the drawing from system surfaces 2 and 3, the present into
// the window image) halfway through a 30-frame change, by transition word and direction, with the
// rows of the best vector level, and again with the plain rows.
void TransitionAtLevel(benchmark::State& state, int level) {
    // Needs just the display from Up, not the action scenes. The state's three arguments are the
    // depth, the transition word and the direction.
    Up(static_cast<uint32_t>(state.range(0)));
    TRANSWORK w{};
    w.dwSetting = 1;
    w.byAlpha = 255;
    w.wDuration = 30;
    // 15 of 30 frames remain, which holds the change at its halfway point for all iterations.
    w.wRemaining = 15;
    w.setting = TRANSSETTING{static_cast<uint16_t>(state.range(1)), static_cast<uint16_t>(state.range(2)), 0, 30};
    CpuForceVectorLevel(level);
    for (auto _ : state) {
        // Set before each draw, so that every iteration begins in the same play mode whatever the
        // draw leaves behind.
        GetPlayData()->dwPlayMode = PLAYMODE_TRANSITION;
        DrawScreenTransition(&w);
    }
    // The level applies to the whole process, so the choice of the best one is given back for the
    // benchmarks that follow.
    CpuForceVectorLevel(-1);
    state.SetItemsProcessed(state.iterations());
}
void Transition(benchmark::State& state) { TransitionAtLevel(state, -1); }
void TransitionPlain(benchmark::State& state) { TransitionAtLevel(state, CPUVEC_PLAIN); }

// Twelve combinations of depth and word with direction 0, plus two words with a direction of their
// own at both depths, make 16 cases. The order of the arguments must match the range indices in
// TransitionAtLevel.
void TransitionCases(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{32, 16}, {0x102, 0x202, 0x302, 0x502, 0x802, 0xA02}, {0}});
    b->Args({32, 0x602, 3})->Args({16, 0x602, 3})->Args({32, 0x702, 1})->Args({16, 0x702, 1});
}

// The yardstick of a transition frame: the clear, a copy of each source surface and the window copy.
void TransitionReference(benchmark::State& state) {
    const size_t bpp = state.range(0) == 32 ? 4 : 2;
    std::vector<uint8_t> back(640 * 480 * bpp), s2(back.size(), 1), s3(back.size(), 2), window(640 * 480 * 4);
    for (auto _ : state) {
        std::memset(back.data(), 0, back.size());
        std::memcpy(back.data(), s2.data(), back.size());
        std::memcpy(back.data(), s3.data(), back.size());
        std::memcpy(window.data(), back.data(), back.size());
        if (bpp == 2) std::memcpy(window.data() + back.size(), back.data(), back.size());
        benchmark::DoNotOptimize(window.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// Running 32 and then 16 changes the depth between the two cases, which makes the scene be built
// again for each.
BENCHMARK(EffectSceneFrame)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(EffectSceneReference)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(Frame)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(Transition)->Apply(TransitionCases)->Unit(benchmark::kMicrosecond);
BENCHMARK(TransitionPlain)->Apply(TransitionCases)->Unit(benchmark::kMicrosecond);
BENCHMARK(TransitionReference)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClearOnly)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(SpritesOnly)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(TextOnly)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(PresentOnly)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(Reference)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(SceneFrame)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(SceneWalk)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(SceneReference)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(PanelFrame)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(PanelWalk)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(PanelHitTests)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(PanelReference)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);
