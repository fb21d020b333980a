/*
 * Turns marked-up CP936 text into pages of positioned runs and keeps those pages in buffers that
 * save files can carry. LayoutMessage builds a page in g_CurMsgPage, first pulling back the last
 * backlog page if that one was left open, and pushes finished pages onto g_Backlog; LayoutTextSlot
 * builds a single page straight in its slot's buffer. Both split the text at CR LF and hand each
 * line to LayoutLine, whose return value decides where the pen is left. InitMessageBuffers has to
 * succeed before layout has anywhere to write, and CheckLoadedMessageBuffers vets buffers that
 * came from a save.
 */
#include "presentation/message_layout.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/lzh.h"
#include "platform/cp936_text.h"
#include "presentation/action.h"
#include "presentation/message_page.h"
#include "presentation/message_text.h"
#include "resources/program_resources.h"

VBUFFER g_BacklogPos;
VBUFFER g_Backlog;
VBUFFER g_CurMsgPage;
VBUFFER g_TextSlotPages[MSG_TEXTSLOTS];
CDIB g_IconSheets[MSG_ICONSHEETS];

namespace {

// 4240 runs take 44 + 164 x 4240 = 695404 bytes, which is MSG_PAGE_BYTES; the two constants have
// to change together.
constexpr uint32_t kRunsBig = 4240;
constexpr uint32_t kRunsChoice = 44;
constexpr uint32_t kRunsLabel = 176;
constexpr uint32_t kSheetResource[MSG_ICONSHEETS] = {142, 143, 140, 144, 145, 146, 147};
constexpr uint32_t kSheetImageMax = 1152 * 1152 + 1078;
// Frames per character for speeds 0 to 5. LayoutLine treats a higher speed as 5, whose 0 frames
// mark the text as fully revealed from the start.
constexpr uint8_t kFramesBySpeed[6] = {16, 8, 5, 3, 1, 0};
constexpr uint32_t kExpandSize = 128;

// The line being laid out.
char s_szLine[MSG_LINE_BYTES];

// Slots 0-9 hold 4240 runs, 10-17 hold 44 and 18-29 hold 176. The buffer sizes and LayoutLine's
// run limit both come from here, so a slot's page cannot outgrow its buffer.
uint32_t SlotCapacity(uint32_t slot) { return slot < 10 ? kRunsBig : slot < 18 ? kRunsChoice : kRunsLabel; }
uint32_t SlotBytes(uint32_t slot) { return static_cast<uint32_t>(PageSizeFor(SlotCapacity(slot))); }

MSGPAGE* CurPage() { return reinterpret_cast<MSGPAGE*>(g_CurMsgPage.lpBase); }

// Page and run coordinates are 16 bits wide. Saturating keeps a far-off position at the edge,
// where a plain cast would wrap it, for example 40000 to -25536.
int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// Resets the header alone. Old runs stay in memory behind it, but a run count of 0 puts them out
// of reach.
void EmptyPage(MSGPAGE* page) {
    std::memset(page, 0, sizeof *page);
    page->dwSize = sizeof(MSGPAGE);
}

void ZeroCommitted(VBUFFER* b) {
    if (b->lpBase != nullptr) std::memset(b->lpBase, 0, b->dwCommitted);
}

// Offset of the last backlog page, or -1 when the pages do not walk to the used end.
int64_t LastPageOffset() {
    const VBUFFER* b = &g_Backlog;
    if (b->lpBase == nullptr || b->dwCount == 0) return -1;
    uint64_t offset = 0;
    // Pages vary in size and carry no backward link, so the walk steps over dwCount - 1 sizes from
    // the start, checking that each header lies within the used bytes before reading it.
    for (uint32_t i = 0; i + 1 < b->dwCount; ++i) {
        if (offset + sizeof(MSGPAGE) > b->dwUsed) return -1;
        const uint32_t size = reinterpret_cast<const MSGPAGE*>(b->lpBase + offset)->dwSize;
        // A size below the 44-byte header, such as 0, would leave the walk standing still or
        // landing inside a header.
        if (size < sizeof(MSGPAGE)) return -1;
        offset += size;
    }
    if (offset + sizeof(MSGPAGE) > b->dwUsed) return -1;
    return static_cast<int64_t>(offset);
}

// The page fields of a finished page.
void FinishPage(MSGPAGE* page, uint32_t lineHeight, bool face, int32_t composition, uint32_t icon, int32_t bContinue) {
    page->wLineHeight = static_cast<uint16_t>(lineHeight);
    page->dwFace = face ? 1 : 0;
    page->nComposition = composition;
    page->dwIconPicture = icon;
    page->bContinue = bContinue;
    // Depends on the final run count, so this has to run after the last LayoutLine;
    // PushBacklogPage copies exactly dwSize bytes.
    page->dwSize = static_cast<uint32_t>(PageSizeFor(page->dwRunCount));
}

// The end of the line at p (its CR LF, or the terminator) found by a whole-character walk.
const char* LineEnd(const char* p) {
    for (;;) {
        const size_t n = Cp936CharLength(p);
        if (n == 0) return p;
        // A lone CR or LF does not end a line. Callers rely on the pair when they skip 2 bytes to
        // reach the next line.
        if (n == 1 && p[0] == '\r' && p[1] == '\n') return p;
        p += n;
    }
}

// Copies the line [p, end) into the line buffer, at most its size - 1 bytes cut on a whole character.
const char* CopyLine(const char* p, const char* end) {
    const size_t n = Cp936CutLength(std::string_view(p, static_cast<size_t>(end - p)), MSG_LINE_BYTES - 1);
    // The result lives in the one shared line buffer and lasts until the next call.
    std::memcpy(s_szLine, p, n);
    s_szLine[n] = '\0';
    return s_szLine;
}

// Start of the last character of a text.
size_t LastCharStart(const char* t) {
    size_t last = 0;
    // Walks from the front because a CP936 trail byte can look like a lead byte or a letter, so
    // character starts cannot be found from the end. Empty text gives 0.
    for (size_t i = 0; t[i] != '\0'; i += Cp936CharLength(t + i)) last = i;
    return last;
}

bool IsTimingCode(const char* t) { return static_cast<uint8_t>(t[0]) == 0x85 && static_cast<uint8_t>(t[1]) >= 0x80 && static_cast<uint8_t>(t[1]) <= 0x8E; }

bool CheckPage(const uint8_t* p, uint64_t available) {
    if (available < sizeof(MSGPAGE)) return false;
    MSGPAGE h;
    std::memcpy(&h, p, sizeof h);
    // The run count is bounded first, then the stored size must equal the size that count implies
    // and fit the available bytes. After that the loop below can index every run without leaving
    // the buffer.
    if (h.dwRunCount > kRunsBig || h.dwSize != PageSizeFor(h.dwRunCount) || h.dwSize > available) return false;
    if (h.dwShownRuns > h.dwRunCount) return false;
    for (uint32_t i = 0; i < h.dwRunCount; ++i) {
        const uint8_t* text = p + sizeof(MSGPAGE) + sizeof(MSGRUN) * i + offsetof(MSGRUN, szText);
        // Without a terminator inside its 128 bytes, reading the text as a string would run on
        // into the next run.
        if (std::memchr(text, 0, MSGRUN_TEXT) == nullptr) return false;
    }
    return true;
}

}  // namespace

