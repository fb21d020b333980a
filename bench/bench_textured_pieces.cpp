// The heavy frame on each device (the textured one and the software one), through the program's
// makers and the renderer: the clear, 100 keyed 64x64 sprites (15 scaled to 96x96, 15 mirrored), a
// 4-line text, a 24x4 and a 12x15 text window with their frames, 60 digit and icon cells, 40 rain
// drops and 30 snowflakes of the built-in weather sheet, 10 sprites at alpha 128, the bands of the
// view (0, 40, 640, 440) and the present copy. Also each part alone: the frames, cells and drops
// (vertex primitives on the textured device, their sprites on the software device), and the rest;
// and the yardstick of memset and memcpy over the same pixels. Frames per second are items per
// second; the second argument is the device (1 textured, 0 software).
//
// Below it, the rasterizer alone: the frames', cells' and drops' rectangles as one list of quads
// against the same rectangles drawn as keyed blits and against memcpy.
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
#include "display/screen_transition.h"
#include "engine/buffered_data.h"
#include "engine/game_main.h"
#include "engine/task.h"
#include "gamedata/playdata.h"
#include "platform/display_device.h"
#include "platform/qt_app.h"
#include "platform/qt_display.h"
#include "platform/text_encoding.h"
#include "presentation/picture_setting.h"
#include "presentation/picture_slot.h"
#include "presentation/screen_composition.h"
#include "presentation/system_graphic.h"
#include "presentation/text_window.h"
#include "presentation/weather.h"
#include "shell/display_hooks.h"
#include "tests/support/picture_fixture.h"
#include "bench/bench_support.h"

