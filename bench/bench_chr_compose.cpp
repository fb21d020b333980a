// Composing one full 320 x 480 frame of a character view from 8 layers (half of each layer's pixels
// index 0, all 12 palette ranges shifted, half of them in HSL), against two yardsticks in the same
// binary: memcpy of the same 8 layers' bytes, and a plain per-pixel keyed copy of them. And building
// a whole 3 x 4 view of 8 layers at 32 bits per pixel, its surfaces included (target: one frame).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/dxg.h"
#include "display/pixel_format.h"
#include "engine/buffered_data.h"
#include "foundation/buffer.h"
#include "foundation/folders.h"
#include "gamedata/gamefile.h"
#include "gamedata/package.h"
#include "presentation/action.h"
#include "presentation/chr_frames.h"
#include "presentation/picture_slot.h"
#include "presentation/chr_layers.h"
#include "presentation/chr_palette.h"
#include "tests/support/chr_fixture.h"
#include "tests/support/display_fixture.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/package_builder.h"
#include "tests/support/temp_tree.h"

namespace {

constexpr uint32_t kW = CHR_COMPOSE_WIDTH, kH = CHR_COMPOSE_HEIGHT;
constexpr uint32_t kLayers[8] = {0, 1, 2, 3, 4, 5, 6, 8};

// Layer images: columns alternate between index 0 and an index of the layer's range, so half of
// every layer is transparent.
std::vector<uint8_t> LayerPixels(uint32_t layer) {
    std::vector<uint8_t> p(size_t{kW} * kH, 0);
    uint8_t v = 0;
    for (const CHRPALETTERANGE& r : g_ChrPaletteRanges)
        if (r.dwLayer == layer) v = static_cast<uint8_t>(r.wFirst + 1);
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = (y + layer) % 2; x < kW; x += 2) p[size_t{y} * kW + x] = v;
    return p;
}

struct Scene {
    TempTree tree;
    CHRVIEW_STATUS status{};
    CHRRECORD chr{};
    CHRVIEWRECORD view{};
    std::vector<std::vector<uint8_t>> pixels;
    Scene() {
        tree.MakeDir("game");
        SetBaseDirectory(tree.Internal("game\\").c_str());
        CreatePackageTableList();
        package::Package p;
        std::vector<uint32_t> table(256);
        for (uint32_t e = 0; e < 256; ++e) table[e] = e * 0x010101u ^ 0x203040u;
        for (uint32_t layer : kLayers) {
            pixels.push_back(LayerPixels(layer));
            p.items.push_back({{package::Layer{layer, {chrfix::Qgs8(kW, kH, pixels.back(), table)}}}});
        }
        std::vector<package::Item> rows;
        const package::Bytes pkg = p.Build(&rows);
        package::Table t;
        t.names = {"p.cpk"};
        for (uint32_t i = 0; i < 8; ++i) t.categories[kLayers[i]] = {rows[i]};
        package::WriteFile(tree.Host("game/p.cpk"), pkg);
        package::WriteFile(tree.Host("game/t.cpt"), t.Build());
        ScanPackageTables();
        PKGTABLE* tab = FindPackageTable("t.cpt");
        ResetChrViewStatus(&status);
        for (uint32_t layer : kLayers) LoadChrLayer(&status, tab, layer, 0, 0, 0);
        g_ChrComposeDib.Release();
        g_ChrComposeDib.Create(kW, kH, 8);
        // Every range shifted; modes alternate between RGB and HSL.
        COLORSHIFT* shifts[] = {&chr.shiftMouth, &chr.shiftEyes, &chr.shiftLayer1, &chr.shiftLayer3,
                                &chr.shiftLayer4, &view.shiftLayer4a, &view.shiftLayer4b, &view.shiftLayer5,
                                &view.shiftLayer6, &view.shiftLayer8, &view.shiftLayer9};
        uint16_t mode = 0;
        for (COLORSHIFT* s : shifts) *s = COLORSHIFT{20, -10, 5, mode ^= 1};
        SetChrPaletteShifts(&chr, &view);
    }
    ~Scene() {
        ReleaseChrLayerImages(&status);
        FreeBuffer(&status.nodes);
        g_ChrComposeDib.Release();
        FreePackageTableList();
    }
};

Scene& TheScene() {
    static Scene s;
    return s;
}

void BM_ComposeChrPicture(benchmark::State& state) {
    Scene& s = TheScene();
    for (auto _ : state) {
        ComposeChrPicture(&s.status, 0, 0);
        benchmark::DoNotOptimize(g_ChrComposeDib.lpImage[1000]);
    }
}
BENCHMARK(BM_ComposeChrPicture);

