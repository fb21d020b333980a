// Message text: a page of 3 lines, each of 36 Chinese characters, 2 icons and 2 symbols written as
// escapes, at font code 0 in the default window. (a) expansion and layout into a text slot; (b) the
// layout into a full backlog, each push dropping and moving the oldest page; (c) the page's
// primitives; (d) drawing slot 125 onto a 32-bit back buffer with the real text layer; (e) (c) + (d)
// with a new revealed prefix every iteration; (f) a message of 500,000 empty lines. Yardsticks: a
// per-byte copy of the source into a page-sized buffer, and a memmove of the backlog's used bytes.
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
#include "presentation/action.h"
#include "presentation/message_layout.h"
#include "presentation/message_page.h"
#include "presentation/message_text.h"
#include "shell/fonts.h"
#include "bench/bench_support.h"

namespace {

const MSGRECT kWindow{8, 30, 632, 450};
std::string g_page;
DisplayWindow* g_window = nullptr;

void NoSound(int) {}

void Up() {
    if (!g_page.empty()) return;
    BenchDisplayWindow();
    CreateActionPool();
    InitMessageBuffers();
    ClearMessageBuffers();
    g_lpfnMessageSound = NoSound;
    std::string line;
    const char* chars = "春夏秋冬山水花鸟风月云雨天地日星海林";
    for (int i = 0; i < 36; ++i) {
        line += Utf8ToCp936(std::string(chars + 3 * (i % 18), 3));
        if (i == 8) line += "$X[12]";
        if (i == 17) line += "$X[20]";
        if (i == 26) line += "$X[0]";
        if (i == 35) line += "$X[5]";
    }
    g_page = line + "\r\n" + line + "\r\n" + line;
}

void DisplayUp() {
    if (g_window) return;
    g_window = BenchDisplayWindow();
    static RENDERHOOKS hooks = GetDefaultRenderHooks();
    hooks.lpfnGetFontRow = GetFontRow;
    SetRenderHooks(&hooks);
    CreateFonts();
    BenchDisplayAtDepth(32);
}

void LayoutSlot(benchmark::State& state) {
    Up();
    for (auto _ : state) {
        LayoutTextSlot(g_page.c_str(), &kWindow, 0, 0, 0, 0, 0, 0xFFFFFFFFu, nullptr, 0);
        benchmark::DoNotOptimize(g_TextSlotPages[0].lpBase);
    }
}

void CopyYardstick(benchmark::State& state) {
    Up();
    std::vector<char> out(PageSizeFor(12));
    for (auto _ : state) {
        for (size_t i = 0; i < g_page.size(); ++i) {
            out[i] = g_page[i];
            benchmark::ClobberMemory();
        }
    }
}

void LayoutIntoFullBacklog(benchmark::State& state) {
    Up();
    ClearMessageBuffers();
    while (g_Backlog.dwUsed + 4000 < g_Backlog.dwCommitted) LayoutMessage(g_page.c_str(), &kWindow, 0, 0, 0, 0, 0, 0xFFFFFFFFu, nullptr, 0);
    for (auto _ : state) LayoutMessage(g_page.c_str(), &kWindow, 0, 0, 0, 0, 0, 0xFFFFFFFFu, nullptr, 0);
}

void MoveYardstick(benchmark::State& state) {
    Up();
    std::vector<uint8_t> a(g_Backlog.dwCommitted);
    for (auto _ : state) {
        std::memmove(a.data(), a.data() + 2000, a.size() - 2000);
        benchmark::ClobberMemory();
    }
}

MSGPAGE* ShownPage() {
    LayoutTextSlot(g_page.c_str(), &kWindow, 0, 0, 0, 5, 0, 0xFFFFFFFFu, nullptr, 1);
    MSGPAGE* p = GetTextSlotPage(1);
    FinishMessagePage(p);
    return p;
}

void DrawPage(benchmark::State& state) {
    Up();
    MSGPAGE* p = ShownPage();
    for (auto _ : state) {
        ResetPrimBuffer(&g_PrimBuffer);
        ClearOTag(g_OrderTable, OT_SLOTS);
        DrawMessagePage(p, &kWindow, 1, nullptr, -1);
    }
}

void DrawSlotOnBackBuffer(benchmark::State& state) {
    Up();
    DisplayUp();
    MSGPAGE* p = ShownPage();
    ResetPrimBuffer(&g_PrimBuffer);
    ClearOTag(g_OrderTable, OT_SLOTS);
    DrawMessagePage(p, &kWindow, 1, nullptr, -1);
    for (auto _ : state) DrawOTag(g_OrderTable, 0);
}

void TypewriterFrame(benchmark::State& state) {
    Up();
    DisplayUp();
    MSGPAGE* p = ShownPage();
    // The last text run of the page is the one being typed: every run before it is shown whole.
    uint32_t last = 0;
    for (uint32_t i = 0; i < p->dwRunCount; ++i)
        if (PageRuns(p)[i].wType == MSGKIND_TEXT) last = i;
    MSGRUN& r = PageRuns(p)[last];
    const uint32_t chars = r.dwCharacters ? r.dwCharacters : 1;
    uint32_t k = 0;
    for (auto _ : state) {
        r.dwShown = 1 + k++ % chars;  // a different prefix each iteration
        p->dwShownRuns = last;
        ResetPrimBuffer(&g_PrimBuffer);
        ClearOTag(g_OrderTable, OT_SLOTS);
        DrawMessagePage(p, &kWindow, 1, nullptr, -1);
        DrawOTag(g_OrderTable, 0);
    }
}

void HalfAMillionLines(benchmark::State& state) {
    Up();
    std::string text;
    for (int i = 0; i < 500000; ++i) text += "\r\n";
    for (auto _ : state) {
        ClearMessageBuffers();
        LayoutMessage(text.c_str(), &kWindow, 0, 2, 0, 5, 0, 0xFFFFFFFFu, nullptr, 0);
    }
}

}  // namespace

BENCHMARK(LayoutSlot)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyYardstick)->Unit(benchmark::kMicrosecond);
BENCHMARK(LayoutIntoFullBacklog)->Unit(benchmark::kMicrosecond);
BENCHMARK(MoveYardstick)->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawSlotOnBackBuffer)->Unit(benchmark::kMicrosecond);
BENCHMARK(TypewriterFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(HalfAMillionLines)->Unit(benchmark::kMillisecond)->Iterations(1);