namespace {

struct Piece {
    DisplayRect src, dst;
    uint32_t alpha;
};

struct Scene {
    uint32_t depth = 0;
    DisplayObject* dd = nullptr;
    DisplaySurface* back = nullptr;
    DisplaySurface* sheet = nullptr;
    Display3DDevice* dev = nullptr;
    std::vector<Piece> pieces;
    std::vector<DisplayTLVertex> opaque, translucent;
};
Scene g_scene;

void Add(std::vector<DisplayTLVertex>& v, const Piece& p) {
    auto u = [](int32_t k) { return (static_cast<float>(k) + 0.5f) / 256.0f; };
    const uint32_t c = p.alpha << 24 | 0xFFFFFF;
    auto vtx = [&](int32_t x, int32_t y, float a, float b) {
        return DisplayTLVertex{static_cast<float>(x), static_cast<float>(y), 1, 1, c, 0, a, b};
    };
    const DisplayTLVertex lt = vtx(p.dst.left, p.dst.top, u(p.src.left), u(p.src.top));
    const DisplayTLVertex lb = vtx(p.dst.left, p.dst.bottom, u(p.src.left), u(p.src.bottom));
    const DisplayTLVertex rt = vtx(p.dst.right, p.dst.top, u(p.src.right), u(p.src.top));
    const DisplayTLVertex rb = vtx(p.dst.right, p.dst.bottom, u(p.src.right), u(p.src.bottom));
    v.insert(v.end(), {lt, lb, rt, lb, rt, rb});
}

void Window(int x, int y, int cols, int rows) {
    for (int frame = 1; frame >= 0; --frame)
        for (int j = -1; j <= rows; ++j)
            for (int i = -1; i <= cols; ++i) {
                const int w = (i < 0 || i == cols) ? 12 : 24, h = (j < 0 || j == rows) ? 12 : 24;
                const int px = i < 0 ? x - 12 : x + 24 * i, py = j < 0 ? y - 12 : y + 24 * j;
                const int sx = 48 * frame + (i < 0 ? 0 : i == cols ? 36 : 12), sy = j < 0 ? 0 : j == rows ? 36 : 12;
                g_scene.pieces.push_back({{sx, sy, sx + w, sy + h}, {px, py, px + w, py + h}, frame ? 127u : 255u});
            }
}

void Up(uint32_t depth) {
    Scene& s = g_scene;
    if (s.depth == depth) return;
    if (s.dev) {
        Display3DDeviceRelease(s.dev);
        SurfaceRelease(s.sheet);
        SurfaceRelease(s.back);
        DisplayObjectRelease(s.dd);
    }
    s = Scene{};
    DisplaySetFormat(DisplayFormatForDepth(depth));
    DisplayObjectCreate(nullptr, &s.dd);
    SurfaceCreate(s.dd, 640, 480, SURFCAPS_OFFSCREENPLAIN | SURFCAPS_3DDEVICE, 0, &s.back);
    SurfaceCreate(s.dd, 256, 256, SURFCAPS_TEXTURE | SURFCAPS_VIDEOMEMORY, 0, &s.sheet);
    SurfaceSetColorKey(s.sheet, true);
    SurfaceColorFill(s.sheet, nullptr, 0x1234);
    const DisplayRect hole{100, 100, 104, 104};
    SurfaceColorFill(s.sheet, &hole, 0);
    Display3DDeviceCreate(s.dd, DISPLAY_TEXTURED_DEVICE_GUID, s.back, &s.dev);
    const uint32_t rs[][2] = {{RS_ALPHABLENDENABLE, 1}, {RS_SRCBLEND, BLEND_SRCALPHA}, {RS_DESTBLEND, BLEND_INVSRCALPHA},
                              {RS_COLORKEYENABLE, 1}, {RS_CULLMODE, CULL_NONE}};
    for (auto& r : rs) Display3DDeviceSetRenderState(s.dev, r[0], r[1]);
    const uint32_t ts[][2] = {{TSS_COLORARG2, TA_DIFFUSE}, {TSS_ALPHAARG1, TA_DIFFUSE}};
    for (auto& t : ts) Display3DDeviceSetTextureStageState(s.dev, 0, t[0], t[1]);
    Display3DDeviceSetTexture(s.dev, 0, s.sheet);
    for (int i = 0; i < 60; ++i) {
        const int x = (i % 20) * 30, y = 10 + (i / 20) * 30, sx = (i % 10) * 24;
        s.pieces.push_back({{sx, 168, sx + 24, 192}, {x, y, x + 24, y + 24}, 255});
    }
    Window(40, 120, 24, 4);
    Window(300, 60, 12, 15);
    for (int i = 0; i < 40; ++i) {
        const int x = (i * 61) % 620, y = (i * 43) % 440;
        s.pieces.push_back({{200, 0, 208, 16}, {x, y, x + 16, y + 32}, 160});
    }
    for (int i = 0; i < 30; ++i) {
        const int x = (i * 71) % 630, y = (i * 29) % 470;
        s.pieces.push_back({{208, 0, 216, 8}, {x, y, x + 8, y + 8}, 200});
    }
    for (const Piece& p : s.pieces) Add(p.alpha == 255 ? s.opaque : s.translucent, p);
    s.depth = depth;
}

void TexturedPieces(benchmark::State& state) {
    Up(static_cast<uint32_t>(state.range(0)));
    Scene& s = g_scene;
    for (auto _ : state) {
        // In the program's order: the frames' translucent backing, then the opaque pieces.
        Display3DDeviceDrawPrimitive(s.dev, s.back, PRIMTYPE_TRIANGLELIST, VERTEXFORMAT_TLVERTEX, s.translucent.data(),
                                     static_cast<uint32_t>(s.translucent.size()), 0);
        Display3DDeviceDrawPrimitive(s.dev, s.back, PRIMTYPE_TRIANGLELIST, VERTEXFORMAT_TLVERTEX, s.opaque.data(),
                                     static_cast<uint32_t>(s.opaque.size()), 0);
    }
    state.SetItemsProcessed(state.iterations());
}

void BlittedPieces(benchmark::State& state) {
    Up(static_cast<uint32_t>(state.range(0)));
    Scene& s = g_scene;
    for (auto _ : state)
        for (const Piece& p : s.pieces) SurfaceBlt(s.back, &p.dst, s.sheet, &p.src, BLTOPT_KEYSRC);
    state.SetItemsProcessed(state.iterations());
}

void PiecesReference(benchmark::State& state) {
    Up(static_cast<uint32_t>(state.range(0)));
    const size_t bpp = state.range(0) == 32 ? 4 : 2;
    std::vector<uint8_t> back(640 * 480 * bpp), src(64 * 64 * bpp);
    for (auto _ : state)
        for (const Piece& p : g_scene.pieces) {
            const size_t row = static_cast<size_t>(p.dst.right - p.dst.left) * bpp;
            for (int y = p.dst.top; y < p.dst.bottom; ++y)
                if (y >= 0 && y < 480 && p.dst.left >= 0 && p.dst.right <= 640)
                    std::memcpy(back.data() + (static_cast<size_t>(y) * 640 + p.dst.left) * bpp, src.data(), row);
            benchmark::DoNotOptimize(back.data());
        }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(TexturedPieces)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BlittedPieces)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(PiecesReference)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- the heavy frame on each device

namespace {

DisplayWindow* g_window = nullptr;
DisplayFont* g_font = nullptr;
std::string g_text;
uint32_t g_heavyKey = 0;

int HeavyFontRow(uint32_t row, FONTROWINFO* out) {
    if (row != 2) return 0;
    *out = FONTROWINFO{g_font, 11, 22};
    return 1;
}

DisplaySurface* OwnedPicture(uint32_t handle, uint32_t w, uint32_t h, uint32_t rgb) {
    DisplaySurface* s = Dxg_CreateSurface(w, h, 1, SURFCAPS_SYSTEMMEMORY);
    FillSurfaceRect(s, nullptr, ColourToPixel(rgb));
    LoadFixturePicture(handle, s, static_cast<uint16_t>(w), static_cast<uint16_t>(h));
    return s;
}

// The framework on the device at the depth, with the program's display hooks (so the textured
// device makes its texture pool), and the pictures: a keyed 64x64 sprite with a transparent middle,
// the 240x640 system graphic of the composition (flat blocks, never black) and the weather sheet.
void HeavyUp(uint32_t depth, bool bTextured) {
    static RENDERHOOKS hooks;
    if (!g_window) {
        g_window = BenchDisplayWindow();
        g_font = DisplayFontCreate("SimSun", 22, 400);
        std::string line;
        for (int i = 0; i < 8; ++i) line += "ab中文";
        line = Utf8ToCp936(line);
        g_text = line + "\n" + line + "\n" + line + "\n" + line;
        PicturesUp(2);
        CreateTaskBuffers();
        g_lpMainTask->nStackTop = 0;
        uint8_t* scrn = GetCurrentScrnState()->abyScrnRecord;
        const uint32_t one = 1, pair[2] = {0xFFFFFF, 0};
        std::memcpy(scrn, &one, 4);
        std::memcpy(scrn + SCRN_OFS_SYSGRAPHIC, &one, 4);
        std::memcpy(scrn + SCRN_OFS_SYSGRAPHIC_ON, &one, 4);
        std::memcpy(scrn + SCRN_OFS_COLOURS, pair, 8);
        hooks = GetRenderHooks();
        hooks.lpfnGetFontRow = HeavyFontRow;
        SetRenderHooks(&hooks);
    }
    const uint32_t key = depth << 1 | (bTextured ? 1 : 0);
    if (g_heavyKey == key) return;
    // The program's release: every slot with its copies and tiles, the system surfaces, the tile
    // pool, then (in the release hook) the texture pool.
    InstallDisplayHooks();
    ReleaseDirectDrawData();
    static const std::vector<DisplayDriverDesc> softwareOnly = DisplaySoftwareOnlyDrivers();
    DisplaySetDriversForTest(bTextured ? nullptr : &softwareOnly);
    BenchDevicesAtDepth(g_window, depth);
    DisplaySurface* sprite = OwnedPicture(0, 64, 64, 0x406080);
    const DisplayRect hole{16, 16, 48, 48};
    SurfaceColorFill(sprite, &hole, 0);
    DisplaySurface* sheet = OwnedPicture(1, 240, 640, 0x304070);
    for (int i = 0; i < 40; ++i) {
        const DisplayRect block{(i % 10) * 24, (i / 10) * 160, (i % 10) * 24 + 24, (i / 10) * 160 + 160};
        FillSurfaceRect(sheet, &block, ColourToPixel(0x203040u + static_cast<uint32_t>(i) * 0x030507u));
    }
    AcquireSystemPicture(GetPictureSlot(0x82000004), 4, 0);
    g_heavyKey = key;
}

TEXTPRIM g_heavyText;
TEXTWINDOW g_windows[2];

// The frames, cells and drops: vertex primitives on the textured device, sprites otherwise.
void AddPieces() {
    g_windows[0] = TEXTWINDOW{};
    g_windows[0].nX = 40, g_windows[0].nY = 120, g_windows[0].byColumns = 24, g_windows[0].byRows = 4;
    g_windows[1] = TEXTWINDOW{};
    g_windows[1].nX = 330, g_windows[1].nY = 60, g_windows[1].byColumns = 12, g_windows[1].byRows = 15;
    for (TEXTWINDOW& w : g_windows) {
        w.wFlags = TWFLAG_ALWAYS;
        DrawTextWindow(&w, 123);
    }
    for (uint32_t i = 0; i < 60; ++i)
        DrawSystemGraphicCell(26 + i, static_cast<int32_t>((i % 20) * 30), static_cast<int32_t>(10 + (i / 20) * 30), 60, 0);
    for (int i = 0; i < 70; ++i) {
        const uint16_t id = static_cast<uint16_t>(i < 40 ? i % 3 : 0x100 + i % 3);
        uint16_t counter = static_cast<uint16_t>(i % 7 * 6);
        WEATHERDRAW f;
        if (GetWeatherAnimFrame(id, &counter, &f, (i * 61) % 620, (i * 43) % 440)) DrawWeatherFrame(&f);
    }
}

// Round 1's frame (100 sprites and the text) and the 10 translucent sprites.
void AddRest() {
    for (int i = 0; i < 100; ++i) {
        const int32_t x = (i * 53) % 560, y = (i * 37) % 400;
        const int32_t size = i >= 70 && i < 85 ? 96 : 0;
        AddSpritePrim(10, 0, x, y, size, size, 0, 0, 0, 0, 255, 0, 0, 0, i >= 85 ? 1 : 0);
    }
    for (int i = 0; i < 10; ++i) AddSpritePrim(30, 0, 30 + i * 58, 250, 0, 0, 0, 0, 0, 0, 128, 0, 0, 0, 0);
    std::memset(&g_heavyText, 0, sizeof g_heavyText);
    g_heavyText.head.byType = PRIM_TEXT;
    g_heavyText.head.byRed = g_heavyText.head.byGreen = g_heavyText.head.byBlue = 255;
    g_heavyText.nX = g_heavyText.nClipX = 20;
    g_heavyText.nY = g_heavyText.nClipY = 300;
    g_heavyText.nClipWidth = 600;
    g_heavyText.nClipHeight = 88;
    g_heavyText.lpText = g_text.c_str();
    g_heavyText.byFont = 2;
    AddPrim(g_OrderTable, 125, &g_heavyText);
}

void SetBands(bool on) {
    PLAYDATA* pd = GetPlayData();
    pd->rcView[0] = 0;
    pd->rcView[1] = on ? 40 : 0;
    pd->rcView[2] = 640;
    pd->rcView[3] = on ? 440 : 480;
}

void NewFrame() {
    ++g_dwFrameCounter;
    ClearOTag(g_OrderTable, OT_SLOTS);
    ResetPrimBuffer(&g_PrimBuffer);
}

void Report(benchmark::State& state) {
    state.counters["textured"] = g_bSoftwareDraw ? 0 : 1;
    state.SetItemsProcessed(state.iterations());
}

void HeavyFrame(benchmark::State& state) {
    HeavyUp(static_cast<uint32_t>(state.range(0)), state.range(1) != 0);
    SetBands(true);
    for (auto _ : state) {
        NewFrame();
        AddRest();
        AddPieces();
        DrawOTag(g_OrderTable, 0);
        DisplayWindowPresent(g_window, g_lpDDSBack, DisplayRect{0, 0, 640, 480});
    }
    SetBands(false);
    Report(state);
}

// The frames, cells and drops alone: made and drawn.
void HeavyPieces(benchmark::State& state) {
    HeavyUp(static_cast<uint32_t>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        NewFrame();
        AddPieces();
        ForEachOTPrim(g_OrderTable, DrawPrim);  // without the clear, the bands or the present
    }
    Report(state);
}

// The rest of the frame: the clear, sprites, text, bands and present.
void HeavyRest(benchmark::State& state) {
    HeavyUp(static_cast<uint32_t>(state.range(0)), state.range(1) != 0);
    SetBands(true);
    for (auto _ : state) {
        NewFrame();
        AddRest();
        DrawOTag(g_OrderTable, 0);
        DisplayWindowPresent(g_window, g_lpDDSBack, DisplayRect{0, 0, 640, 480});
    }
    SetBands(false);
    Report(state);
}

// The yardstick: the clear, a memcpy of every primitive's destination rectangle (as the frame makes
// them on the device), the bands and the present copy.
void HeavyReference(benchmark::State& state) {
    HeavyUp(static_cast<uint32_t>(state.range(0)), state.range(1) != 0);
    NewFrame();
    AddRest();
    AddPieces();
    std::vector<size_t> rows;  // bytes per row, one entry per row of every rectangle
    const size_t bpp = state.range(0) == 32 ? 4 : 2;
    auto add = [&](int64_t w, int64_t h) {
        w = std::min<int64_t>(std::max<int64_t>(w, 0), 640), h = std::min<int64_t>(std::max<int64_t>(h, 0), 480);
        for (int64_t y = 0; y < h; ++y) rows.push_back(static_cast<size_t>(w) * bpp);
    };
    ForEachOTPrim(g_OrderTable, [&](const OTPRIM* head) {
        if (head->byType == PRIM_SPRITE) {
            const auto* p = reinterpret_cast<const SPRITEPRIM*>(head);
            add(p->wWidth ? p->wWidth : 64, p->wHeight ? p->wHeight : 64);
        } else if (head->byType == PRIM_VERTEX) {
            const auto* vp = reinterpret_cast<const VERTEXPRIM*>(head);
            for (uint32_t n = 0; n < vp->dwItemCount; ++n) {
                const DXGPRIMITEM& it = VertexPrimItems(vp)[n];
                for (uint32_t q = 0; q + 6 <= it.dwVertexCount; q += 6)
                    add(static_cast<int64_t>(it.lpVertices[q + 5].x - it.lpVertices[q].x),
                        static_cast<int64_t>(it.lpVertices[q + 5].y - it.lpVertices[q].y));
            }
        } else if (head->byType == PRIM_TEXT) {
            add(600, 88);
        }
    });
    std::vector<uint8_t> back(640 * 480 * bpp), src(640 * bpp, 1), window(640 * 480 * 4);
    for (auto _ : state) {
        std::memset(back.data(), 0, back.size());
        size_t at = 0;
        for (size_t r : rows) {
            std::memcpy(back.data() + at, src.data(), r);
            at = (at + 640 * bpp) % (back.size() - 640 * bpp);
        }
        std::memset(back.data(), 0, 640 * 40 * bpp);
        std::memset(back.data() + 640 * 440 * bpp, 0, 640 * 40 * bpp);
        std::memcpy(window.data(), back.data(), back.size());
        if (bpp == 2) std::memcpy(window.data() + back.size(), back.data(), back.size());
        benchmark::DoNotOptimize(window.data());
    }
    state.counters["rows"] = static_cast<double>(rows.size());
    Report(state);
}

}  // namespace

BENCHMARK(HeavyFrame)->ArgsProduct({{32, 16}, {1, 0}})->Unit(benchmark::kMicrosecond);
BENCHMARK(HeavyPieces)->ArgsProduct({{32, 16}, {1, 0}})->Unit(benchmark::kMicrosecond);
BENCHMARK(HeavyRest)->ArgsProduct({{32, 16}, {1, 0}})->Unit(benchmark::kMicrosecond);
BENCHMARK(HeavyReference)->ArgsProduct({{32, 16}, {1, 0}})->Unit(benchmark::kMicrosecond);
