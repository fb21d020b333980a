// Every pixel effect over a whole 640x480 surface at 32 bits and at 5-6-5, at level 128, with
// sources a quarter transparent in runs: at the vector level of the machine and in the plain
// per-pixel rows, beside the memcpy of the same 640 x 480 x bytes per pixel; and at 24 bits, which
// has the plain rows only. Each case first checks
// its output against the plain rows and fails on a difference.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "display/dxg.h"
#include "display/effects.h"
#include "display/ordering_table.h"
#include "display/pixel_format.h"
#include "gamedata/playdata.h"
#include "platform/cpu_features.h"
#include "platform/display_device.h"
#include "platform/qt_app.h"
#include "platform/qt_display.h"
#include "bench/bench_support.h"

namespace {

DisplayWindow* g_window = nullptr;
uint32_t g_depth = 0;
DisplaySurface *g_dst = nullptr, *g_a = nullptr, *g_b = nullptr;
uint8_t g_mask[4096];

uint32_t Bytes(DisplaySurface* s) {
    DisplaySurfaceDesc d{};
    SurfaceGetDesc(s, &d);
    return static_cast<uint32_t>(d.lPitch) * d.dwHeight;
}

void Fill(DisplaySurface* s, uint32_t seed, bool holes) {
    std::mt19937 rng(seed);
    DisplaySurfaceDesc d{};
    SurfaceGetDesc(s, &d);
    const uint32_t bpp = d.pixelFormat.dwBitCount / 8;
    for (uint32_t y = 0; y < d.dwHeight; ++y) {
        uint8_t* row = SurfaceBits(s) + static_cast<size_t>(y) * d.lPitch;
        for (uint32_t x = 0; x < d.dwWidth; ++x) {
            // Runs of 16 pixels, one run in four transparent.
            const uint32_t v = holes && ((x / 16 + y) % 4 == 0) ? 0 : (rng() & (bpp == 2 ? 0xFFFF : 0xFFFFFF)) | 1;
            std::memcpy(row + x * bpp, &v, bpp);
        }
    }
}

void Up(uint32_t depth) {
    if (!g_window) {
        g_window = BenchDisplayWindow();
        for (int i = 0; i < 4096; ++i) g_mask[i] = static_cast<uint8_t>(i * 37);
    }
    if (g_depth == depth) return;
    for (DisplaySurface* s : {g_dst, g_a, g_b})
        if (s) SurfaceRelease(s);
    BenchDisplayAtDepth(depth, 1);
    // System memory, as the software device's surfaces are: no work copy is taken.
    g_dst = Dxg_CreateSurface(640, 480, 0, SURFCAPS_OFFSCREENPLAIN | SURFCAPS_SYSTEMMEMORY);
    g_a = Dxg_CreateSurface(640, 480, 0, SURFCAPS_OFFSCREENPLAIN | SURFCAPS_SYSTEMMEMORY);
    g_b = Dxg_CreateSurface(640, 480, 0, SURFCAPS_OFFSCREENPLAIN | SURFCAPS_SYSTEMMEMORY);
    Fill(g_a, 1, true);
    Fill(g_b, 2, false);
    g_depth = depth;
}

const char* const kNames[] = {"AddBlend",   "AlphaBlend",   "AlphaBlend32", "CrossFade",    "AlphaMaskFade", "MaskFade",
                              "MonoCopy",   "SepiaCopy",    "SilhouetteCopy", "Mono",       "Sepia",         "Noise",
                              "TV",         "Negative",     "Darken"};
constexpr int kRoutines = 15;

void Run(int routine) {
    const DisplayRect r{0, 0, 640, 480};
    switch (routine) {
    case 0: Eff_AddBlend(g_dst, &r, g_a, &r, 0x20000, 128); break;
    case 1: Eff_AlphaBlend(g_dst, &r, g_a, &r, 0x20000, 128); break;  // the MMX form at 32 bits
    case 2: (g_depth == 32 ? Eff_AlphaBlend32 : g_depth == 24 ? Eff_AlphaBlend24 : Eff_AlphaBlend16)(g_dst, &r, g_a, &r, 0x20000, 128); break;
    case 3: Eff_CrossFade(g_dst, &r, g_a, g_b, 128); break;
    case 4: Eff_AlphaMaskFade(g_dst, &r, g_a, g_b, 0, g_mask); break;
    case 5: Eff_MaskFade(g_dst, &r, g_a, g_b, 128, g_mask); break;
    case 6: Eff_MonoCopy(g_dst, &r, g_a, &r, 0); break;
    case 7: Eff_SepiaCopy(g_dst, &r, g_a, &r, 0); break;
    case 8: Eff_SilhouetteCopy(g_dst, &r, g_a, &r, 0, 0xFFFFFF); break;
    case 9: Eff_Mono(g_dst, &r); break;
    case 10: Eff_Sepia(g_dst, &r); break;
    case 11: Eff_Noise(g_dst, &r); break;
    case 12: Eff_TV(g_dst, &r); break;
    case 13: Eff_Negative(g_dst, &r); break;
    case 14: Eff_Darken(g_dst, &r); break;
    }
}

// The routine at the level against the plain rows, on the same input.
bool SameAsPlain(int routine, int level) {
    Fill(g_dst, 3, false);
    std::vector<uint8_t> start(SurfaceBits(g_dst), SurfaceBits(g_dst) + Bytes(g_dst));
    CpuForceVectorLevel(CPUVEC_PLAIN);
    Run(routine);
    std::vector<uint8_t> plain(SurfaceBits(g_dst), SurfaceBits(g_dst) + Bytes(g_dst));
    std::memcpy(SurfaceBits(g_dst), start.data(), start.size());
    CpuForceVectorLevel(level);
    Run(routine);
    return std::memcmp(SurfaceBits(g_dst), plain.data(), plain.size()) == 0;
}

// Args: routine, depth, level (-1 the best of the machine, 0 the plain rows).
void Effect(benchmark::State& state) {
    const int routine = static_cast<int>(state.range(0)), level = static_cast<int>(state.range(2));
    Up(static_cast<uint32_t>(state.range(1)));
    state.SetLabel(std::string(kNames[routine]) + (level == 0 ? " plain" : " vector"));
    if (!SameAsPlain(routine, level)) {
        state.SkipWithError("differs from the plain rows");
        CpuForceVectorLevel(-1);
        return;
    }
    Fill(g_dst, 3, false);
    CpuForceVectorLevel(level);
    for (auto _ : state) {
        Run(routine);
        benchmark::ClobberMemory();
    }
    CpuForceVectorLevel(-1);
}

void Memcpy(benchmark::State& state) {
    Up(static_cast<uint32_t>(state.range(0)));
    const size_t n = size_t{640} * 480 * (g_depth / 8);
    std::vector<uint8_t> a(n, 1), b(n, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), n);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}

void Args(benchmark::internal::Benchmark* b) {
    for (int depth : {32, 16})
        for (int r = 0; r < kRoutines; ++r)
            for (int level : {-1, 0}) b->Args({r, depth, level});
    for (int r = 0; r < kRoutines; ++r) b->Args({r, 24, 0});  // 24 bits has the plain rows alone
}

}  // namespace

BENCHMARK(Effect)->Apply(Args)->Unit(benchmark::kMicrosecond);
BENCHMARK(Memcpy)->Arg(32)->Arg(16)->Arg(24)->Unit(benchmark::kMicrosecond);
