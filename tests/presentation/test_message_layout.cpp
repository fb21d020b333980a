// Message layout: lines into runs at the widths, alignments and speeds of a message, pages and their
// continuation, text slots, and the stored page bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/debug_log.h"
#include "presentation/action.h"
#include "presentation/message_text.h"
#include "shell/fonts.h"
#include "tests/presentation/message_fixture.h"
#include "tests/support/cp936_decode_check.h"

namespace {

std::string Rep(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// A page of the largest capacity, for LayoutLine directly.
struct WorkPage {
    // The bytes start at zero, so the page has a run count of 0 and the first LayoutLine call
    // writes run 0. Later calls on the same page append behind it.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(PageSizeFor(4240), 0);
    MSGPAGE* page() { return reinterpret_cast<MSGPAGE*>(bytes.data()); }
    MSGRUN& run(uint32_t i) { return PageRuns(page())[i]; }
};

class LayoutTest : public MessageTest {
protected:
    // The defaults give font code 2, which is 24 pixels high and 12 pixels a byte, so a two-byte
    // character takes 24 pixels and the 600-pixel width holds 25 of them. The line is laid out at
    // y 0 with no colour table, and LayoutLine's result is passed back.
    int32_t Line(WorkPage& w, const std::string& text, uint32_t font = 2, uint32_t align = 0, int32_t width = 600,
                 int32_t x = 0, uint32_t speed = 5) {
        return LayoutLine(w.page(), 4240, text.c_str(), x, 0, FontPixelSize(font), 0, font, align, speed, nullptr, width);
    }
    std::vector<std::string> log;
};

// Points at a vector local to the test that is capturing, so it must be null again before that
// vector goes out of scope. While it is null, LogSink drops what it receives.
std::vector<std::string>* g_log = nullptr;
void LogSink(const char* t) {
    if (g_log) g_log->push_back(t);
}

TEST_F(LayoutTest, WidthsAndAlignmentsCutWholeCharacters) {
    const std::string zh = Gb("中");
    std::string thirty;
    // Two alternating characters, so a cut that is off by one character gives a different string.
    for (int i = 0; i < 30; ++i) thirty += Gb(i % 2 ? "文" : "中");
    {
        WorkPage w;
        // Left alignment returns the pen's x after the line: 26 characters need 624 pixels, 25 are
        // kept, and 25 x 24 = 600.
        EXPECT_EQ(Line(w, Rep(zh, 26)), 600);
        ASSERT_EQ(w.page()->dwRunCount, 1u);
        EXPECT_EQ(std::string(w.run(0).szText), Rep(zh, 25));
        EXPECT_EQ(w.run(0).nX, 0);
    }
    {
        WorkPage w;
        EXPECT_EQ(Line(w, thirty, 2, 1), -1);
        // Centred text loses characters at both ends. 30 characters are 720 pixels, 120 too many;
        // three go from each side, which leaves 24.
        EXPECT_EQ(std::string(w.run(0).szText), thirty.substr(6, 48));  // characters 4-27
        // The 24 characters left take 576 pixels, and half of the remaining 24 pixels is 12.
        EXPECT_EQ(w.run(0).nX, 12);
    }
    {
        WorkPage w;
        EXPECT_EQ(Line(w, thirty, 2, 2), -1);
        // Right alignment keeps the end of the text: the first five characters (10 bytes) go and
        // the last 25 fill the 600 pixels exactly.
        EXPECT_EQ(std::string(w.run(0).szText), thirty.substr(10));
        EXPECT_EQ(w.run(0).nX, 0);
    }
    {
        WorkPage w;  // 70 characters: 63 expanded, then 25 by the width
        // The expanded text holds at most 127 bytes and a terminator, so 63 whole two-byte
        // characters fit before the width is applied.
        Line(w, Rep(zh, 70));
        EXPECT_EQ(std::string(w.run(0).szText), Rep(zh, 25));
        EXPECT_EQ(w.run(0).dwCharacters, 25u);
    }
    {
        WorkPage w;  // an alignment outside 0-2 is left alignment
        EXPECT_EQ(Line(w, Rep(zh, 26), 2, 3), 600);
        EXPECT_EQ(std::string(w.run(0).szText), Rep(zh, 25));
    }
    {
        WorkPage w;  // a pen beyond a narrow window: the text is used up, the loop ends
        Line(w, "abc", 2, 0, 200, 500);
        ASSERT_EQ(w.page()->dwRunCount, 1u);
        EXPECT_STREQ(w.run(0).szText, "");
    }
}

TEST_F(LayoutTest, CodesBecomeRunsAtTheirPositions) {
    {
        WorkPage w;
        // The icon splits the text into three runs. It takes the room of one 24-pixel character
        // and counts as one, so the text behind it starts at 48.
        Line(w, Gb("中") + "$X[12]" + Gb("文"));
        ASSERT_EQ(w.page()->dwRunCount, 3u);
        EXPECT_EQ(w.run(0).nX, 0);
        EXPECT_EQ(w.run(1).wType, MSGKIND_ICON);
        EXPECT_EQ(w.run(1).nX, 24);
        EXPECT_EQ(w.run(1).wCodeX, 48);
        EXPECT_EQ(w.run(1).wCodeY, 96);
        EXPECT_EQ(w.run(1).dwCharacters, 1u);
        EXPECT_EQ(std::string(w.run(2).szText), Gb("文"));
        EXPECT_EQ(w.run(2).nX, 48);
    }
    {
        WorkPage w;  // font code 3: the layout's 18 pixels a byte against the font table's 16
        Line(w, "ab$X[12]c", 3);
        ASSERT_EQ(w.page()->dwRunCount, 3u);
        // Two bytes of 18 pixels put the icon at 36, and its own 36 pixels put the last letter at
        // 72. With the table's 16 pixels the icon would sit at 32, hence the difference of 4
        // checked below.
        EXPECT_EQ(w.run(1).nX, 36);
        EXPECT_EQ(w.run(2).nX, 72);
        EXPECT_EQ(w.run(1).nX - static_cast<int>(2 * g_FontTable[3].dwHalfWidth), 4);
    }
    {
        WorkPage w;
        Line(w, "$X[0]", 1);
        ASSERT_EQ(w.page()->dwRunCount, 1u);
        EXPECT_EQ(w.run(0).wType, MSGKIND_SYMBOL);
        EXPECT_EQ(w.run(0).wCodeX, 0);
        EXPECT_EQ(w.run(0).wPixelSize, 16);
        // For font code 1 the symbol sets bit 1 of the sheet bits.
        EXPECT_EQ(w.page()->wSheetBits, 0x0002);
    }
    {
        WorkPage w;  // font code 7: a symbol run of 24 pixels that marks no sheet
        Line(w, "$X[5]", 7);
        ASSERT_EQ(w.page()->dwRunCount, 1u);
        EXPECT_EQ(w.run(0).wType, MSGKIND_SYMBOL);
        EXPECT_EQ(w.run(0).wPixelSize, 24);
        EXPECT_EQ(w.page()->wSheetBits, 0);
    }
    {
        WorkPage w;
        Line(w, "abc\\A");
        ASSERT_EQ(w.page()->dwRunCount, 2u);
        EXPECT_STREQ(w.run(0).szText, "abc");
        EXPECT_EQ(w.run(1).wType, MSGKIND_SOUND);
        EXPECT_EQ(w.run(1).nX, 36);
        EXPECT_EQ(w.run(1).dwCharacters, 0u);
        char expanded[128];
        ExpandMessageText(expanded, "abc\\A", 128);
        // The measure counts the two bytes of the sound code as well as the three letters,
        // although the sound run has no characters and takes no room in the line.
        EXPECT_EQ(MeasureMessageText(expanded), 5u);
    }
    {
        WorkPage w;  // the sound takes no room
        Line(w, "\\A" + Gb("中"));
        ASSERT_EQ(w.page()->dwRunCount, 2u);
        EXPECT_EQ(w.run(0).nX, 0);
        EXPECT_EQ(w.run(1).nX, 0);
        EXPECT_EQ(std::string(w.run(1).szText), Gb("中"));
    }
    {
        WorkPage w;  // a line ending in a code has no empty text run behind it
        Line(w, "\\|");
        ASSERT_EQ(w.page()->dwRunCount, 1u);
        EXPECT_EQ(w.run(0).wType, MSGKIND_WAIT);
        EXPECT_EQ(w.run(0).byFrames, 60);
    }
    {
        WorkPage w;  // an empty line is one empty text run
        EXPECT_EQ(Line(w, ""), 0);
        ASSERT_EQ(w.page()->dwRunCount, 1u);
        EXPECT_EQ(w.run(0).wType, MSGKIND_TEXT);
        EXPECT_STREQ(w.run(0).szText, "");
    }
}

TEST_F(LayoutTest, TabsSpacesAndLoneLineFeeds) {
    {
        WorkPage w;
        Line(w, "a\tb");
        // A tab becomes four spaces. Spaces are not counted as characters, so the run has 2, while
        // the measured length is 1 + 4 + 1 = 6.
        EXPECT_STREQ(w.run(0).szText, "a    b");
        EXPECT_EQ(w.run(0).dwCharacters, 2u);
        EXPECT_EQ(MeasureMessageText("a\tb"), 6u);
    }
    {
        WorkPage w;
        Line(w, "a\t");
        // A tab at the very end measures as 1, not 4, yet it still expands to four spaces in the
        // run.
        EXPECT_EQ(MeasureMessageText("a\t"), 2u);
        EXPECT_STREQ(w.run(0).szText, "a    ");
    }
    // The ASCII space is not counted but the full-width space is: a, b, the wide space and c make
    // 4.
    EXPECT_EQ(CountVisibleChars(("a b" + Gb("　") + "c").c_str()), 4u);
    {
        WorkPage w;
        Line(w, "a\nb");
        // Only "\r\n" separates lines. A lone "\n" stays in the run and counts as a character.
        ASSERT_EQ(w.page()->dwRunCount, 1u);
        EXPECT_EQ(w.run(0).dwCharacters, 3u);
    }
    {
        WorkPage w;  // tabs that would pass 127 bytes are left out whole
        Line(w, Rep("\t", 40), 0, 0, 32000);
        // 31 tabs give 124 bytes and a 32nd would make 128. The width of 32000 is there so that
        // only the byte limit cuts the text.
        EXPECT_EQ(std::strlen(w.run(0).szText), 124u);
    }
}

TEST_F(LayoutTest, SpeedsAndColours) {
    // Frames per character for the speeds listed below. From speed 5 upwards the value is 0, and
    // both characters are then already shown when the run is laid out.
    const uint8_t expected[] = {16, 8, 5, 3, 1, 0, 0, 0};
    const uint32_t speeds[] = {0, 1, 2, 3, 4, 5, 6, 255};
    for (int i = 0; i < 8; ++i) {
        WorkPage w;
        Line(w, Gb("中文") + "\\.", 2, 0, 600, 0, speeds[i]);
        EXPECT_EQ(w.run(0).byFrames, expected[i]) << speeds[i];
        EXPECT_EQ(w.run(0).byCountdown, expected[i]);
        EXPECT_EQ(w.run(0).dwShown, expected[i] == 0 ? 2u : 0u);
        EXPECT_EQ(w.run(1).byFrames, 15);  // a wait keeps its frames at every speed
        EXPECT_EQ(w.run(1).dwShown, 0u);
    }
    WorkPage w;
    // Bytes 0-2 are the text colour and 4-6 the outline colour. Bytes 3 and 7 are unused; the 99s
    // would show up in the comparison if they were read.
    const uint8_t colours[8] = {1, 2, 3, 99, 4, 5, 6, 99};
    LayoutLine(w.page(), 4240, "a", 0, 0, 24, 0, 2, 0, 0, colours, 600);
    LayoutLine(w.page(), 4240, "b", 0, 0, 24, 0, 2, 0, 0, nullptr, 600);
    const MSGRUN& a = w.run(0);
    const MSGRUN& b = w.run(1);
    EXPECT_EQ(std::vector<int>({a.byTextRed, a.byTextGreen, a.byTextBlue, a.byOutlineRed, a.byOutlineGreen, a.byOutlineBlue}),
              std::vector<int>({1, 2, 3, 4, 5, 6}));
    // Without a colour table the text is white with a black outline.
    EXPECT_EQ(std::vector<int>({b.byTextRed, b.byTextGreen, b.byTextBlue, b.byOutlineRed, b.byOutlineGreen, b.byOutlineBlue}),
              std::vector<int>({255, 255, 255, 0, 0, 0}));
}

TEST_F(LayoutTest, EighteenLinesMakeTwoPagesAndAFaceNarrowsTheWindow) {
    std::string text;
    for (int i = 0; i < 18; ++i) text += (i ? "\r\n" : "") + Gb("中");
    Message(text);
    ASSERT_EQ(g_Backlog.dwCount, 2u);
    MSGPAGE* first = GetBacklogPage(0);
    MSGPAGE* second = GetBacklogPage(1);
    // 17 lines of 24 pixels take 408, and an 18th does not fit, so it opens the second page at y
    // 0.
    EXPECT_EQ(first->dwRunCount, 17u);
    EXPECT_EQ(first->nPenX, 0);  // where the 18th line would have gone
    EXPECT_EQ(first->nPenY, 17 * 24);
    EXPECT_EQ(PageRuns(first)[16].nY, 16 * 24);
    EXPECT_EQ(second->dwRunCount, 1u);
    EXPECT_EQ(PageRuns(second)[0].nY, 0);
    // Pages lie back to back, so the used size is the sum of the page sizes.
    EXPECT_EQ(g_Backlog.dwUsed, first->dwSize + second->dwSize);

    // With a face present, the message window is narrower, and the 20 characters below are cut to
    // 17.
    ASSERT_NE(CreateAction(ACTST_FACE), nullptr);
    Message(Rep(Gb("中"), 20));
    const MSGPAGE* p = Last();
    EXPECT_EQ(std::string(PageRuns(p)[0].szText), Rep(Gb("中"), 17));  // 408 pixels
    EXPECT_EQ(p->dwFace, 1u);
    // No run on any page may end in half of a two-byte character, whichever width cut it.
    for (uint32_t i = 0; i < g_Backlog.dwCount; ++i)
        for (uint32_t r = 0; r < GetBacklogPage(static_cast<int32_t>(i))->dwRunCount; ++r)
            EXPECT_TRUE(IconvDecodesWholeCp936(PageRuns(GetBacklogPage(static_cast<int32_t>(i)))[r].szText));
}

TEST_F(LayoutTest, ContinuedMessagesShareThePageWhileTheFaceStaysTheSame) {
    // The last argument is the continue flag: the page stays open and the next message is added to
    // it.
    Message("ab", 2, 0, 5, 1);
    Message("cd");
    ASSERT_EQ(g_Backlog.dwCount, 1u);
    const MSGPAGE* p = Last();
    ASSERT_EQ(p->dwRunCount, 2u);
    EXPECT_EQ(PageRuns(p)[1].nX, 24);  // from the first message's pen
    // The flag follows the latest message, so "cd" has closed the page again.
    EXPECT_EQ(p->bContinue, 0);

    Message("ab", 2, 0, 5, 1);
    ASSERT_NE(CreateAction(ACTST_FACE), nullptr);
    Message("cd");
    EXPECT_EQ(g_Backlog.dwCount, 3u);  // the face appeared: a new page

    Message("ab", 2, 0, 5, 1);
    Message("cd", 2, 1);
    // Only one page more for the two messages, so they share it although their alignments differ.
    EXPECT_EQ(g_Backlog.dwCount, 4u);
    p = Last();
    ASSERT_EQ(p->dwRunCount, 2u);
    EXPECT_EQ(PageRuns(p)[1].nY, 24);  // centred text continues on a new line
    // After a centred line the pen moves below it, 24 + 24. After a left-aligned line it stays on
    // that line's y, as in the next test.
    EXPECT_EQ(p->nPenY, 48);

    // A pen beyond a narrower window (200 pixels beside the face): the text is used up, no hang.
    Message(Rep(Gb("中"), 21), 2, 0, 5, 1, MSGRECT{0, 0, 856, 480});
    // 21 characters of 24 pixels. The face created above is still there, and the page is left open
    // so that the next message starts from this pen.
    EXPECT_EQ(Last()->nPenX, 504);
    Message("abc", 2, 0, 5, 0, MSGRECT{0, 0, 416, 480});
    EXPECT_STREQ(PageRuns(Last())[Last()->dwRunCount - 1].szText, "");
}

TEST_F(LayoutTest, PenAfterTheLastLine) {
    Message("a\r\n");
    const MSGPAGE* p = Last();
    // A line break at the end opens a second, empty line, which has an empty text run of its own
    // and takes the pen to x 0, y 24.
    EXPECT_EQ(p->dwRunCount, 2u);
    EXPECT_EQ(p->nPenX, 0);
    EXPECT_EQ(p->nPenY, 24);
    Message("abc");
    EXPECT_EQ(Last()->nPenX, 36);
}

TEST_F(LayoutTest, SmallOrOddWindowsGiveAPageWithoutText) {
    const MSGRECT rects[] = {{8, 30, 40, 450}, {8, 30, 632, 40}, {632, 450, 8, 30},
                             {INT16_MIN, INT16_MIN, INT16_MAX, INT16_MAX}, {INT16_MAX, INT16_MAX, INT16_MIN, INT16_MIN}};
    for (const MSGRECT& r : rects) {
        const uint32_t before = g_Backlog.dwCount;
        Message("abc", 2, 0, 5, 0, r);
        EXPECT_EQ(g_Backlog.dwCount, before + 1);
        // A page without runs still has its header, so every window, even a reversed one, adds a
        // page whose size matches its run count.
        EXPECT_EQ(Last()->dwSize, PageSizeFor(Last()->dwRunCount));
    }
    EXPECT_EQ(GetBacklogPage(0)->dwRunCount, 0u);
    EXPECT_EQ(GetBacklogPage(2)->dwRunCount, 0u);
    EXPECT_EQ(GetBacklogPage(3)->dwRunCount, 1u);  // the i16 limits: a 640 x 640 window
}

TEST_F(LayoutTest, TextSlotsKeepTheirCapacityAndLimits) {
    // 40 icons of 16 pixels fill the 640-pixel line exactly, and two such lines fill the height of
    // 32, so the box itself would allow 80 runs.
    const std::string line = Rep("$X[12]", 40);
    const MSGRECT box{0, 0, 640, 32};
    LayoutTextSlot((line + "\r\n" + line).c_str(), &box, 0, 1, 0, 5, 0, 0xFFFFFFFFu, nullptr, 12);
    const MSGPAGE* p = GetTextSlotPage(12);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->dwRunCount, 44u);
    // A slot page stops at 44 runs: 44 header bytes + 44 x 164 = 7260. The loop below checks that
    // nothing was written behind them.
    EXPECT_EQ(g_TextSlotPages[12].dwUsed, 7260u);
    for (uint32_t i = 7260; i < g_TextSlotPages[12].dwCommitted; ++i) ASSERT_EQ(g_TextSlotPages[12].lpBase[i], 0) << i;

    LayoutTextSlot("abc", &box, 0, 1, 0, 5, 0, 0xFFFFFFFFu, nullptr, 30);
    // Slot number 30 gets no page.
    EXPECT_EQ(GetTextSlotPage(30), nullptr);

    std::vector<std::string> lines;
    g_log = &lines;
    const DEBUGLOGSINK previous = SetDebugLogSink(LogSink);
    g_nDebugLevel = 5;
    const MSGRECT wide{0, 0, 700, 24};
    LayoutTextSlot(Rep("a", 60).c_str(), &wide, 0, 2, 0, 5, 0, 0xFFFFFFFFu, nullptr, 0);
    // The previous sink comes back before the first ASSERT, which can leave the test early while
    // the vector is still being pointed at.
    SetDebugLogSink(previous);
    g_log = nullptr;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(Gb(" # 文字过长，可能会造成文字无法正常显示。\n")), std::string::npos);
    // The line is limited to 640 pixels although the rectangle is 700 wide: 53 letters take 636
    // and a 54th would need 648.
    EXPECT_EQ(std::strlen(PageRuns(GetTextSlotPage(0))[0].szText), 53u);  // 640 pixels
}