uint32_t PageCapacity(const VBUFFER* lpBuffer) {
    for (uint32_t i = 0; i < MSG_TEXTSLOTS; ++i)
        if (lpBuffer == &g_TextSlotPages[i]) return SlotCapacity(i);
    return kRunsBig;
}

int32_t GetBacklogPosition() {
    if (g_BacklogPos.lpBase == nullptr || g_BacklogPos.dwCommitted < 4) return 0;
    int32_t v;
    std::memcpy(&v, g_BacklogPos.lpBase, 4);
    return v;
}

void SetBacklogPosition(int32_t nPosition) {
    if (g_BacklogPos.lpBase == nullptr || g_BacklogPos.dwCommitted < 4) return;
    std::memcpy(g_BacklogPos.lpBase, &nPosition, 4);
}

uint32_t FontPixelSize(uint32_t dwFont) {
    static constexpr uint32_t kSizes[7] = {12, 16, 24, 36, 48, 72, 96};
    return dwFont < 7 ? kSizes[dwFont] : 24;
}

int LoadBinaryBitmap(uint32_t dwResource, CDIB* lpDib) {
    uint32_t size = 0;
    const uint8_t* block = FindProgramResource("Binary", dwResource, &size);
    if (block == nullptr || size < 4) return 0;
    uint32_t header;
    std::memcpy(&header, block, 4);
    // The low 31 bits of the block's first word are the unpacked length; the top bit is masked
    // off.
    const uint32_t length = header & 0x7FFFFFFFu;
    // The image must hold its headers, and no sheet is larger than 1152 pixels square.
    if (length > kSheetImageMax || length < 54) return 0;
    auto* image = static_cast<uint8_t*>(std::malloc(length));
    if (image == nullptr) return 0;
    // After a successful Attach the image is left with the CDIB. If decoding gives another length
    // or Attach refuses, it is still this function's to free.
    if (LzhDecodeBlock(block, size, image, length) != length || lpDib->Attach(image, 1) != 0) {
        std::free(image);
        return 0;
    }
    return 1;
}

