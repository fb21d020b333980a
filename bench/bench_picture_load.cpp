// From request to ready for a 640x480 24-bit picture (BMP, and the same pixels as an LZH-packed QGS, a
// PNG and a JPEG) at 32 bpp and 5-6-5: (a) AcquirePicture on a freed slot through the loader thread,
// (b) LoadPictureFile on this thread, (c) the decoding alone (for BMP the file read), (d) the
// conversion alone from the picture in memory (BMP and QGS; for PNG and JPEG it is (b) - (c)), (e) a
// memcpy of the surface's bytes. Then the
// frame of the display benchmark (clear, 100 sprites, present) taken under the frame lock, with and
// without the loader serving a stream of preloads and releases of eight other 640x480 pictures;
// the counters give the median, 99th percentile and maximum frame times, the frames over 16.7 ms and
// the longest hold of the frame lock by the worker.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "display/dxg.h"
#include "display/ordering_table.h"
#include "display/pixel_format.h"
#include "display/prim_buffer.h"
#include "display/render_hooks.h"
#include "engine/buffered_data.h"
#include "foundation/buffer.h"
#include "foundation/folders.h"
#include "gamedata/gamefile.h"
#include "gamedata/playdata.h"
#include "platform/display_device.h"
#include "platform/host_path.h"
#include "platform/qt_app.h"
#include "platform/qt_display.h"
#include "bench/bench_support.h"
#include "platform/text_encoding.h"
#include "presentation/async_load.h"
#include "presentation/frame_lock.h"
#include "presentation/picture_file.h"
#include "presentation/picture_slot.h"
#include "tests/support/gamefile_builder.h"
#include "display/jpeg_reader.h"
#include "display/png_image.h"
#include "display/qgs.h"
#include "tests/support/picture_builder.h"
#include "tests/support/picture_files.h"
#include "tests/support/temp_tree.h"