// A golden page written from the stored layout's offsets.
TEST_F(LayoutTest, APageIsStoredByteForByte) {
    const uint8_t colours[8] = {10, 20, 30, 0, 40, 50, 60, 0};
    const MSGRECT rect{8, 30, 632, 450};
    LayoutMessage("ab\\A", &rect, 3, 1, 0, 2, 5, 0x01000002u, colours, 1);
    const MSGPAGE* p = Last();
    ASSERT_NE(p, nullptr);
    // A 44-byte header and two runs of 164 bytes, 372 in all. Bytes not set below are expected to
    // be zero.
    std::vector<uint8_t> golden(44 + 2 * 164, 0);
    // Values are stored with the low byte first.
    auto u16 = [&](size_t o, uint16_t v) { golden[o] = v & 0xFF, golden[o + 1] = v >> 8; };
    auto u32 = [&](size_t o, uint32_t v) { u16(o, v & 0xFFFF), u16(o + 2, v >> 16); };
    u32(0, 372);
    // The pen ends at 32, four bytes of 8 pixels: the two bytes of "\A" count here, while the
    // sound run itself sits at 16.
    u16(4, 32), u16(6, 0);  // pen
    u16(8, 16);             // line height
    u32(12, 2);             // runs
    u32(20, 1);             // continue
    u32(28, 5);             // composition
    u32(32, 0x01000002u);   // icon picture
    for (int r = 0; r < 2; ++r) {
        const size_t o = 44 + 164 * r;
        u16(o + 0, r == 0 ? 0 : 3);  // text, sound
        u16(o + 2, 3);               // style
        u16(o + 4, r == 0 ? 0 : 16);
        u16(o + 8, 1), u16(o + 10, 16);
        // Frames and countdown, both 5 for speed 2 as in the speed table above. The sound run
        // carries them too.
        golden[o + 12] = golden[o + 13] = 5;
        const uint8_t c[6] = {10, 20, 30, 40, 50, 60};
        std::memcpy(&golden[o + 14], c, 6);
        u32(o + 24, r == 0 ? 2 : 0);
        // The text starts at offset 36, which leaves 128 bytes of the run for it.
        if (r == 0) golden[o + 36] = 'a', golden[o + 37] = 'b';
    }
    ASSERT_EQ(p->dwSize, golden.size());
    EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(p), reinterpret_cast<const uint8_t*>(p) + golden.size()),
              golden);
}

}  // namespace