int InitMessageBuffers() {
    FreeMessageBuffers();
    bool ok = CreateBuffer(&g_BacklogPos, 4, 0, 4, 4) != 0 &&
              CreateBuffer(&g_Backlog, MSG_PAGE_BYTES, 0, 0, MSG_BACKLOG_RESERVE) != 0 &&
              CreateBuffer(&g_CurMsgPage, MSG_PAGE_BYTES, 0, 0, MSG_PAGE_BYTES) != 0;
    // The loop stops at the first failure and the cleanup below frees whatever was created, so the
    // caller gets the whole set or nothing.
    for (uint32_t i = 0; ok && i < MSG_TEXTSLOTS; ++i)
        ok = CreateBuffer(&g_TextSlotPages[i], SlotBytes(i), 0, 0, SlotBytes(i)) != 0;
    if (!ok) {
        FreeMessageBuffers();
        return 0;
    }
    // CheckMessageBlocks accepts the position buffer only with exactly 4 used bytes.
    g_BacklogPos.dwUsed = 4;
    g_BacklogPos.dwCount = 1;
    SetBacklogPosition(0);
    for (uint32_t i = 0; i < MSG_ICONSHEETS; ++i) {
        if (!LoadBinaryBitmap(kSheetResource[i], &g_IconSheets[i])) {
            FreeMessageBuffers();
            return 0;
        }
    }
    return 1;
}

void FreeMessageBuffers() {
    FreeBuffer(&g_BacklogPos);
    FreeBuffer(&g_Backlog);
    FreeBuffer(&g_CurMsgPage);
    for (VBUFFER& b : g_TextSlotPages) FreeBuffer(&b);
    for (CDIB& d : g_IconSheets) d.Release();
}

void ClearMessageBuffers() {
    ClearBuffer(&g_Backlog);
    ZeroCommitted(&g_Backlog);
    ClearBuffer(&g_CurMsgPage);
    ZeroCommitted(&g_CurMsgPage);
    for (VBUFFER& b : g_TextSlotPages) {
        ClearBuffer(&b);
        ZeroCommitted(&b);
        // Zeros alone would leave dwSize at 0; an empty page has to state its own 44 bytes.
        if (b.lpBase != nullptr && b.dwCommitted >= sizeof(MSGPAGE)) EmptyPage(reinterpret_cast<MSGPAGE*>(b.lpBase));
    }
    SetBacklogPosition(0);
    InvalidateIconSheetColours();
    SetMessageDrawEnable(1);
}

int CheckMessageBlocks(const VBUFFER* lpPosition, const VBUFFER* lpBacklog, const VBUFFER* lpSlots) {
    if (lpPosition->dwUsed != 4 || lpPosition->lpBase == nullptr) return 0;
    const uint64_t used = lpBacklog->dwUsed;
    // An empty backlog passes without memory behind it, provided its page count is 0 too.
    if (used > 0 && (lpBacklog->lpBase == nullptr || used > lpBacklog->dwCommitted)) return 0;
    uint64_t offset = 0;
    uint64_t pages = 0;
    // CheckPage guarantees a dwSize of at least 44, so each round moves forward. The walk must
    // land exactly on the used end and meet dwCount pages, the number LastPageOffset steps by.
    while (offset < used) {
        if (!CheckPage(lpBacklog->lpBase + offset, used - offset)) return 0;
        offset += reinterpret_cast<const MSGPAGE*>(lpBacklog->lpBase + offset)->dwSize;
        ++pages;
    }
    if (offset != used || pages != lpBacklog->dwCount) return 0;
    for (uint32_t i = 0; i < 10; ++i) {
        const VBUFFER* s = &lpSlots[i];
        if (s->dwUsed == 0) continue;
        if (s->lpBase == nullptr || s->dwUsed > s->dwCommitted || !CheckPage(s->lpBase, s->dwUsed)) return 0;
        // A slot holds a single page, so used bytes beyond it count as damage.
        if (reinterpret_cast<const MSGPAGE*>(s->lpBase)->dwSize != s->dwUsed) return 0;
    }
    return 1;
}

