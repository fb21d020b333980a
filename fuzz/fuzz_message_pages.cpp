// Message buffers as a save file brings them back: the input becomes the backlog position, the
// backlog and text slots 0-9. When the load check accepts them, every page is drawn, typed and
// finished, and one more message is laid out behind them.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fuzz/message_fuzz_support.h"

namespace {

struct Reader {
    const uint8_t* p;
    size_t n;
    uint32_t U32() {
        uint32_t v = 0;
        const size_t k = std::min<size_t>(4, n);
        std::memcpy(&v, p, k);
        p += k, n -= k;
        return v;
    }
    // Raw bytes into a buffer, as the save-file reader leaves it: used bytes and count as stored.
    void Block(VBUFFER* b, uint32_t used, uint32_t count) {
        const uint32_t k = static_cast<uint32_t>(std::min<uint64_t>({used, n, b->dwCommitted}));
        std::memcpy(b->lpBase, p, k);
        p += k, n -= k;
        b->dwUsed = k;
        b->dwCount = count;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    msgfuzz::SetUpOnce();
    ClearMessageBuffers();
    Reader r{data, size};
    const uint32_t posUsed = r.U32() & 0xF;
    r.Block(&g_BacklogPos, std::min<uint32_t>(posUsed, 4), 1);
    if (posUsed > 4) g_BacklogPos.dwUsed = posUsed;  // a block of the wrong size
    const uint32_t count = r.U32();
    r.Block(&g_Backlog, r.U32(), count);
    for (uint32_t i = 0; i < 10; ++i) r.Block(&g_TextSlotPages[i], r.U32() & 0xFFFF, 0);
    const int ok = CheckLoadedMessageBuffers();
    g_BacklogPos.dwUsed = 4;
    if (!ok) return 0;
    msgfuzz::CheckBacklog(false);
    const MSGRECT rect{8, 30, 632, 450};
    const uint8_t override8[8] = {9, 8, 7, 0, 6, 5, 4, 0};
    for (uint32_t i = 0; i < g_Backlog.dwCount; ++i) {
        MSGPAGE* p = GetBacklogPage(static_cast<int32_t>(i));
        msgfuzz::Check(p != nullptr, "every counted page is found");
        msgfuzz::Play(p, (i & 1) ? &rect : nullptr, (i & 2) ? override8 : nullptr, (i & 4) ? 3 : -1, 20);
    }
    for (uint32_t i = 0; i < 10; ++i)
        if (MSGPAGE* p = GetTextSlotPage(i)) msgfuzz::Play(p, &rect, nullptr, -1, 20);
    AdvanceBacklogPosition();
    IsBacklogPageContinued();
    LayoutMessage("ab\r\ncd\\A$X[3]$X[12]", &rect, 1, 2, 0, 0, 0, 0xFFFFFFFFu, nullptr, 1);
    msgfuzz::CheckBacklog(false);
    return 0;
}