#include "engine/task.h"
#include "gamedata/gamefile.h"

namespace {

// The bundled sample's messages lay out as they are meant to.
TEST_F(LayoutTest, TheSampleMessagesUseTheMarkup) {
    // The game data is global, so what is loaded is released before the sample replaces it.
    FreeGameFileData();
    ASSERT_EQ(LoadGameFileData(PLAYER_SOURCE_DIR "/samples/sample.mvr"), 1);
    const MSGRECT window{8, 30, 632, 450};
    auto show = [&](int32_t id, int32_t bContinue) {
        LayoutMessage(GetEvtString(0, id), &window, 0, 2, 0, 2, 0, 0xFFFFFFFFu, nullptr, bContinue);
    };
    show(0, 0);
    const MSGPAGE* p = Last();
    std::vector<uint16_t> kinds;
    for (uint32_t i = 0; i < p->dwRunCount; ++i) kinds.push_back(PageRuns(p)[i].wType);
    EXPECT_EQ(kinds, (std::vector<uint16_t>{MSGKIND_TEXT, MSGKIND_ICON, MSGKIND_SYMBOL, MSGKIND_SOUND, MSGKIND_WAIT,
                                            MSGKIND_TEXT}));
    EXPECT_EQ(std::string(PageRuns(p)[0].szText), Gb("你好，小林！今天是第3天。"));
    show(1, 1);
    show(2, 0);
    EXPECT_EQ(g_Backlog.dwCount, 2u);  // the second and third share a page
    EXPECT_EQ(Last()->dwRunCount, 2u);
    show(3, 0);
    EXPECT_EQ(g_Backlog.dwCount, 4u);  // twenty lines: two pages
}

}  // namespace