int CheckLoadedMessageBuffers() {
    // No slot is touched until the whole set has passed.
    if (!CheckMessageBlocks(&g_BacklogPos, &g_Backlog, g_TextSlotPages)) return 0;
    for (uint32_t i = 0; i < 10; ++i) {
        VBUFFER* s = &g_TextSlotPages[i];
        if (s->dwUsed == 0 && s->lpBase != nullptr && s->dwCommitted >= sizeof(MSGPAGE))
            EmptyPage(reinterpret_cast<MSGPAGE*>(s->lpBase));
    }
    return 1;
}

uint32_t MeasureMessageText(const char* lpText) {
    // Counts half-width columns. A full-width letter, a tab and "B" give 2 + 4 + 1 = 7, which
    // LayoutLine turns into 7 x 24 / 2 = 84 pixels at line height 24. As the last character, a tab
    // counts 1 and a timing code 2.
    uint32_t sum = 0;
    for (const char* p = lpText; *p != '\0';) {
        const size_t n = Cp936CharLength(p);
        if (p[n] == '\0') sum += static_cast<uint32_t>(n);  // the last character counts its bytes
        else if (n == 1) sum += *p == '\t' ? 4 : 1;
        else sum += IsTimingCode(p) ? 0 : 2;
        p += n;
    }
    return sum;
}

uint32_t CountVisibleChars(const char* lpText) {
    uint32_t count = 0;
    // Only the ASCII space is skipped: "A B" gives 2, while a full-width space counts. LayoutLine
    // uses the result as the number of characters to reveal.
    for (const char* p = lpText; *p != '\0'; p += Cp936CharLength(p))
        if (*p != ' ') ++count;
    return count;
}

