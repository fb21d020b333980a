// The staff roll's credit lines from outside data: leading bytes give the flag word, the total and
// the elapsed frames; the rest is cut into a credit-list block (item size from one byte) and a
// string list. DrawStaffRollText runs over a few frames and its text primitives are drawn.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/display_fuzz_support.h"
#include "fuzz/display_fuzz_support.cpp.inc"
#include "gamedata/gamefile.h"
#include "presentation/staff_roll.h"

namespace {

void SetBlock(VBUFFER* b, std::vector<uint8_t>& bytes, uint32_t count, uint32_t itemSize) {
    *b = VBUFFER{};
    b->lpBase = bytes.empty() ? nullptr : bytes.data();
    b->dwCommitted = b->dwUsed = static_cast<uint32_t>(bytes.size());
    b->dwCount = count;
    b->dwItemSize = itemSize;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzReader r{data, size};
    if (!FuzzDisplayUp(32)) return 0;
    const uint32_t flags = r.U32();
    ACTSTAFFROLL w{};
    w.nCharacter = -1;
    w.nTotal = static_cast<int16_t>(r.U16()) & 0x7FFF;
    const uint32_t elapsed = r.U16();
    // The game-file check refuses credit lines of fewer than 7 bytes.
    const uint32_t itemSize = 7 + (r.U8() & 31);
    const uint32_t split = r.U16();
    const size_t listBytes = std::min<size_t>(split, r.n);
    std::vector<uint8_t> list(r.p, r.p + listBytes);
    std::vector<uint8_t> strings(r.p + listBytes, r.p + r.n);
    // The list holds whole items only (as the check makes sure); the strings are walked as stored.
    const uint32_t count = static_cast<uint32_t>(list.size() / itemSize);
    uint32_t strCount = 0;
    for (size_t pos = 0; pos + 4 <= strings.size();) {
        uint32_t s;
        std::memcpy(&s, strings.data() + pos, 4);
        if (s < 4 || pos + s > strings.size()) break;
        pos += s;
        ++strCount;
    }
    VBUFFER savedList = g_GameDataBlock[GF_BLOCK_SYS_CRDTLIST], savedStr = g_GameDataBlock[GF_BLOCK_SYS_CRDTSTR];
    SetBlock(&g_GameDataBlock[GF_BLOCK_SYS_CRDTLIST], list, count, itemSize);
    SetBlock(&g_GameDataBlock[GF_BLOCK_SYS_CRDTSTR], strings, strCount + (elapsed & 1), 0);
    for (uint32_t e : {1u, elapsed, elapsed + 1u, static_cast<uint32_t>(w.nTotal)}) {
        w.nRemaining = w.nTotal - static_cast<int32_t>(e & 0xFFFF);
        ClearOTag(g_OrderTable, OT_SLOTS);
        ResetPrimBuffer(&g_PrimBuffer);
        DrawStaffRollText(flags, &w);
        DrawOTag(g_OrderTable, 0);
    }
    g_GameDataBlock[GF_BLOCK_SYS_CRDTLIST] = savedList;
    g_GameDataBlock[GF_BLOCK_SYS_CRDTSTR] = savedStr;
    return 0;
}
