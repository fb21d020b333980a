// One frame of the software display: the clear, 100 keyed 64x64 sprites (70 plain, 15 scaled to
// 96x96, 15 mirrored), one text primitive of 4 lines x 32 bytes at font row 2, and the present
// copy into the window image; each pass alone too, and the memset/memcpy reference of the same
// memory traffic. Frames per second are reported as items per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/dxg.h"
#include "display/ordering_table.h"
#include "display/pixel_format.h"
#include "display/prim_buffer.h"
#include "display/render_hooks.h"
#include "gamedata/playdata.h"
#include "platform/display_device.h"
#include "platform/qt_app.h"
#include "platform/qt_display.h"
#include "platform/text_encoding.h"

namespace {

struct BenchSlot {
    SLOTSURFACES s;
};
BenchSlot g_slot;
DisplayFont* g_font = nullptr;
DisplayWindow* g_window = nullptr;
uint32_t g_depth = 0;
std::string g_text;

int GetSlot(const PICTURE_SLOT* slot, SLOTSURFACES* out) {
    *out = reinterpret_cast<const BenchSlot*>(slot)->s;
    return 1;
}
int FontRow(uint32_t row, FONTROWINFO* out) {
    if (row != 2) return 0;
    *out = FONTROWINFO{g_font, 11, 22};
    return 1;
}

void Up(uint32_t depth) {
    static RENDERHOOKS hooks;
    if (!g_window) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QtEnsureApplication();
        CreatePlayData();
        PLAYDATA* pd = GetPlayData();
        pd->rcView[0] = pd->rcView[1] = 0;
        pd->rcView[2] = 640;
        pd->rcView[3] = 480;
        CreatePrimBuffer(&g_PrimBuffer, PRIMBUFFER_INITIAL);
        g_window = DisplayWindowCreate(nullptr);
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
    if (g_depth == depth) return;
    if (g_slot.s.lpBase) SurfaceRelease(g_slot.s.lpBase);
    g_slot.s = SLOTSURFACES{};
    for (int i = 0; i < 4; ++i) {
        if (auto* s = GetSystemDisplaySurface(i)) SurfaceRelease(s);
        SetSystemSurface(i, nullptr);
    }
    Dxg_Cleanup3DEnvironment();
    for (auto& d : g_DxgDevices) d = DXGDEVICEINFO{};
    g_dwDxgDevicesSeen = g_dwDxgDeviceCount = 0;
    DisplaySetFormat(DisplayFormatForDepth(depth));
    g_dwDesktopBpp = DisplayGetDesktopBpp();
    Dxg_EnumerateDevices(nullptr);
    Dxg_SelectDefaultDevice(&g_lpDxgDevice, 0);
    Dxg_Initialize3DEnvironment(g_window);
    DetectPixelFormat(0);
    g_bDxgActive = g_bDxgReady = 1;
    g_slot.s.lpBase = Dxg_CreateSurface(64, 64, 1, 0);
    g_slot.s.wWidth = g_slot.s.wHeight = 64;
    FillSurfaceRect(g_slot.s.lpBase, nullptr, 0x406080);
    DisplayRect hole{16, 16, 48, 48};
    SurfaceColorFill(g_slot.s.lpBase, &hole, 0);  // a transparent middle
    CheckDrawSurfaces();
    g_depth = depth;
}

void InsertSprites() {
    for (int i = 0; i < 100; ++i) {
        auto* p = static_cast<SPRITEPRIM*>(AllocPrim(&g_PrimBuffer, sizeof(SPRITEPRIM)));
        std::memset(p, 0, sizeof *p);
        p->head.byType = PRIM_SPRITE;
        p->nX = static_cast<int16_t>((i * 53) % 560);
        p->nY = static_cast<int16_t>((i * 37) % 400);
        p->byAlpha = 255;
        p->lpSlot = reinterpret_cast<const PICTURE_SLOT*>(&g_slot);
        if (i >= 70 && i < 85) p->wWidth = p->wHeight = 96;
        if (i >= 85) p->byMirror = 1;
        AddPrim(g_OrderTable, 10, p);
    }
}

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
    g_textPrim.nClipHeight = 88;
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

void SpritesOnly(benchmark::State& state) {
    Up(static_cast<uint32_t>(state.range(0)));
    ClearOTag(g_OrderTable, OT_SLOTS);
    ResetPrimBuffer(&g_PrimBuffer);
    InsertSprites();
    uintptr_t* first = reinterpret_cast<uintptr_t*>(g_OrderTable[10]);
    for (auto _ : state) {
        for (auto* w = first; w; w = reinterpret_cast<uintptr_t*>(reinterpret_cast<OTPRIM*>(w)->lpLink)) {
            if (reinterpret_cast<uintptr_t>(w) & 3) break;
            DrawPrimSprite(reinterpret_cast<SPRITEPRIM*>(w));
        }
    }
    state.SetItemsProcessed(state.iterations());
}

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
            std::memcpy(back.data() + (i * 4096) % (back.size() - n), sprite.data(), n);
        }
        std::memcpy(window.data(), back.data(), back.size());
        if (bpp == 2) std::memcpy(window.data() + back.size(), back.data(), back.size());
        benchmark::DoNotOptimize(window.data());
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(Frame)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClearOnly)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(SpritesOnly)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(TextOnly)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(PresentOnly)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(Reference)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);