int32_t LayoutLine(MSGPAGE* lpPage, uint32_t dwCapacity, const char* lpLine, int32_t x, int32_t y,
                   uint32_t dwLineHeight, uint32_t dwStyle, uint32_t dwFont, uint32_t dwAlign, uint32_t dwSpeed,
                   const uint8_t* lpColours, int32_t nWindowWidth) {
    char expanded[kExpandSize];
    ExpandMessageText(expanded, lpLine, kExpandSize);
    if (dwAlign > 2) dwAlign = 0;
    char* text = expanded;
    auto measure = [&] { return static_cast<int64_t>(MeasureMessageText(text)) * dwLineHeight / 2; };
    int64_t width = measure();
    // Trims whole characters until the line fits: from the end when left-aligned (0), from the
    // front when right-aligned (2), from both ends when centred (1). With a 100-pixel window at
    // line height 24, five full-width characters measure 120; left alignment drops one and keeps
    // 96, centring drops two, keeps 72 and starts at 14.
    while (x + width > nWindowWidth && *text != '\0') {
        if (dwAlign != 2) text[LastCharStart(text)] = '\0';
        if (dwAlign != 0) text += Cp936CharLength(text);
        width = measure();
    }
    int64_t startX = x;
    if (dwAlign == 1) startX = (nWindowWidth - width) / 2;
    else if (dwAlign == 2) startX = nWindowWidth - width;
    // Left-aligned lines return their width so that text can continue after them. Centred and
    // right-aligned lines return -1, telling the caller to move to the next line; 0 means nothing
    // was left to place.
    const int32_t result = dwAlign == 0 ? static_cast<int32_t>(width) : (width != 0 ? -1 : 0);

    const uint8_t frames = kFramesBySpeed[std::min<uint32_t>(dwSpeed, 5)];
    const uint32_t pixels = FontPixelSize(dwFont);
    MSGRUN base{};
    base.wStyle = static_cast<uint16_t>(dwStyle);
    base.nY = Clamp16(y);
    base.wFont = static_cast<uint16_t>(dwFont);
    base.wPixelSize = static_cast<uint16_t>(pixels);
    // The table needs at least 7 bytes: 0-2 are the text colour, 4-6 the outline, and byte 3 is
    // not read. Without a table the text is white and the outline black.
    if (lpColours != nullptr) {
        base.byTextRed = lpColours[0], base.byTextGreen = lpColours[1], base.byTextBlue = lpColours[2];
        base.byOutlineRed = lpColours[4], base.byOutlineGreen = lpColours[5], base.byOutlineBlue = lpColours[6];
    } else {
        base.byTextRed = base.byTextGreen = base.byTextBlue = 255;
    }
    auto add = [&](const MSGRUN& r) {
        // Once the page is at capacity further runs are dropped silently, though the pen still
        // advances.
        if (lpPage->dwRunCount < dwCapacity) PageRuns(lpPage)[lpPage->dwRunCount++] = r;
    };
    MSGRUN run = base;
    uint32_t length = 0;
    bool full = false;  // the run's text has reached its limit: the rest stays out of it
    int64_t curX = startX;
    auto begin = [&] {
        run = base;
        run.nX = Clamp16(curX);
        length = 0;
        full = false;
    };
    auto close = [&] {
        run.szText[length] = '\0';
        run.dwCharacters = CountVisibleChars(run.szText);
        run.byFrames = run.byCountdown = frames;
        // With no delay the run starts out fully shown, otherwise the reveal starts from 0.
        run.dwShown = frames == 0 ? run.dwCharacters : 0;
        add(run);
    };
    auto put = [&](const char* bytes, uint32_t n) {
        // Tabs become four spaces, so a line can outgrow the 127 usable bytes. A piece is taken
        // whole or not at all, and after the first refusal the run stays closed, so a shorter
        // character cannot slip in behind the gap.
        if (full || length + n > MSGRUN_TEXT - 1) {
            full = true;
            return;
        }
        std::memcpy(run.szText + length, bytes, n);
        length += n;
    };
    begin();
    for (const char* p = text; *p != '\0';) {
        const size_t n = Cp936CharLength(p);
        const MSGCODE* code = n == 2 ? FindMsgCode(static_cast<uint8_t>(p[0]), static_cast<uint8_t>(p[1])) : nullptr;
        if (code != nullptr) {
            // A code ends the text before it. Each stored byte is half a font size wide, so "AB"
            // at 24 pixels moves the pen by 2 x 24 / 2 = 24 before the code's own run is placed.
            if (length > 0) {
                close();
                curX += static_cast<int64_t>(length) * pixels / 2;
            }
            begin();
            run.wType = code->wKind;
            run.wCodeX = code->wXorN;
            run.wCodeY = code->wY;
            // A sound has nothing to reveal; each other kind counts as one character.
            run.dwCharacters = code->wKind == MSGKIND_SOUND ? 0 : 1;
            // A wait carries its own frame count, cut to 8 bits, in place of the typewriter delay.
            run.byFrames = run.byCountdown = code->wKind == MSGKIND_WAIT ? static_cast<uint8_t>(code->wXorN) : frames;
            run.dwShown = run.byFrames == 0 ? run.dwCharacters : 0;
            // Records on the page which font sizes its symbols use, one bit per size code.
            if (code->wKind == MSGKIND_SYMBOL && dwFont < 7) lpPage->wSheetBits |= static_cast<uint16_t>(1u << dwFont);
            add(run);
            // Icons and symbols take a full font size of width; the other codes leave the pen
            // where it is.
            if (code->wKind == MSGKIND_ICON || code->wKind == MSGKIND_SYMBOL) curX += pixels;
            begin();
        } else if (n == 1 && *p == '\t') {
            put("    ", 4);
        } else {
            put(p, static_cast<uint32_t>(n));
        }
        p += n;
    }
    // An empty line still yields one empty run, while a line ending in a code gets no extra run
    // after it.
    if (length > 0 || *text == '\0') close();
    return result;
}

