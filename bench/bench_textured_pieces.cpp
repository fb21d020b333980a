// The vertex-primitive pieces of a heavy frame on the textured device against the same rectangles
// drawn as keyed blits (the software device's sprites): 60 digit and icon cells of 24x24, the
// frames of a 24x4 and a 12x15 text window (frame 1 at alpha 127, then frame 0 opaque), 40 rain
// drops of 8x16 magnified to 16x32 at alpha 160 and 30 snowflakes of 8x8 at alpha 200, on a
// 640x480 back buffer; and memcpy of the same pixels as the yardstick. Frames per second are
// items per second. The software device's translucent pieces are keyed blits here: its blend
// routines belong to the effects and are measured with them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/display_device.h"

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