void BM_YardstickMemcpy(benchmark::State& state) {
    Scene& s = TheScene();
    std::vector<uint8_t> out(size_t{kW} * kH);
    for (auto _ : state) {
        for (const auto& layer : s.pixels) std::memcpy(out.data(), layer.data(), out.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_YardstickMemcpy);

void BM_YardstickKeyedCopy(benchmark::State& state) {
    Scene& s = TheScene();
    std::vector<uint8_t> out(size_t{kW} * kH);
    for (auto _ : state) {
        std::memset(out.data(), 0, out.size());
        for (const auto& layer : s.pixels)
            for (size_t i = 0; i < out.size(); ++i)
                if (layer[i]) out[i] = layer[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_YardstickKeyedCopy);

// A software display at 32 bits, a game with character 0 shown in composed view 0 of 8 layers
// (3 eye and 4 mouth images), its package in the base folder.
struct ViewScene {
    TempTree tree;
    DisplayWindow* window = nullptr;
    ViewScene() {
        DisplayTestEnvironmentUp();
        DisplayResetForTest();
        DisplaySetFormat(DisplayFormatForDepth(32));
        ResetFrameworkGlobals();
        window = DisplayWindowCreate(nullptr);
        g_dwDesktopBpp = DisplayGetDesktopBpp();
        Dxg_EnumerateDevices(nullptr);
        Dxg_SelectDefaultDevice(&g_lpDxgDevice, 0);
        Dxg_Initialize3DEnvironment(window);
        DetectPixelFormat(0);
        g_bDxgActive = g_bDxgReady = 1;
        CreateWorkBuffers();
        gamefile::Builder b;
        b.FileNames({"v.cpt"});
        gamefile::Character c;
        c.packageFile = 0;
        b.AddCharacter(0, c).AddExpression(0, gamefile::Expression{}).AddView(0, gamefile::View{});
        LoadGameFileData(b.WriteTo(tree.Host("game.mvr")).c_str());
        SetBaseDirectory((tree.Internal("") + "\\").c_str());
        CreatePictureSlots();
        std::vector<uint32_t> table(256);
        for (uint32_t e = 0; e < 256; ++e) table[e] = e * 0x010101u ^ 0x203040u;
        package::Package p;
        for (uint32_t layer : kLayers) {
            if (layer == 1) continue;
            package::Layer l{layer, {}};
            const uint32_t images = layer == 0 ? 3 : layer == 2 ? 4 : 1;
            for (uint32_t k = 0; k < images; ++k) l.images.push_back(chrfix::Qgs8(kW, kH, LayerPixels(layer), table, true));
            p.items.push_back({{l}});
        }
        p.items.push_back(p.items.back());  // layer 9
        std::vector<package::Item> rows;
        package::WriteFile(tree.Host("v.cpk"), p.Build(&rows));
        package::Table t;
        t.names = {"v.cpk"};
        const uint32_t categories[] = {0, 2, 3, 4, 5, 6, 8, 9};
        for (size_t i = 0; i < rows.size(); ++i) t.categories[categories[i]] = {rows[i]};
        package::WriteFile(tree.Host("v.cpt"), t.Build());
        CreatePackageTableList();
        ScanPackageTables();
        CreateChrStatuses();
        CreateChrViewStatuses();
        PreloadChrLayers();
        CreateActionPool();
        InitActionList();
        auto* a = reinterpret_cast<ACTCHARACTER*>(CreateAction(ACTST_CHARACTER));
        a->nCharacter = a->nView = a->nExpression = 0;
    }
};

ViewScene& TheViewScene() {
    static ViewScene scene;
    return scene;
}

void BM_BuildChrView(benchmark::State& state) {
    TheViewScene();
    PICTURE_SLOT* first = GetPictureSlot(PICPOOL_CHRVIEW << 24);
    for (auto _ : state) {
        // Everything loaded again: the layers, the 12 compositions and their surfaces.
        ResetChrViewStatus(GetChrViewStatus(0));
        BuildChrViewPictures(first, 0, PICFLAG_BASE);
    }
    state.counters["frames"] = (first[2 * 8 + 3].base != nullptr) ? 12 : 0;
}
BENCHMARK(BM_BuildChrView)->Unit(benchmark::kMillisecond);

// The frames alone, the layers staying loaded: what a view costs when its first frame was released.
void BM_RebuildChrViewFrames(benchmark::State& state) {
    TheViewScene();
    PICTURE_SLOT* first = GetPictureSlot(PICPOOL_CHRVIEW << 24);
    BuildChrViewPictures(first, 0, PICFLAG_BASE);
    for (auto _ : state) {
        FreePictureSlot(first);
        BuildChrViewPictures(first, 0, PICFLAG_BASE);
    }
    state.counters["frames"] = (first[2 * 8 + 3].base != nullptr) ? 12 : 0;
}
BENCHMARK(BM_RebuildChrViewFrames)->Unit(benchmark::kMillisecond);

}  // namespace