namespace {

TEST_F(LayoutTest, HugeTextsStayWithinTheBuffers) {
    std::string line;
    while (line.size() < 1000000) line += Gb("中");
    // A lead byte without its second byte ends the text, so reading by whole characters must not
    // run past the end.
    line += "\x81";
    Message(line);
    ASSERT_EQ(g_Backlog.dwCount, 1u);
    EXPECT_EQ(Last()->dwRunCount, 1u);
    EXPECT_EQ(std::string(PageRuns(Last())[0].szText), Rep(Gb("中"), 25));

    // Empties the backlog so that the page counts below start from zero.
    ClearMessageBuffers();
    std::string lines;
    for (int i = 0; i < 100000; ++i) lines += "\r\n";
    Message(lines + "x");
    // The newest pages that fit, back to back; the last holds the last line.
    uint64_t walked = 0;
    for (uint32_t i = 0; i < g_Backlog.dwCount; ++i) walked += GetBacklogPage(static_cast<int32_t>(i))->dwSize;
    EXPECT_EQ(walked, g_Backlog.dwUsed);
    EXPECT_GE(g_Backlog.dwUsed + PageSizeFor(17), 696320u - PageSizeFor(7));  // no further full page fits
    // 100001 lines make 5882 pages of 17 and one of 7. A full page is 2832 bytes and the last
    // 1192, so 245 full pages and the last take 695032 of 696320 bytes.
    EXPECT_EQ(g_Backlog.dwCount, 246u);
    EXPECT_STREQ(PageRuns(Last())[Last()->dwRunCount - 1].szText, "x");
    // The position is minus the number of pages dropped from the front: 5883 - 246 = 5637.
    EXPECT_EQ(GetBacklogPosition(), -static_cast<int32_t>(100001 / 17 + 1 - g_Backlog.dwCount));
}

}  // namespace
