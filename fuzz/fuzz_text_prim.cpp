// A text primitive from outside data (bytes, clip box, font row, view rectangle) laid out and drawn
// with the real text onto the back buffer, at a display format chosen by the first byte.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/display_fuzz_support.h"
#include "fuzz/display_fuzz_support.cpp.inc"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzReader r{data, size};
    static const uint32_t depths[4] = {16, 15, 24, 32};
    if (!FuzzDisplayUp(depths[r.U8() & 3])) return 0;
    PLAYDATA* pd = GetPlayData();
    for (int i = 0; i < 4; ++i) pd->rcView[i] = static_cast<int32_t>(r.U32());
    TEXTPRIM prim{};
    prim.head.byType = PRIM_TEXT;
    prim.head.byRed = r.U8();
    prim.nX = r.I16();
    prim.nY = r.I16();
    prim.nClipX = r.I16();
    prim.nClipY = r.I16();
    prim.nClipWidth = r.I16();
    prim.nClipHeight = r.I16();
    prim.byFont = r.U8();
    std::vector<char> text(r.p, r.p + r.n);
    text.push_back('\0');
    prim.lpText = text.data();
    ClearOTag(g_OrderTable, OT_SLOTS);
    AddPrim(g_OrderTable, prim.byFont & 127, &prim);
    DrawOTag(g_OrderTable, 0);
    return 0;
}
