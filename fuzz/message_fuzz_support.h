// Shared set-up of the message-text fuzz targets: a small game whose string variables 2001-2003
// the input fills, the message buffers, the action pool and the primitive memory; and the checks of
// a page that every layout and every accepted load must meet.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/ordering_table.h"
#include "display/prim_buffer.h"
#include "foundation/buffer.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "platform/debug_output.h"
#include "platform/message_box.h"
#include "presentation/action.h"
#include "presentation/message_layout.h"
#include "presentation/message_page.h"
#include "presentation/message_text.h"
// The builder of the tests, compiled in: the fuzz build has no test libraries.
#include "tests/support/gamefile_builder.cpp"

namespace msgfuzz {

inline void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

inline void NoSound(int) {}

inline void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    MessageBoxSetHandler([](const char*, const char*, uint32_t) { return MSGBOX_ANSWER_OK; });
    DebugOutputSetSink([](void*, const char*, std::size_t) {}, nullptr);
    CreateWorkBuffers();
    gamefile::Builder b;
    b.Sys().startDate = gamefile::Date(2001, 4, 1);
    b.Sys().endDate = gamefile::Date(2002, 3, 31);
    for (uint32_t v = 2001; v <= 2003; ++v) b.Variable(v, gamefile::StringParam(131));
    b.Variable(1003, gamefile::NumberParam(INT32_MIN, INT32_MAX, 12));
    const std::string path = "/tmp/fuzz_message_" + std::to_string(getpid()) + ".mvr";
    b.WriteTo(path);
    LoadGameFileData(path.c_str());
    std::remove(path.c_str());
    CreatePlayData();
    CreateActionPool();
    CreatePrimBuffer(&g_PrimBuffer, PRIMBUFFER_INITIAL);
    InitMessageBuffers();
    g_lpfnMessageSound = NoSound;
}

inline void SetString(uint32_t number, const std::string& value) {
    PARAMREF r{};
    r.byKind = PARAMKIND_VARIABLE;
    r.dwNumber = number;
    r.dwCharacter = r.dwRangeEnd = 0xFFFFFFFFu;
    SetStringParam(&r, value.c_str());
}

// A page of a buffer of the given capacity: its size, run count and terminated texts; for pages
// laid out here also whole characters and no codes in text runs (a loaded page may hold any bytes).
inline void CheckPage(const MSGPAGE* p, uint32_t capacity, bool bLaidOut = true) {
    Check(p->dwRunCount <= capacity, "run count within the capacity");
    Check(p->dwSize == PageSizeFor(p->dwRunCount), "size = 44 + 164 x runs");
    for (uint32_t i = 0; i < p->dwRunCount; ++i) {
        const MSGRUN& r = PageRuns(p)[i];
        const void* z = std::memchr(r.szText, 0, MSGRUN_TEXT);
        Check(z != nullptr, "run text terminated");
        const size_t n = static_cast<const char*>(z) - r.szText;
        if (!bLaidOut) continue;
        size_t k = 0;
        while (k < n) {
            const size_t len = (static_cast<uint8_t>(r.szText[k]) >= 0x81 && static_cast<uint8_t>(r.szText[k]) <= 0xFE) ? 2 : 1;
            if (len == 2) {
                Check(k + 1 < n, "no half character at the end of a run");
                Check(FindMsgCode(static_cast<uint8_t>(r.szText[k]), static_cast<uint8_t>(r.szText[k + 1])) == nullptr ||
                          r.wType != MSGKIND_TEXT,
                      "no code inside a text run");
            }
            k += len;
        }
    }
}

inline void CheckBacklog(bool bLaidOut = true) {
    uint64_t offset = 0;
    uint32_t pages = 0;
    while (offset < g_Backlog.dwUsed) {
        const auto* p = reinterpret_cast<const MSGPAGE*>(g_Backlog.lpBase + offset);
        CheckPage(p, 4240, bLaidOut);
        offset += p->dwSize;
        ++pages;
    }
    Check(offset == g_Backlog.dwUsed && pages == g_Backlog.dwCount, "backlog walk ends at the used bytes");
}

// Draws and steps a page a bounded number of frames; its shown runs never shrink.
inline void Play(MSGPAGE* p, const MSGRECT* rect, const uint8_t* override8, int32_t row, int frames) {
    uint32_t shown = p->dwShownRuns;
    for (int f = 0; f < frames && !IsMessagePageDone(p); ++f) {
        ResetPrimBuffer(&g_PrimBuffer);
        ClearOTag(g_OrderTable, OT_SLOTS);
        SetMessageDrawEnable(f & 1);
        DrawMessagePage(p, rect, f & 2, override8, row);
        AdvanceMessagePage(p);
        Check(p->dwShownRuns >= shown, "shown runs never shrink");
        shown = p->dwShownRuns;
    }
    FinishMessagePage(p);
    ResetPrimBuffer(&g_PrimBuffer);
    ClearOTag(g_OrderTable, OT_SLOTS);
    DrawMessagePage(p, rect, 1, override8, row);
}

}  // namespace msgfuzz
