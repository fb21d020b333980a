// Primitive memory: growth in place, fixed pools and their limit, reset, failed commits.
#include <gtest/gtest.h>

#include <cstring>

#include "display/ordering_table.h"
#include "display/prim_buffer.h"
#include "display/render_hooks.h"
#include "platform/virtual_memory.h"
#include "tests/support/fake_bracket.h"
#include "tests/support/message_box_recorder.h"

namespace {

// Fills, grows, resets and exhausts primitive buffers and checks the addresses they hand out. A
// fixed buffer serves AllocPoolRecord and keeps its size, while one from CreatePrimBuffer serves
// AllocPrim and grows where it stands, so links already placed in an ordering table stay valid. A
// reset starts again at the first address. Failures show up as a message box and an exit request.
TEST(PrimBuffer, FixedBlockFillsExactlyThenHandsOutScratch) {
    FakeBracket bracket;
    MessageBoxRecorder boxes;
    PRIMBUFFER b;
    ASSERT_EQ(CreateFixedPrimBuffer(&b, 340 * 4), 1);
    uint8_t* first = static_cast<uint8_t*>(AllocPoolRecord(&b, 340));
    for (int i = 1; i < 4; ++i) EXPECT_EQ(AllocPoolRecord(&b, 340), first + 340 * i);
    EXPECT_TRUE(boxes.Boxes().empty());
    void* scratch = AllocPoolRecord(&b, 340);
    ASSERT_NE(scratch, nullptr);
    EXPECT_FALSE(scratch >= b.lpMemory && scratch < b.lpMemory + b.dwSize);
    // The record that did not fit is not counted, so the use stays at 1360 bytes.
    EXPECT_EQ(b.dwUsed, 340u * 4);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(bracket.AppExitValue(), 1u);
    ResetPrimBuffer(&b);
    EXPECT_EQ(AllocPoolRecord(&b, 340), first);
    FreePrimBuffer(&b);
    EXPECT_EQ(b.lpMemory, nullptr);
}

TEST(PrimBuffer, GrowthDoublesInPlaceAndKeepsEveryAddress) {
    PRIMBUFFER b;
    ASSERT_EQ(CreatePrimBuffer(&b, PRIMBUFFER_INITIAL), 1);
    uint8_t* base = b.lpMemory;
    // Five times the initial size takes three doublings, to 2, 4 and 8 times.
    EXPECT_EQ(AllocPrim(&b, 5 * PRIMBUFFER_INITIAL), base);
    EXPECT_EQ(b.dwSize, 16u * 1024 * 1024);  // doubled as often as needed in one call
    EXPECT_EQ(b.lpMemory, base);
    ResetPrimBuffer(&b);
    EXPECT_EQ(AllocPrim(&b, 8), base);
    FreePrimBuffer(&b);
}

TEST(PrimBuffer, PrimitivesInsertedBeforeAGrowthAreAllDrawn) {
    PRIMBUFFER b;
    ASSERT_EQ(CreatePrimBuffer(&b, 4096), 1);
    static uintptr_t table[OT_SLOTS];
    ClearOTag(table, OT_SLOTS);
    std::vector<FILLPRIM*> made;
    for (int i = 0; i < 1000; ++i) {
        auto* p = static_cast<FILLPRIM*>(AllocPrim(&b, sizeof(FILLPRIM)));
        ASSERT_NE(p, nullptr);
        std::memset(p, 0, sizeof *p);
        p->head.byType = PRIM_FILL;
        p->nX = static_cast<int16_t>(i);
        // The 1000 primitives are spread over 128 slots, so the chains mix addresses from before
        // and after a growth.
        AddPrim(table, i % 128, p);
        made.push_back(p);
    }
    EXPECT_GT(b.dwSize, 4096u);
    // Walk the chain as the renderer does: every primitive is found at its first address.
    size_t found = 0;
    uintptr_t w = table[0];
    while (w) {
        // A link with either of its low two bits set leads to another table slot: the bits are
        // masked off and the walk goes on there. Other values are primitives, whose addresses must
        // be multiples of 4.
        if (w & 3) {
            w = *reinterpret_cast<uintptr_t*>(w & ~uintptr_t(3));
            continue;
        }
        auto* p = reinterpret_cast<FILLPRIM*>(w);
        EXPECT_EQ(p, made[p->nX]);
        ++found;
        w = p->head.lpLink;
    }
    EXPECT_EQ(found, 1000u);
    FreePrimBuffer(&b);
}

TEST(PrimBuffer, AFailedCommitIsTheMemoryErrorAndNothingIsHandedOut) {
    FakeBracket bracket;
    MessageBoxRecorder boxes;
    // Clears any request left from before, so that the value checked below comes from this test.
    ResetRenderExitRequest();
    PRIMBUFFER b;
    ASSERT_EQ(CreatePrimBuffer(&b, 4096), 1);
    VirtualMemoryFailCommit(1);
    EXPECT_EQ(AllocPrim(&b, 8192), nullptr);
    EXPECT_EQ(b.dwUsed, 0u);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].strText.find("VirtualAlloc error!"), std::string::npos);
    EXPECT_EQ(GetRenderExitRequest(), 1u);  // AppExit(1) after the box
    // A request beyond the reservation fails the same way.
    EXPECT_EQ(AllocPrim(&b, 0xFFFFFFF0u), nullptr);
    FreePrimBuffer(&b);
    // Failing commits are switched off again, or later tests would inherit them.
    VirtualMemoryFailCommit(0);
    ResetRenderExitRequest();
}

}  // namespace