void ResumeLastPage(int bFace) {
    MSGPAGE* page = CurPage();
    if (page == nullptr) return;
    // The current page is cleared whether or not a page is resumed, so a caller can start laying
    // out either way.
    EmptyPage(page);
    const int64_t offset = LastPageOffset();
    if (offset < 0) return;
    const auto* last = reinterpret_cast<const MSGPAGE*>(g_Backlog.lpBase + offset);
    const uint32_t size = last->dwSize;
    // A page is resumed only if it was left open and the face state is unchanged, because a face
    // changes the width LayoutMessage lays out for.
    if (last->bContinue == 0 || (last->dwFace != 0) != (bFace != 0)) return;
    if (size < sizeof(MSGPAGE) || offset + size != g_Backlog.dwUsed || size > g_CurMsgPage.dwCommitted) return;
    std::memcpy(page, last, size);
    // The page moves rather than being copied: it leaves the backlog here and returns through
    // PushBacklogPage, which would otherwise store it twice. Its continue flag is cleared until
    // FinishPage sets it again.
    page->bContinue = 0;
    g_Backlog.dwUsed -= size;
    g_Backlog.dwCount -= 1;
}

void PushBacklogPage(const MSGPAGE* lpPage) {
    VBUFFER* b = &g_Backlog;
    if (b->lpBase == nullptr || lpPage == nullptr) return;
    const uint64_t size = lpPage->dwSize;
    // Drops the oldest pages until the new one fits with at least one committed byte to spare.
    while (b->dwUsed + size >= b->dwCommitted && b->dwCount > 0) {
        uint32_t first = b->dwUsed >= sizeof(MSGPAGE) ? reinterpret_cast<const MSGPAGE*>(b->lpBase)->dwSize : b->dwUsed;
        if (first < sizeof(MSGPAGE) || first > b->dwUsed) first = b->dwUsed;
        std::memmove(b->lpBase, b->lpBase + first, b->dwUsed - first);
        b->dwUsed -= first;
        b->dwCount -= 1;
        // The remaining pages shift down by one index, so the position follows them: 5 becomes 3
        // after two pages are dropped.
        SetBacklogPosition(static_cast<int32_t>(static_cast<uint32_t>(GetBacklogPosition()) - 1u));
    }
    // A page too large even for the emptied backlog is not stored.
    if (b->dwUsed + size >= b->dwCommitted) return;
    std::memcpy(b->lpBase + b->dwUsed, lpPage, size);
    b->dwUsed += static_cast<uint32_t>(size);
    b->dwCount += 1;
}

void LayoutMessage(const char* lpText, const MSGRECT* lpRect, uint32_t dwStyle, uint32_t dwFont, uint32_t dwAlign,
                   uint32_t dwSpeed, int32_t nComposition, uint32_t dwIconPicture, const uint8_t* lpColours,
                   int32_t bContinue) {
    MSGPAGE* page = CurPage();
    if (page == nullptr || g_Backlog.lpBase == nullptr || lpRect == nullptr) return;
    if (lpText == nullptr) lpText = "";
    const bool face = FindAction(ACTST_FACE) != nullptr;
    // The text area is the window less 216 pixels beside a face or 24 without one, and at most 640
    // wide.
    const int32_t width = std::min<int32_t>(lpRect->nRight - lpRect->nLeft - (face ? 216 : 24), 640);
    const int32_t height = std::min<int32_t>(lpRect->nBottom - lpRect->nTop, 640);
    const uint32_t lineHeight = FontPixelSize(dwFont);
    const int32_t lh = static_cast<int32_t>(lineHeight);
    if (dwAlign > 2) dwAlign = 0;
    ResumeLastPage(face);
    // A window too small for one character gets no new text, yet its page is still finished and
    // pushed, which also returns a resumed page to the backlog. Past this test a fresh page has
    // room for at least one line.
    if (width < lh || height < lh) {
        FinishPage(page, lineHeight, face, nComposition, dwIconPicture, bContinue);
        PushBacklogPage(page);
        return;
    }
    int32_t x = page->nPenX, y = page->nPenY;
    page->nPenX = page->nPenY = 0;
    // Centred and right-aligned text cannot share a line with earlier text. The step down uses the
    // resumed page's own line height, so it has to come before FinishPage overwrites it.
    if (dwAlign != 0 && x > 0) {
        x = 0;
        y += page->wLineHeight;
    }
    int32_t r = 0;
    for (const char* p = lpText;;) {
        const char* end = LineEnd(p);
        if (y + lh > height) {
            // The full page keeps the pen where the next line would have gone (the wait cursor).
            page->nPenX = Clamp16(x), page->nPenY = Clamp16(y);
            // A page that overflowed is closed for good: it is stored with the continue flag 0 and
            // only the message's last page gets bContinue. In a 100-pixel height at size 24, lines
            // sit at 0, 24, 48 and 72, and the fifth opens a new page.
            FinishPage(page, lineHeight, face, nComposition, dwIconPicture, 0);
            PushBacklogPage(page);
            EmptyPage(page);
            x = y = 0;
        }
        r = LayoutLine(page, kRunsBig, CopyLine(p, end), x, y, lineHeight, dwStyle, dwFont, dwAlign, dwSpeed,
                       lpColours, width);
        if (*end == '\0') break;
        // Text ending in CR LF leads to one more, empty line, so the pen ends at the start of the
        // line below.
        p = end + 2;
        y += lh;
        x = 0;
    }
    // Leaves the pen where a continuing message starts: after the text for a width, at the start
    // of the next line for -1, unmoved for 0.
    if (r > 0) page->nPenX = Clamp16(static_cast<int64_t>(x) + r), page->nPenY = Clamp16(y);
    else if (r < 0) page->nPenX = 0, page->nPenY = Clamp16(static_cast<int64_t>(y) + lh);
    else page->nPenX = Clamp16(x), page->nPenY = Clamp16(y);
    FinishPage(page, lineHeight, face, nComposition, dwIconPicture, bContinue);
    PushBacklogPage(page);
}

