/*
 * Reads the ordering table's linked primitives into vectors for inspection, without changing the
 * table. The results point at the live primitives and are valid only as long as those are.
 */
#include "tests/support/prim_record.h"

std::vector<const OTPRIM*> PrimsInSlot(uint32_t dwSlot) {
    std::vector<const OTPRIM*> out;
    if (dwSlot >= OT_SLOTS) return out;
    uintptr_t p = g_OrderTable[dwSlot];
    // A zero or odd link ends the chain, and the counter stops a circular one.
    for (int guard = 0; p != 0 && !(p & 1) && guard < 1000000; ++guard) {
        const auto* prim = reinterpret_cast<const OTPRIM*>(p);
        out.push_back(prim);
        p = prim->lpLink;
    }
    return out;
}

std::vector<const SPRITEPRIM*> SpritesInSlot(uint32_t dwSlot) {
    std::vector<const SPRITEPRIM*> out;
    for (const OTPRIM* p : PrimsInSlot(dwSlot))
        if (p->byType == PRIM_SPRITE) out.push_back(reinterpret_cast<const SPRITEPRIM*>(p));
    return out;
}

std::vector<SlotPrim> AllPrims() {
    std::vector<SlotPrim> out;
    for (uint32_t s = 0; s < OT_SLOTS; ++s)
        for (const OTPRIM* p : PrimsInSlot(s)) out.push_back({s, p});
    return out;
}
