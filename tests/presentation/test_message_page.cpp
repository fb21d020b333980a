// Message pages on screen: the typewriter frame by frame, the primitives of slot 125, sound effects
// heard once, the drawing switch, the backlog and its position, the load check and the icon sheets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/ordering_table.h"
#include "display/frame_timer.h"
#include "display/prim_buffer.h"
#include "platform/sys_clock.h"
#include "foundation/lzh.h"
#include "presentation/message_text.h"
#include "resources/program_resources.h"
#include "tests/presentation/message_fixture.h"

namespace {

// Adds a frame loop and a standing rectangle to MessageTest, whose helpers, sound list and slot
// reader the tests share. The tests lay out a page with Message, draw before they step, and read
// the result from the page's run counters, from the primitives in slot 125 and from the sounds
// heard.
class PageTest : public MessageTest {
protected:
    // Frames of "draw, then one step" until done; the frames at which the shown characters changed.
    std::vector<int> Frames(MSGPAGE* p, int limit = 400, std::vector<int>* soundFrames = nullptr) {
        std::vector<int> changes;
        auto shown = [&] {
            uint64_t n = 0;
            for (uint32_t i = 0; i < p->dwRunCount; ++i) n += PageRuns(p)[i].dwShown;
            return n;
        };
        // Taken before the first step, so characters that the layout has already shown give no
        // entry in the result.
        uint64_t before = shown();
        for (int f = 1; f <= limit && !IsMessagePageDone(p); ++f) {
            const size_t heard = sounds.size();
            ResetPrimBuffer(&g_PrimBuffer);
            ClearOTag(g_OrderTable, OT_SLOTS);
            DrawMessagePage(p, &rect, 0, nullptr, -1);
            // Checked between the draw and the step, so a new sound is credited to the draw that
            // played it.
            if (soundFrames && sounds.size() != heard) soundFrames->push_back(f);
            AdvanceMessagePage(p);
            const uint64_t now = shown();
            if (now != before) changes.push_back(f);
            before = now;
        }
        return changes;
    }
    MSGRECT rect{8, 30, 632, 450};
};

TEST_F(PageTest, TheTypewriterRevealsAtTheSpeedsFrames) {
    Message(Gb("中文"), 2, 0, 0);
    // Speed 0 takes 16 frames a character and speed 4 takes one, so the two characters appear at
    // 16 and 32 here and at 1 and 2 below.
    EXPECT_EQ(Frames(Last()), (std::vector<int>{16, 32}));
    Message(Gb("中文"), 2, 0, 4);
    EXPECT_EQ(Frames(Last()), (std::vector<int>{1, 2}));

    std::vector<int> soundAt;
    Message("ab\\.\\Ac", 2, 0, 2);
    // Speed 2 takes 5 frames a character: a at 5, b at 10. The \. code then holds for 15 frames,
    // up to 25, and c follows at 30.
    EXPECT_EQ(Frames(Last(), 400, &soundAt), (std::vector<int>{5, 10, 25, 30}));
    // The sound becomes due in step 25, but each draw comes before its step, so it is the draw of
    // frame 26 that plays it.
    EXPECT_EQ(soundAt, (std::vector<int>{26}));
    EXPECT_EQ(sounds, (std::vector<int>{0}));
    DrawMessagePage(Last(), &rect, 0, nullptr, -1);
    EXPECT_EQ(sounds.size(), 1u);  // never again

    // Speed 5 with a 60-frame wait in the middle.
    Message("ab\\|cd", 2, 0, 5);
    MSGPAGE* p = Last();
    EXPECT_EQ(PageRuns(p)[0].dwShown, 2u);
    // Only the wait takes time. Its end and the showing of cd fall in the same step, which leaves
    // the single entry 60.
    EXPECT_EQ(Frames(p), (std::vector<int>{60}));
    EXPECT_EQ(PageRuns(p)[2].dwShown, 2u);
}

TEST_F(PageTest, TheTypewriterFollowsTheFrameTimer) {
    ClockUseScripted(1000);
    ResetFrameTimerForTest();
    Message(Gb("中文"), 2, 0, 0);
    MSGPAGE* p = Last();
    std::vector<uint32_t> due;
    for (uint32_t ms = 0; ms < 2000 && !IsMessagePageDone(p); ++ms) {
        if (CheckFrameTime(0) == 0) {
            due.push_back(timeGetTime());
            DrawMessagePage(p, &rect, 0, nullptr, -1);
            AdvanceMessagePage(p);
        }
        ClockAdvance(1);
    }
    // The real clock comes back before the assertions, because a failing ASSERT leaves the test at
    // once and would keep the scripted clock running for later tests.
    ClockUseReal();
    ASSERT_EQ(due.size(), 32u);
    // Two characters at 16 frames make 32 due times with 31 gaps, and 31 * 1000 / 60 is about
    // 516.7 ms. The tolerance of 1 ms covers the whole-millisecond clock.
    EXPECT_NEAR(static_cast<double>(due.back() - due.front()), 31 * 1000.0 / 60, 1.0);
}

TEST_F(PageTest, AFinishedPageNeverPlaysItsUnreachedSounds) {
    Message("ab\\Bc", 2, 0, 0);
    MSGPAGE* p = Last();
    DrawMessagePage(p, &rect, 0, nullptr, -1);
    // Finishing shows all three runs (ab, the sound, c) at once. The sound was not reached by
    // stepping, so the next draw must stay silent.
    EXPECT_EQ(FinishMessagePage(p), 3);
    DrawMessagePage(p, &rect, 0, nullptr, -1);
    EXPECT_TRUE(sounds.empty());
    EXPECT_TRUE(IsMessagePageDone(p));
    EXPECT_TRUE(IsMessagePageDone(nullptr));

    // Drawing off: text is marked drawn, the sound waits until drawing is on.
    Message("\\C", 2, 0, 5);
    p = Last();
    SetMessageDrawEnable(0);
    ClearOTag(g_OrderTable, OT_SLOTS);
    Message("x\\D", 2, 0, 5);
    MSGPAGE* q = Last();
    DrawMessagePage(q, &rect, 0, nullptr, -1);
    AdvanceMessagePage(q);
    EXPECT_TRUE(IsMessagePageDone(q));
    // This draw comes after the page is done, so only the switch can be keeping the sound back.
    // Its run stays at 0 drawn and so remains pending.
    DrawMessagePage(q, &rect, 0, nullptr, -1);
    EXPECT_EQ(PageRuns(q)[0].dwDrawn, 1u);
    EXPECT_EQ(PageRuns(q)[1].dwDrawn, 0u);
    EXPECT_TRUE(Slot125().empty());
    EXPECT_TRUE(sounds.empty());
    SetMessageDrawEnable(1);
    DrawMessagePage(q, &rect, 0, nullptr, -1);
    DrawMessagePage(q, &rect, 0, nullptr, -1);
    EXPECT_EQ(sounds, (std::vector<int>{3}));
}

TEST_F(PageTest, TextPrimitivesCarryTheRunAndThePage) {
    Message("ab" + Gb("中文") + "\r\nxy", 2, 0, 0);
    MSGPAGE* p = Last();
    const uint8_t override8[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    PageRuns(p)[0].dwShown = 1;
    const MSGRECT r{100, 50, 400, 300};
    // An unfinished page gives -2 here. The value 0 comes back for the finished page below but
    // also for a null page or a refused rectangle, so 0 alone does not mean that text was drawn.
    EXPECT_EQ(DrawMessagePage(p, &r, 0, override8, -1), -2);
    EXPECT_EQ(p->nLeft, 100);
    EXPECT_EQ(p->nBottom, 300);
    auto prims = Slot125();
    ASSERT_EQ(prims.size(), 1u);
    auto* t = static_cast<const TEXTPRIM*>(prims[0]);
    EXPECT_EQ(t->head.byType, PRIM_TEXT);
    EXPECT_EQ(std::vector<int>({t->head.byRed, t->head.byGreen, t->head.byBlue, t->byOutlineRed, t->byOutlineGreen,
                                t->byOutlineBlue}),
              std::vector<int>({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(t->nX, 100);
    EXPECT_EQ(t->nY, 50);
    EXPECT_EQ(t->byFont, 2);
    EXPECT_EQ(std::vector<int>({t->nClipX, t->nClipY, t->nClipWidth, t->nClipHeight}), std::vector<int>({100, 50, 300, 250}));
    // One shown character of four needs a shortened copy in the primitive buffer. A fully shown
    // run is not copied: its primitive points straight into the page, as the finished page below
    // shows.
    EXPECT_TRUE(IsInPrimBuffer(&g_PrimBuffer, t->lpText));
    EXPECT_STREQ(t->lpText, "a");

    FinishMessagePage(p);
    ClearOTag(g_OrderTable, OT_SLOTS);
    // The null rectangle makes the page use the one it stored in the draw before, which is why the
    // second line sits at 50 + 24.
    EXPECT_EQ(DrawMessagePage(p, nullptr, 0, nullptr, -1), 0);
    prims = Slot125();
    ASSERT_EQ(prims.size(), 2u);
    auto* second = static_cast<const TEXTPRIM*>(prims[0]);  // the head is the last inserted
    auto* first = static_cast<const TEXTPRIM*>(prims[1]);
    EXPECT_EQ(first->lpText, PageRuns(p)[0].szText);
    EXPECT_EQ(first->head.byRed, 255);
    EXPECT_EQ(first->byOutlineRed, 0);
    EXPECT_EQ(second->nY, 50 + 24);

    // A font code outside the table draws no text; a rectangle that is empty or too large nothing.
    PageRuns(p)[0].wFont = 258;
    ClearOTag(g_OrderTable, OT_SLOTS);
    DrawMessagePage(p, nullptr, 0, nullptr, -1);
    EXPECT_EQ(Slot125().size(), 1u);
    // No width, no height, and a width of 60000, which is more than a signed 16-bit size can hold.
    for (MSGRECT bad : {MSGRECT{10, 10, 10, 20}, MSGRECT{10, 20, 30, 20}, MSGRECT{-30000, 0, 30000, 10}}) {
        ClearOTag(g_OrderTable, OT_SLOTS);
        EXPECT_EQ(DrawMessagePage(p, &bad, 1, nullptr, -1), 0);
        EXPECT_TRUE(Slot125().empty());
    }
    EXPECT_EQ(DrawMessagePage(nullptr, &rect, 1, nullptr, -1), 0);
}

TEST_F(PageTest, CopyVisiblePrefixCountsOnlyVisibleCharacters) {
    // Spaces are copied but not counted. With n = 2, "a b c" gives "a b" and stops before the next
    // space; leading spaces stay, and n above the length copies everything.
    struct Case {
        std::string text;
        uint32_t n;
        std::string expected;
    } cases[] = {
        {"a b c", 2, "a b"}, {"  " + Gb("中") + " " + Gb("文"), 1, "  " + Gb("中")}, {"abc", 0, ""}, {"a b", 9, "a b"},
    };
    for (const Case& c : cases) {
        char out[128];
        std::memset(out, 'Z', sizeof out);
        CopyVisiblePrefix(out, c.text.c_str(), c.n);
        EXPECT_EQ(std::string(out), c.expected) << c.text;
    }
}

TEST_F(PageTest, LoadedOddValuesDrawLessAndHoldBoundedTime) {
    Message(Gb("中文") + "$X[3]$X[12]", 2, 0, 0);
    MSGPAGE* p = Last();
    PageRuns(p)[0].byCountdown = 0;  // wraps once: 256 frames
    int frames = 0;
    // The countdown is a byte that is lowered before it is tested: 0 becomes 255, and 255 more
    // steps bring it to 0. The limit of 1000 stops the loop if that never happens.
    while (PageRuns(p)[0].dwShown == 0 && frames < 1000) {
        AdvanceMessagePage(p);
        ++frames;
    }
    EXPECT_EQ(frames, 256);
    FinishMessagePage(p);
    // A sheet has rows 0 to 11, so 12 is the first row outside and 65535 the largest value of the
    // type.
    for (uint16_t row : {12, 65535}) {
        PageRuns(p)[1].wStyle = row;
        ClearOTag(g_OrderTable, OT_SLOTS);
        DrawMessagePage(p, &rect, 1, nullptr, -1);
        EXPECT_EQ(Slot125().size(), 1u);  // the text only: no sheet, no icon picture
    }
    PageRuns(p)[0].nX = INT16_MAX;
    ClearOTag(g_OrderTable, OT_SLOTS);
    DrawMessagePage(p, &rect, 1, nullptr, 40);
    EXPECT_TRUE(Slot125().empty());
}

TEST_F(PageTest, TheBacklogKeepsTheNewestPagesThatFit) {
    std::vector<uint8_t> one(PageSizeFor(1), 0);
    auto* page = reinterpret_cast<MSGPAGE*>(one.data());
    page->dwSize = 208;
    page->dwRunCount = 1;
    for (int i = 0; i < 3347; ++i) PushBacklogPage(page);
    // A page takes 44 bytes plus 164 for each run, and 3347 * 208 is 696176. One more page would
    // not fit, so the next push drops the oldest and the count stays.
    EXPECT_EQ(g_Backlog.dwCount, 3347u);
    EXPECT_EQ(g_Backlog.dwUsed, 696176u);
    SetBacklogPosition(0);
    PushBacklogPage(page);
    EXPECT_EQ(g_Backlog.dwCount, 3347u);
    // The position follows its page when the pages move down by one. Page 0 itself was dropped,
    // hence -1; below, 9 becomes 8.
    EXPECT_EQ(GetBacklogPosition(), -1);
    SetBacklogPosition(9);
    PushBacklogPage(page);
    EXPECT_EQ(GetBacklogPosition(), 8);

    ClearMessageBuffers();
    std::vector<uint8_t> big(PageSizeFor(4240), 0);
    auto* bp = reinterpret_cast<MSGPAGE*>(big.data());
    // 4240 runs take 695404 bytes and 5 runs 864, together 696268, which still fits. The 1028
    // bytes of 6 runs do not fit behind them, so the large page goes and the two small ones
    // remain.
    for (uint32_t runs : {4240u, 5u, 6u}) {
        bp->dwRunCount = runs;
        bp->dwSize = static_cast<uint32_t>(PageSizeFor(runs));
        bp->nComposition = static_cast<int32_t>(runs);
        PushBacklogPage(bp);
        if (runs == 5) EXPECT_EQ(g_Backlog.dwUsed, 696268u);
    }
    EXPECT_EQ(g_Backlog.dwCount, 2u);
    EXPECT_EQ(GetBacklogPage(0)->nComposition, 5);
    EXPECT_EQ(GetBacklogPage(1)->nComposition, 6);
}

TEST_F(PageTest, BacklogPositionAnswers) {
    EXPECT_EQ(AdvanceBacklogPosition(), 0);  // no pages
    EXPECT_EQ(GetBacklogPosition(), 0);
    Message("a\r\nb", 2, 0, 5, 1, MSGRECT{8, 30, 632, 54});  // two one-line pages, the last continued
    ASSERT_EQ(g_Backlog.dwCount, 2u);
    EXPECT_EQ(AdvanceBacklogPosition(), 1);
    EXPECT_EQ(GetBacklogPosition(), 1);
    EXPECT_EQ(AdvanceBacklogPosition(), 0);  // the last page
    EXPECT_EQ(GetBacklogPosition(), 1);
    EXPECT_EQ(IsBacklogPageContinued(), 1);
    // For -1 the next index 0 would be a valid page, yet the position must not move. INT32_MAX has
    // to be refused without adding one first, since that would overflow.
    for (int32_t pos : {-1, 2, -5, INT32_MAX}) {
        SetBacklogPosition(pos);
        EXPECT_EQ(IsBacklogPageContinued(), 0) << pos;
        EXPECT_EQ(GetBacklogPage(pos), nullptr);
        EXPECT_EQ(AdvanceBacklogPosition(), pos == -1 ? 0 : 0);
        EXPECT_EQ(GetBacklogPosition(), pos);
    }
    ResetBacklogPosition();
    EXPECT_EQ(GetBacklogPosition(), 2);
    // The continued last page is taken out and pushed again at the same index.
    SetBacklogPosition(1);
    Message("c");
    EXPECT_EQ(g_Backlog.dwCount, 2u);
    EXPECT_EQ(GetBacklogPosition(), 1);
    // b and c now share the page as two runs.
    EXPECT_EQ(Last()->dwRunCount, 2u);
}

TEST_F(PageTest, TheLoadCheckRefusesDamagedBlocks) {
    Message("ab\r\ncd\\A$X[12]", 2, 0, 0);
    Message("ef");
    const MSGRECT box{0, 0, 200, 40};
    LayoutTextSlot("slot", &box, 0, 2, 0, 0, 0, 0, nullptr, 3);
    ASSERT_EQ(CheckLoadedMessageBuffers(), 1);
    // Each row breaks one rule of valid loaded data, such as a page size of 44 + 164n. The limits
    // are tight: 2 shown runs are one more than the single run of ef.
    struct Damage {
        const char* what;
        void (*apply)();
    } damages[] = {
        {"position of 0 bytes", [] { g_BacklogPos.dwUsed = 0; }},
        {"position of 8 bytes", [] { g_BacklogPos.dwUsed = 8; }},
        {"page size 0", [] { GetBacklogPage(0)->dwSize = 0; }},
        {"size not 44 + 164n", [] { GetBacklogPage(0)->dwSize += 4; }},
        {"walk past the used bytes", [] { g_Backlog.dwUsed -= 10; }},
        {"count mismatch", [] { g_Backlog.dwCount += 1; }},
        {"run count 4241", [] { GetBacklogPage(1)->dwRunCount = 4241; }},
        {"shown above the runs", [] { GetBacklogPage(1)->dwShownRuns = 2; }},
        {"unterminated text", [] { std::memset(PageRuns(GetBacklogPage(1))[0].szText, 'x', MSGRUN_TEXT); }},
        {"slot used not the page size", [] { g_TextSlotPages[3].dwUsed += 164; }},
        {"slot page broken", [] { GetTextSlotPage(3)->dwRunCount = 9; }},
    };
    std::vector<uint8_t> saved(g_Backlog.dwUsed);
    for (const Damage& d : damages) {
        // Everything is built anew for each row, so a refusal can only come from that row's own
        // damage.
        ClearMessageBuffers();
        Message("ab\r\ncd\\A$X[12]", 2, 0, 0);
        Message("ef");
        LayoutTextSlot("slot", &box, 0, 2, 0, 0, 0, 0, nullptr, 3);
        d.apply();
        EXPECT_EQ(CheckLoadedMessageBuffers(), 0) << d.what;
        g_BacklogPos.dwUsed = 4;
    }
    // An empty slot gets an empty page.
    ClearMessageBuffers();
    g_TextSlotPages[4].dwUsed = 0;
    // Junk in the 44 header bytes shows that the check writes a new header for the slot.
    std::memset(g_TextSlotPages[4].lpBase, 0x55, 44);
    EXPECT_EQ(CheckLoadedMessageBuffers(), 1);
    EXPECT_EQ(GetTextSlotPage(4)->dwSize, 44u);
    EXPECT_EQ(GetTextSlotPage(4)->dwRunCount, 0u);
}

// The built-in icon sheets: 8-bit pictures of 12 x 12 cells; row k uses only its own two colours.
TEST_F(PageTest, TheIconSheetsAreWellFormed) {
    const uint32_t sizes[7] = {12, 16, 24, 36, 48, 72, 96};
    for (uint32_t i = 0; i < 7; ++i) {
        const CDIB& d = g_IconSheets[i];
        ASSERT_NE(d.lpImage, nullptr);
        const int32_t s = static_cast<int32_t>(sizes[i]);
        EXPECT_EQ(d.nWidth, 12 * s);
        EXPECT_EQ(d.nHeight, 12 * s);
        EXPECT_EQ(d.wBitCount, 8);
        uint32_t offset;
        std::memcpy(&offset, d.lpImage + 10, 4);
        const uint32_t row = (static_cast<uint32_t>(d.nWidth) + 3) & ~3u;
        for (int k = 0; k < 12; ++k)
            for (int n = 0; n < 12; ++n) {
                int body = 0;
                for (int y = 0; y < s; ++y)
                    for (int x = 0; x < s; ++x) {
                        const int py = k * s + y, px = n * s + x;
                        // BMP rows run from bottom to top, so picture line py is found at row
                        // nHeight - 1 - py.
                        const uint8_t v = d.lpImage[offset + row * static_cast<uint32_t>(d.nHeight - 1 - py) + px];
                        // Besides 0, row 0 may use indexes 1 and 2, and row 11 indexes 23 and 24.
                        ASSERT_TRUE(v == 0 || v == 2 * k + 1 || v == 2 * k + 2) << i << " " << k << " " << n;
                        body += v == 2 * k + 1;
                    }
                EXPECT_GT(body, 0) << "sheet " << i << " cell " << n << "," << k;
            }
    }
}

const uint8_t* g_damagedBlock = nullptr;
uint32_t g_damagedSize = 0;
const uint8_t* DamagedSheets(const char* type, uint32_t id, uint32_t* size) {
    // The hook is taken off for the real lookup and put back afterwards; with it in place the
    // lookup would come back to this function without end.
    SetProgramResourceProc(nullptr);
    const uint8_t* real = FindProgramResource(type, id, size);
    SetProgramResourceProc(DamagedSheets);
    if (id == 145) {
        *size = g_damagedSize;
        return g_damagedBlock;
    }
    return real;
}

TEST_F(PageTest, AMissingOrDamagedSheetFailsTheStartWithNothingAttached) {
    uint32_t size = 0;
    const uint8_t* real = FindProgramResource("BINARY", 145, &size);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(FindProgramResource("binary", 141, &size), nullptr);
    std::vector<uint8_t> cut(real, real + size / 2);
    std::vector<uint8_t> flipped(real, real + size);
    // The first 8 bytes stay as they are and every seventh byte from there on is changed, so the
    // block keeps its size but not its content.
    for (size_t i = 8; i < flipped.size(); i += 7) flipped[i] ^= 0x5A;
    struct Case {
        const uint8_t* data;
        uint32_t size;
    } cases[] = {{nullptr, 0}, {cut.data(), static_cast<uint32_t>(cut.size())},
                 {flipped.data(), static_cast<uint32_t>(flipped.size())}};
    for (const Case& c : cases) {
        g_damagedBlock = c.data;
        g_damagedSize = c.size;
        SetProgramResourceProc(DamagedSheets);
        // The start fails as a whole: the null checks show that no sheet and no backlog memory
        // stays behind.
        EXPECT_EQ(InitMessageBuffers(), 0);
        SetProgramResourceProc(nullptr);
        for (const CDIB& d : g_IconSheets) EXPECT_EQ(d.lpImage, nullptr);
        EXPECT_EQ(g_Backlog.lpBase, nullptr);
        // Everything treats the freed buffers as empty.
        Message("abc");
        EXPECT_EQ(GetBacklogPage(0), nullptr);
        EXPECT_EQ(GetTextSlotPage(0), nullptr);
        EXPECT_EQ(AdvanceBacklogPosition(), 0);
    }
    EXPECT_EQ(InitMessageBuffers(), 1);
}

}  // namespace