void LayoutTextSlot(const char* lpText, const MSGRECT* lpRect, uint32_t dwStyle, uint32_t dwFont, uint32_t dwAlign,
                    uint32_t dwSpeed, int32_t nComposition, uint32_t dwIconPicture, const uint8_t* lpColours,
                    uint32_t dwSlot) {
    if (dwSlot >= MSG_TEXTSLOTS || lpRect == nullptr) return;
    VBUFFER* b = &g_TextSlotPages[dwSlot];
    if (b->lpBase == nullptr || b->dwCommitted < sizeof(MSGPAGE)) return;
    if (lpText == nullptr) lpText = "";
    int32_t width = lpRect->nRight - lpRect->nLeft;
    if (width > 640) {
        DebugLog(5, "%s", " # 文字过长，可能会造成文字无法正常显示。\n"_cp936);
        width = 640;
    }
    const int32_t height = std::min<int32_t>(lpRect->nBottom - lpRect->nTop, 640);
    const uint32_t lineHeight = FontPixelSize(dwFont);
    const int32_t lh = static_cast<int32_t>(lineHeight);
    if (dwAlign > 2) dwAlign = 0;
    auto* page = reinterpret_cast<MSGPAGE*>(b->lpBase);
    // Clears the slot's previous page, or at least a header, without touching the rest of the
    // large buffer or going past its committed bytes.
    std::memset(b->lpBase, 0, std::min(std::max<uint32_t>(b->dwUsed, sizeof(MSGPAGE)), b->dwCommitted));
    page->dwSize = sizeof(MSGPAGE);
    if (width >= lh && height >= lh) {
        int32_t y = 0, r = 0;
        bool ended = false;
        for (const char* p = lpText;;) {
            const char* end = LineEnd(p);
            // A slot has a single page, so lines that do not fit are dropped. The pen then marks
            // the first missing line, and ended keeps the code after the loop from moving it.
            if (y + lh > height) {
                page->nPenX = 0, page->nPenY = Clamp16(y);
                ended = true;
                break;
            }
            r = LayoutLine(page, SlotCapacity(dwSlot), CopyLine(p, end), 0, y, lineHeight, dwStyle, dwFont, dwAlign,
                           dwSpeed, lpColours, width);
            if (*end == '\0') break;
            p = end + 2;
            y += lh;
        }
        if (!ended) {
            if (r > 0) page->nPenX = Clamp16(r), page->nPenY = Clamp16(y);
            else if (r < 0) page->nPenX = 0, page->nPenY = Clamp16(static_cast<int64_t>(y) + lh);
            else page->nPenX = 0, page->nPenY = Clamp16(y);
        }
    }
    // Reached for a rectangle too small for text as well, which leaves a valid page without runs.
    // Slot pages are not continued and store no face.
    FinishPage(page, lineHeight, false, nComposition, dwIconPicture, 0);
    // CheckMessageBlocks requires a used slot's byte count to equal its page size.
    b->dwUsed = page->dwSize;
}
