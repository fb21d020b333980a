#include "presentation/standins.h"

#include <cstring>
#include <deque>
#include <string>

#include "display/ordering_table.h"
#include "display/prim_buffer.h"
#include "gamedata/gamefile.h"

#include "foundation/standins.h"
#include "presentation/picture_slot.h"

uint8_t g_byInputMode = 0;
int g_bTextSkip = 0;

int HitTestWidgetActions(uint16_t) {
    StandInCalled("system panel widgets", "HitTestWidgetActions");
    return 0;
}
int AdvanceBacklogPosition() {
    StandInCalled("message pages", "AdvanceBacklogPosition");
    return 0;
}
int IsBacklogPageContinued() {
    StandInCalled("message pages", "IsBacklogPageContinued");
    return 0;
}
void FinishMessagePage() { StandInCalled("message pages", "FinishMessagePage"); }
int IsMessagePageDone() {
    StandInCalled("message pages", "IsMessagePageDone");
    return 1;
}
void RedrawAllActions(int, int, int) { StandInCalled("screen redraw", "RedrawAllActions"); }
void ClearCursorOverride() { StandInCalled("cursor override", "ClearCursorOverride"); }
void SetCursorOverride(int) { StandInCalled("cursor override", "SetCursorOverride"); }
void AcquireSystemPicture(uint32_t) { StandInCalled("system pictures", "AcquireSystemPicture"); }
void BeginTextInput(int, int) { StandInCalled("text entry", "BeginTextInput"); }
void EndTextInput() { StandInCalled("text entry", "EndTextInput"); }
void OnInputCaretTimer() { StandInCalled("text entry", "OnInputCaretTimer"); }
void OnInputChar(uint64_t) { StandInCalled("text entry", "OnInputChar"); }
int AsyncLoad_Init() {
    StandInCalled("loader thread", "AsyncLoad_Init");
    return 1;
}
void AsyncLoad_Release() { StandInCalled("loader thread", "AsyncLoad_Release"); }

// Picture slots: the arrays stay empty in the program, so no handle finds a slot.
PICTURE_SLOT* g_lpFilePictureSlots = nullptr;
uint32_t g_dwFilePictureSlots = 0;
PICTURE_SLOT* g_lpSystemPictureSlots = nullptr;

PICTURE_SLOT* GetPictureSlot(PICTURE_HANDLE h) {
    StandInCalled("picture slots", "GetPictureSlot");
    const uint32_t pool = h >> 24, index = h & 0xFFFFFF;
    if (pool == PICPOOL_FILE && g_lpFilePictureSlots && index < g_dwFilePictureSlots) return &g_lpFilePictureSlots[index];
    if (pool == PICPOOL_SYSTEM && g_lpSystemPictureSlots && index < PICSLOT_SYSTEM_COUNT) return &g_lpSystemPictureSlots[index];
    return nullptr;
}
void AcquirePicture(PICTURE_SLOT* s, PICTURE_HANDLE, uint32_t, int nUses) {
    StandInCalled("picture slots", "AcquirePicture");
    if (s && s->uses != -1) s->uses = static_cast<int16_t>(s->uses + nUses);
}
void AcquireSystemPicture(PICTURE_SLOT* s, uint32_t, int nUses) {
    StandInCalled("picture slots", "AcquireSystemPicture");
    if (s && s->uses != -1) s->uses = static_cast<int16_t>(s->uses + nUses);
}
int AddPictureRef(PICTURE_SLOT* s) {
    if (!s) return 0;
    if (s->uses != -1) ++s->uses;
    return s->base != nullptr;
}
int ReleasePictureRef(PICTURE_SLOT* s) {
    if (!s) return 0;
    if (s->uses != 0) --s->uses;
    return s->base != nullptr;
}

// Message text stand-ins: a page is its raw text; drawing it is one text primitive at the
// rectangle's corner in slot 125, and every page counts as shown whole.
struct MSGPAGE {
    std::string text;
    MSGRECT rect{};
    uint32_t dwFont = 2;
};

namespace {
constexpr size_t kBacklogPages = 64;
std::deque<MSGPAGE> g_StandInBacklog;
MSGPAGE g_StandInSlots[30];
}  // namespace

int32_t g_BacklogPos = 0;

