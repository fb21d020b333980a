// What the action walk put into the ordering table: the primitives of a slot, head first.
#pragma once

#include <cstdint>
#include <vector>

#include "display/ordering_table.h"

std::vector<const OTPRIM*> PrimsInSlot(uint32_t dwSlot);
// The sprites of a slot, head first.
std::vector<const SPRITEPRIM*> SpritesInSlot(uint32_t dwSlot);
// Every primitive of the table with its slot, in drawing order.
struct SlotPrim {
    uint32_t dwSlot;
    const OTPRIM* lpPrim;
};
std::vector<SlotPrim> AllPrims();