namespace {

DisplayWindow* g_window = nullptr;
DisplayFont* g_font = nullptr;
std::string g_text;
TEXTPRIM g_textPrim;

int FontRow(uint32_t row, FONTROWINFO* out) {
    if (row != 2) return 0;
    *out = FONTROWINFO{g_font, 11, 22};
    return 1;
}
uint32_t g_depth = 0;
TempTree* g_tree = nullptr;
std::string g_bmp;
std::vector<uint8_t> g_qgs;

// The formats of the request-to-ready rows: file name numbers 10-13 of the game (0-9 are BMPs).
const char* const kFormatNames[4] = {"p0.bmp", "q.qgs", "q.png", "q.jpg"};
uint32_t FormatSlot(int64_t format) { return format == 0 ? 0 : 10 + static_cast<uint32_t>(format); }

void Up(uint32_t depth) {
    if (!g_window) {
        g_window = BenchDisplayWindow();
        static RENDERHOOKS hooks = GetDefaultRenderHooks();
        hooks.lpfnGetSlotSurfaces = GetSlotSurfaces;
        hooks.lpfnGetFontRow = FontRow;
        SetRenderHooks(&hooks);
        g_font = DisplayFontCreate("SimSun", 22, 400);
        std::string line;
        for (int i = 0; i < 8; ++i) line += "ab中文";
        line = Utf8ToCp936(line);
        g_text = line + "\n" + line + "\n" + line + "\n" + line;
        g_tree = new TempTree();
        std::vector<uint32_t> px(640 * 480);
        for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
        g_bmp = picfile::Bmp(640, 480, 24, px);
        std::vector<std::string> names;
        for (int i = 0; i < 10; ++i) {
            names.push_back("p" + std::to_string(i) + ".bmp");
            g_tree->Write(names.back(), g_bmp);
        }
        // A drawn picture (gradients, discs, stripes: it packs as pictures do) in the other formats:
        // B, G, R rows for the QGS, R, G, B for PNG and JPEG.
        const std::vector<uint8_t> bgr = DrawPictureBgr(640, 480, 7);
        QGSSPEC q;
        q.dwFlags = QGS_FMT_24 | QGSF_PIXELS | QGS_PACK_LZH << 16;
        q.wWidth = 640;
        q.wHeight = 480;
        q.wStride = 640 * 3;
        PNGSPEC png;
        png.nWidth = 640;
        png.nHeight = 480;
        JPEGSPEC jpg;
        jpg.nWidth = 640;
        jpg.nHeight = 480;
        q.block = bgr;
        for (size_t i = 0; i < bgr.size(); i += 3) png.rows.insert(png.rows.end(), {bgr[i + 2], bgr[i + 1], bgr[i]});
        jpg.pixels = png.rows;
        g_qgs = MakeQgs(q);
        const PictureBytes pngBytes = MakePng(png), jpgBytes = MakeJpeg(jpg);
        g_tree->Write("q.qgs", std::string(g_qgs.begin(), g_qgs.end()));
        g_tree->Write("q.png", std::string(pngBytes.begin(), pngBytes.end()));
        g_tree->Write("q.jpg", std::string(jpgBytes.begin(), jpgBytes.end()));
        names.insert(names.end(), {"unused", "q.qgs", "q.png", "q.jpg"});
        SetBaseDirectory((g_tree->Internal("") + "\\").c_str());
        CreateWorkBuffers();
        gamefile::Builder().FileNames(names).WriteTo(g_tree->Host("game.mvr"));
        LoadGameFileData(g_tree->Host("game.mvr").c_str());
        AsyncLoad_Init();
        std::atexit([] { AsyncLoad_Release(); });  // the worker ends before the statics go
    }
    if (g_depth == depth) return;
    AsyncLoad_Flush();
    FreePictureSlots();
    BenchDisplayAtDepth(depth);
    CreatePictureSlots();
    g_depth = depth;
}

void ThroughLoader(benchmark::State& state) {
    Up(static_cast<uint32_t>(state.range(0)));
    const uint32_t handle = FormatSlot(state.range(1));
    PICTURE_SLOT* s = GetPictureSlot(handle);
    for (auto _ : state) {
        FrameLockScope frame;
        AcquirePicture(s, handle, PICFLAG_BASE, 0);
        state.PauseTiming();
        FreePictureSlot(s);
        state.ResumeTiming();
    }
}

void OnThisThread(benchmark::State& state) {
    Up(static_cast<uint32_t>(state.range(0)));
    PICTURE_SLOT* s = GetPictureSlot(FormatSlot(state.range(1)));
    for (auto _ : state) {
        LoadPictureFile(s, kFormatNames[state.range(1)], PICFLAG_BASE);
        state.PauseTiming();
        FreePictureSlot(s);
        state.ResumeTiming();
    }
}

void FileReadOnly(benchmark::State& state) {
    Up(static_cast<uint32_t>(state.range(0)));
    std::string host = g_tree->Host("p0.bmp");
    std::vector<char> buf(g_bmp.size());
    for (auto _ : state) {
        FILE* f = std::fopen(host.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        long n = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        benchmark::DoNotOptimize(std::fread(buf.data(), 1, static_cast<size_t>(n), f));
        std::fclose(f);
    }
}

// (c) for the decoded formats: QGSDecode of the file's bytes, ReadPngFile, the JPEG decoder's run.
void DecodeOnly(benchmark::State& state) {
    Up(static_cast<uint32_t>(state.range(0)));
    const int64_t format = state.range(1);
    const std::string path = g_tree->Internal(kFormatNames[format]);
    for (auto _ : state) {
        if (format == 1) {
            QGSIMAGE img{};
            benchmark::DoNotOptimize(QGSDecode(g_qgs.data(), static_cast<uint32_t>(g_qgs.size()), &img));
            QGSFree(&img);
        } else if (format == 2) {
            PNGIMAGE img{};
            benchmark::DoNotOptimize(ReadPngFile(path.c_str(), &img));
            FreePngImage(&img);
        } else {
            JPEGOPTIONS o{};
            o.dwFlags = JPEGOPT_DCT | JPEGOPT_DITHER;
            o.nDctMethod = 2;
            JPEGDECODER* d = JpegOpen(path.c_str(), &o);
            int size[2];
            benchmark::DoNotOptimize(JpegDecode(d, size));
            JpegClose(d);
        }
    }
}

void ConversionOnly(benchmark::State& state) {
    Up(static_cast<uint32_t>(state.range(0)));
    PICTURE_SLOT s{};
    const auto* data = reinterpret_cast<const uint8_t*>(g_bmp.data());
    for (auto _ : state) {
        FitBmpSurface(&s, data, static_cast<uint32_t>(g_bmp.size()), "bench", 0);
        state.PauseTiming();
        FreePictureSlot(&s);
        state.ResumeTiming();
    }
}

// The QGS conversion with its decoding; (d) for QGS is this less DecodeOnly.
void QgsFitWithDecode(benchmark::State& state) {
    Up(static_cast<uint32_t>(state.range(0)));
    PICTURE_SLOT s{};
    for (auto _ : state) {
        FitQGSSurface(&s, g_qgs.data(), static_cast<uint32_t>(g_qgs.size()), "bench", 0);
        state.PauseTiming();
        FreePictureSlot(&s);
        state.ResumeTiming();
    }
}

// The surface creation that (d) includes.
void CreateOnly(benchmark::State& state) {
    Up(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) SurfaceRelease(Dxg_CreateSurface(640, 480, 0, GetSurfaceCaps(0)));
}

void SurfaceMemcpy(benchmark::State& state) {
    Up(static_cast<uint32_t>(state.range(0)));
    size_t bytes = 640 * 480 * (g_nBitsPerPixel == 16 ? 2 : 4);
    std::vector<uint8_t> a(bytes, 1), b(bytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
    }
}

// The video-memory check of every AddPictureRef and ReleasePictureRef: on the software device the
// whole base is copied and the copy released at once.
void VramCheck(benchmark::State& state) {
    Up(static_cast<uint32_t>(state.range(0)));
    PICTURE_SLOT* s = GetPictureSlot(0);
    LoadPictureFile(s, "p0.bmp", PICFLAG_BASE);
    for (auto _ : state) benchmark::DoNotOptimize(CheckVram(s));
    FreePictureSlot(s);
}

// The display benchmark's frame: the clear, 100 keyed sprites of a 640x480 picture cut to 64x64
// (70 plain, 15 scaled, 15 mirrored), one text primitive of 4 lines x 32 bytes and the present.
void DrawFrame(PICTURE_SLOT* lpSlot) {
    ClearOTag(g_OrderTable, OT_SLOTS);
    ResetPrimBuffer(&g_PrimBuffer);
    for (int i = 0; i < 100; ++i) {
        auto* p = static_cast<SPRITEPRIM*>(AllocPrim(&g_PrimBuffer, sizeof(SPRITEPRIM)));
        std::memset(p, 0, sizeof *p);
        p->head.byType = PRIM_SPRITE;
        p->nX = static_cast<int16_t>((i * 53) % 560);
        p->nY = static_cast<int16_t>((i * 37) % 400);
        p->wSrcWidth = p->wSrcHeight = 64;
        p->wWidth = p->wHeight = 64;
        p->byAlpha = 255;
        p->lpSlot = lpSlot;
        if (i >= 70 && i < 85) p->wWidth = p->wHeight = 96;
        if (i >= 85) p->byMirror = 1;
        AddPrim(g_OrderTable, 10, p);
    }
    std::memset(&g_textPrim, 0, sizeof g_textPrim);
    g_textPrim.head.byType = PRIM_TEXT;
    g_textPrim.head.byRed = g_textPrim.head.byGreen = g_textPrim.head.byBlue = 255;
    g_textPrim.nX = g_textPrim.nClipX = 20;
    g_textPrim.nY = g_textPrim.nClipY = 300;
    g_textPrim.nClipWidth = 600;
    g_textPrim.nClipHeight = 88;
    g_textPrim.lpText = g_text.c_str();
    g_textPrim.byFont = 2;
    AddPrim(g_OrderTable, 125, &g_textPrim);
    DrawOTag(g_OrderTable, 0);
    DisplayRect all{0, 0, 640, 480};
    DisplayWindowPresent(g_window, g_lpDDSBack, all);
}

void FrameBesideLoader(benchmark::State& state) {
    Up(32);
    const bool bLoader = state.range(0) != 0;
    PICTURE_SLOT* shown = GetPictureSlot(9);
    {
        FrameLockScope frame;
        AcquirePicture(shown, 9, PICFLAG_BASE, 1);
    }
    std::atomic<bool> stop{false};
    std::thread feeder;
    if (bLoader) {
        // Preloads and releases of slots 1-8, queued without waiting, as the preload commands do.
        feeder = std::thread([&] {
            uint32_t n = 0;
            while (!stop) {
                LOADREF r{1 + n % 8, 1, 0};
                {
                    FrameLockScope frame;
                    if ((n / 8) % 2 == 0) AsyncLoad_RequestPicture(&r, PICFLAG_BASE, nullptr);
                    else AsyncLoad_RequestReleasePicture(&r, nullptr);
                }
                ++n;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    std::vector<double> ms;
    FrameLock_ResetWorkerHold();
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        {
            FrameLockScope frame;
            DrawFrame(shown);
        }
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    stop = true;
    if (feeder.joinable()) feeder.join();
    AsyncLoad_Flush();
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
        state.counters["max_ms"] = ms.back();
        state.counters["worker_hold_ms"] = static_cast<double>(FrameLock_WorkerLongestHold()) / 1e6;
        state.counters["over_16_7"] = static_cast<double>(std::count_if(ms.begin(), ms.end(), [](double v) { return v > 16.7; }));
    }
}

}  // namespace

// Arguments: depth, format (0 BMP, 1 QGS, 2 PNG, 3 JPEG).
BENCHMARK(ThroughLoader)->ArgsProduct({{32, 16}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);
BENCHMARK(OnThisThread)->ArgsProduct({{32, 16}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeOnly)->ArgsProduct({{32}, {1, 2, 3}})->Unit(benchmark::kMillisecond);
BENCHMARK(QgsFitWithDecode)->Arg(32)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(FileReadOnly)->Arg(32)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(ConversionOnly)->Arg(32)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(CreateOnly)->Arg(32)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(SurfaceMemcpy)->Arg(32)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(VramCheck)->Arg(32)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(FrameBesideLoader)->Arg(0)->Arg(1)->Iterations(3600)->Unit(benchmark::kMillisecond);