void LayoutMessage(const char* lpText, const MSGRECT* lpRect, uint32_t, uint32_t, uint32_t, uint32_t, int32_t,
                   uint32_t, const uint8_t*, int) {
    StandInCalled("message text", "LayoutMessage");
    if (g_StandInBacklog.size() >= kBacklogPages) g_StandInBacklog.pop_front();
    MSGPAGE page;
    page.text = lpText ? lpText : "";
    if (lpRect) page.rect = *lpRect;
    g_StandInBacklog.push_back(page);
    g_BacklogPos = static_cast<int32_t>(g_StandInBacklog.size()) - 1;
}
void LayoutTextSlot(const char* lpText, const MSGRECT* lpRect, uint32_t, uint32_t, uint32_t, uint32_t, int32_t,
                    uint32_t, const uint8_t*, uint32_t dwSlot) {
    StandInCalled("message text", "LayoutTextSlot");
    if (dwSlot >= 30) return;
    g_StandInSlots[dwSlot].text = lpText ? lpText : "";
    if (lpRect) g_StandInSlots[dwSlot].rect = *lpRect;
}
MSGPAGE* GetBacklogPage(int32_t n) {
    if (n < 0 || static_cast<size_t>(n) >= g_StandInBacklog.size()) return nullptr;
    return &g_StandInBacklog[static_cast<size_t>(n)];
}
MSGPAGE* GetTextSlotPage(uint32_t dwSlot) { return dwSlot < 30 ? &g_StandInSlots[dwSlot] : nullptr; }
int32_t DrawMessagePage(MSGPAGE* page, const MSGRECT* lpRect, int, const uint8_t* lpOverride, int32_t) {
    StandInCalled("message text", "DrawMessagePage");
    if (!page) return 0;
    if (lpRect) page->rect = *lpRect;
    const MSGRECT& r = page->rect;
    if (r.nLeft >= r.nRight || r.nTop >= r.nBottom || page->text.empty()) return 0;
    auto* text = static_cast<char*>(AllocPrim(&g_PrimBuffer, static_cast<uint32_t>(page->text.size() + 1)));
    auto* p = static_cast<TEXTPRIM*>(AllocPrim(&g_PrimBuffer, sizeof(TEXTPRIM)));
    if (!text || !p) return 0;
    std::memcpy(text, page->text.c_str(), page->text.size() + 1);
    std::memset(p, 0, sizeof *p);
    p->head.byType = PRIM_TEXT;
    p->head.byRed = lpOverride ? lpOverride[0] : 255;
    p->head.byGreen = lpOverride ? lpOverride[1] : 255;
    p->head.byBlue = lpOverride ? lpOverride[2] : 255;
    if (lpOverride) {
        p->byOutlineRed = lpOverride[4];
        p->byOutlineGreen = lpOverride[5];
        p->byOutlineBlue = lpOverride[6];
    }
    p->nX = r.nLeft;
    p->nY = r.nTop;
    p->nClipX = r.nLeft;
    p->nClipY = r.nTop;
    p->nClipWidth = static_cast<int16_t>(r.nRight - r.nLeft);
    p->nClipHeight = static_cast<int16_t>(r.nBottom - r.nTop);
    p->lpText = text;
    p->byFont = static_cast<uint8_t>(page->dwFont);
    AddPrim(g_OrderTable, 125, p);
    return 0;
}
int32_t AdvanceMessagePage(MSGPAGE*) { return 0; }
int32_t FinishMessagePage(MSGPAGE*) {
    StandInCalled("message text", "FinishMessagePage");
    return 0;
}
int IsMessagePageDone(MSGPAGE*) { return 1; }
void ResetBacklogPosition() {
    StandInCalled("message pages", "ResetBacklogPosition");
    g_BacklogPos = static_cast<int32_t>(g_StandInBacklog.size());
}

namespace {
uint8_t g_abyStandInChrStatus[64];
}  // namespace
CHR_STATUS* GetChrStatus(int32_t nCharacter) {
    StandInCalled("characters", "GetChrStatus");
    if (nCharacter < 0 || !GetChrRecord(static_cast<uint32_t>(nCharacter))) return nullptr;
    return reinterpret_cast<CHR_STATUS*>(g_abyStandInChrStatus);
}
CHRVIEW_STATUS* GetChrViewStatus(int32_t) {
    StandInCalled("characters", "GetChrViewStatus");
    return reinterpret_cast<CHRVIEW_STATUS*>(g_abyStandInChrStatus);
}
PICTURE_SLOT* AcquireChrViewPicture(uint32_t, uint32_t, uint32_t, uint32_t) {
    StandInCalled("characters", "AcquireChrViewPicture");
    return nullptr;
}
