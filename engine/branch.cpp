/*
 * Decides which arm of a branch block in an event's command stream is taken. SelectBranchItem
 * collects the block's arms into two shared tables, then runs a choice menu or a click screen, or
 * takes the first arm whose condition holds. The menu procedures work from those same tables, so
 * CollectBranchItems must have filled them first. The tables point into the event's own records
 * and are overwritten when the next block is decided. SkipCommandBlock and SkipToBlockEnd move a
 * cursor over the records and take nested blocks whole.
 */
#include "engine/branch.h"

#include <cstring>

#include "engine/engine_hooks.h"
#include "engine/condition.h"
#include "engine/task.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/random.h"
#include "gamedata/evcmd.h"
#include "gamedata/records.h"
#include "display/input_state.h"
#include "engine/command_input.h"
#include "engine/game_main.h"
#include "foundation/str_util.h"
#include "gamedata/playdata.h"
#include "media/sound_channel.h"
#include "presentation/action.h"
#include "presentation/display_actions.h"
#include "presentation/message_page.h"
#include "presentation/screen_composition.h"
#include "presentation/screen_snapshot.h"
#include "presentation/text_window.h"

namespace {

// Indexed by arm number, with null for a number the block does not use. CountEnabledChoices also
// sets an entry to null when its condition fails, so after it runs the table holds only the items
// on offer.
const uint8_t* g_BranchArms[BRANCH_ARMS];
uint32_t g_BranchIndexes[BRANCH_ARMS];
// The choice menu's state.
uint32_t g_dwChoiceCount = 0;

// The area of a click arm whose record holds it.
struct ClickArea {
    int16_t left, top, right, bottom;
};
// The fields are read as unsigned words and cast back to signed, so a stored 0xFFF0 becomes -16
// and an area may start outside the screen.
ClickArea ClickAreaOf(const uint8_t* lpArm) {
    return ClickArea{static_cast<int16_t>(LoadU16(lpArm + offsetof(BRANCHCLICKARM, nLeft))),
                     static_cast<int16_t>(LoadU16(lpArm + offsetof(BRANCHCLICKARM, nTop))),
                     static_cast<int16_t>(LoadU16(lpArm + offsetof(BRANCHCLICKARM, nRight))),
                     static_cast<int16_t>(LoadU16(lpArm + offsetof(BRANCHCLICKARM, nBottom)))};
}

const char* BlockDetail() { return "关闭分歧区块。"_cp936; }

// The condition of an arm as the block's kind stores it. An arm word of another kind may be too
// short to hold it there: a broken game file, and 0.
int ArmCondition(const uint8_t* lpArm, uint32_t dwOffset, CONDITION* lpCondition) {
    // The word at offset 2 is the record's own size. A condition takes 40 bytes, so a choice arm,
    // which keeps it at offset 8, needs at least 48.
    if (LoadU16(lpArm + 2) < dwOffset + sizeof *lpCondition) {
        ReportBrokenEvent();
        return 0;
    }
    // Copied out because a record may start at any byte, so the condition cannot be read in place
    // through a typed pointer.
    std::memcpy(lpCondition, lpArm + dwOffset, sizeof *lpCondition);
    return 1;
}

}  // namespace

int SkipCommandBlock(CMDCURSOR* lpOut, const CMDCURSOR* lpIn) {
    // All stepping is done on a local copy. The output is written only on a result of 0 or 1, and
    // both parameters may name the same cursor.
    CMDCURSOR c = *lpIn;
    if (CheckedRecordSize(c.lpCommand, c.lpEnd) == 0) return -1;
    uint16_t wCode = CommandCode(c.lpCommand);
    if (wCode == EVCMD_EVENT_END) {
        *lpOut = c;
        return 0;
    }
    if (!IsBranchBegin(wCode)) {
        if (!NextCommand(&c)) return -1;
        *lpOut = c;
        return 1;
    }
    // Counted, not recursive: a hostile stream may nest blocks very deep.
    uint32_t dwDepth = 0;
    // The begin word is read again on the first pass and raises the depth to 1. The depth is
    // tested only after stepping past a word, so the matching end word is consumed too and the
    // cursor lands on the record behind it.
    for (;;) {
        if (CheckedRecordSize(c.lpCommand, c.lpEnd) == 0) return -1;
        wCode = CommandCode(c.lpCommand);
        if (wCode == EVCMD_EVENT_END) {
            *lpOut = c;
            return 0;
        }
        if (IsBranchBegin(wCode)) dwDepth += 1;
        else if (IsBranchEnd(wCode)) dwDepth -= 1;
        if (!NextCommand(&c)) return -1;
        if (dwDepth == 0) break;
    }
    *lpOut = c;
    return 1;
}

int SkipToBlockEnd(CMDCURSOR* lpOut, const CMDCURSOR* lpIn) {
    CMDCURSOR c = *lpIn;
    // Steps over the starting word first. A begin word is therefore not taken for a nested block,
    // and the walk stays on the level of the starting block.
    if (!NextCommand(&c)) return 0;
    for (;;) {
        if (CheckedRecordSize(c.lpCommand, c.lpEnd) == 0) return 0;
        const uint16_t wCode = CommandCode(c.lpCommand);
        // Stops on the end word itself, unlike SkipCommandBlock, which goes past it. An end word
        // seen here belongs to this block, since those of nested blocks are swallowed by
        // SkipCommandBlock below.
        if (IsBranchEnd(wCode)) break;
        CMDCURSOR next;
        const int r = SkipCommandBlock(&next, &c);
        if (r < 0) return 0;
        if (r == 0) {
            ReportBrokenEvent(BlockDetail());
            return 0;
        }
        c = next;
    }
    *lpOut = c;
    return 1;
}

int CollectBranchItems(const CMDCURSOR* lpBegin, const uint8_t** lpArms, uint32_t* lpIndexes) {
    // Both tables are cleared first so that no arm of an earlier block remains. On a failure
    // further on they may be partly filled, and the caller must not use them.
    for (uint32_t i = 0; i < BRANCH_ARMS; ++i) {
        lpArms[i] = nullptr;
        lpIndexes[i] = 0;
    }
    CMDCURSOR c = *lpBegin;
    if (!NextCommand(&c)) return 0;
    for (;;) {
        if (CheckedRecordSize(c.lpCommand, c.lpEnd) == 0) return 0;
        const uint16_t wCode = CommandCode(c.lpCommand);
        if (IsBranchEnd(wCode)) return 1;
        if (IsBranchArm(wCode)) {
            if (!CheckRecordTableSize(c.lpCommand)) return 0;
            // A later arm word with the same number replaces the earlier one.
            lpArms[wCode & BRANCH_NUMBER_MASK] = c.lpCommand;
            lpIndexes[wCode & BRANCH_NUMBER_MASK] = c.dwIndex;
        }
        // An arm word is stepped over as a single record, so the commands of its body are visited
        // next. A nested block in that body is passed whole, which keeps its arms out of these
        // tables.
        CMDCURSOR next;
        const int r = SkipCommandBlock(&next, &c);
        if (r < 0) return 0;
        if (r == 0) {
            ReportBrokenEvent(BlockDetail());
            return 0;
        }
        c = next;
    }
}

// The number wraps at 64, so BRANCH_NONE would give the entry of arm 0. Callers must test for
// BRANCH_NONE before asking.
const uint8_t* GetBranchItemCommand(uint32_t dwArm) { return g_BranchArms[dwArm % BRANCH_ARMS]; }
uint32_t GetBranchItemIndex(uint32_t dwArm) { return g_BranchIndexes[dwArm % BRANCH_ARMS]; }

// Filters as well as counts: an arm whose condition fails is removed from the table, and
// RunChoiceBranch builds its menu from what is left. Arm 63 is not offered as an item. A record
// too short for its condition gives 0, which the caller treats like a menu with no items.
uint32_t CountEnabledChoices() {
    uint32_t n = 0;
    for (uint32_t i = 0; i < BRANCH_ARMS - 1; ++i) {
        if (g_BranchArms[i] == nullptr) continue;
        CONDITION c;
        // A choice arm keeps its condition behind the text number, at offset 8, while a plain arm
        // has it at offset 4. The offset must match the kind of block.
        if (!ArmCondition(g_BranchArms[i], offsetof(BRANCHCHOICEARM, condition), &c)) return 0;
        if (CheckCondition(&c, -1, nullptr, 0)) n += 1;
        else g_BranchArms[i] = nullptr;
    }
    return n;
}

uint32_t CountClickAreas() {
    uint32_t n = 0;
    for (uint32_t i = 0; i < BRANCH_ARMS - 1; ++i) {
        const uint8_t* a = g_BranchArms[i];
        if (a == nullptr) continue;
        if (LoadU16(a + 2) < sizeof(BRANCHCLICKARM)) {
            ReportBrokenEvent();
            return 0;
        }
        const ClickArea r = ClickAreaOf(a);
        // An empty or inverted area is not counted, but its arm stays in the table. It does no
        // harm there, because no point can pass the bounds test in ClickBranchProc.
        if (r.left < r.right && r.top < r.bottom) n += 1;
    }
    return n;
}

namespace {

constexpr uint32_t kChoiceLine = 48;
constexpr uint16_t kChoiceKey = 512;

// The choice menu's state: the offered arms in arm order, their windows' y, the time limit left
// (-1 none) and the hovered item (-1 none).
uint32_t g_adwChoiceArms[CHOICE_ITEMS_MAX];
int32_t g_nChoiceTop = 0;
int32_t g_nChoiceRemaining = -1;
int32_t g_nChoiceHover = -1;

// With three items the top is 204 - 72 = 132, so the items stand at 180, 228 and 276. Passing the
// item count itself gives the row below the last item, here 324, where the time bar goes.
int32_t ChoiceItemY(uint32_t k) { return g_nChoiceTop + 48 + 48 * static_cast<int32_t>(k); }

void SetPlayMode(uint32_t dwMode) {
    if (PLAYDATA* p = GetPlayData()) p->dwPlayMode = dwMode;
}

// Both procedures return 1 to go on and 0 once the value behind the result pointer is final.
int RunMenuLoop(int (*lpfnProc)(void*), uint32_t* lpResult) { return GameMainLocalRun(lpfnProc, lpResult); }

// The item's line: the text cut at 48 bytes without splitting a character, centred with spaces
// in a 48-byte line.
void ChoiceLine(const char* lpText, char* lpLine) {
    char cut[kChoiceLine + 1];
    StrCopyLimit(cut, lpText ? lpText : "", sizeof cut);
    const size_t len = std::strlen(cut);
    // A text of 10 bytes gets (48 - 10) / 2 = 19 spaces in front and 19 behind. With an odd length
    // the extra space falls behind the text.
    const size_t before = (kChoiceLine - len) / 2;
    std::memset(lpLine, ' ', kChoiceLine);
    std::memcpy(lpLine + before, cut, len);
    lpLine[kChoiceLine] = 0;
}

// Lays the item's text out in text slot 10 + k and shows it through the window with key 512 + k.
// Slot, key and y position all derive from k, the place in the menu, and not from the arm number.
void MakeChoiceItem(uint32_t k, uint32_t dwArm) {
    const uint8_t* arm = g_BranchArms[dwArm];
    const char* text = GetEvtString(-1, static_cast<int32_t>(LoadU32(arm + offsetof(BRANCHCHOICEARM, dwTextId))));
    char line[kChoiceLine + 1];
    ChoiceLine(text, line);
    const uint8_t* scrn = GetCurrentScrn();
    const SCRN_STATE* level = GetCurrentScrnState();
    uint32_t pair[2];
    GetScrnColourPair(scrn, 0, &pair[0], &pair[1]);
    uint8_t colours[8];
    std::memcpy(colours, pair, sizeof colours);
    const MSGRECT box{0, 0, 576, 24};
    const uint32_t slot = 10 + k;
    LayoutTextSlot(line, &box, 0, 2, 0, 5, level ? static_cast<int32_t>(level->dwScrn) : 0, GetScrnSystemGraphic(scrn),
                   colours, slot);
    FinishMessagePage(GetTextSlotPage(slot));
    // Without an action the item gets no window, and ChoiceBranchProc passes over it when it looks
    // for the hovered item.
    ACTION* a = GetTextWindowAction(static_cast<uint16_t>(kChoiceKey + k));
    if (!a) return;
    TEXTWINDOW tw{};
    tw.wKey = static_cast<uint16_t>(kChoiceKey + k);
    tw.wFlags = TWFLAG_ALWAYS;
    tw.nX = 32;
    tw.nY = static_cast<int16_t>(ChoiceItemY(k));
    tw.byColumns = 24;
    tw.byRows = 1;
    tw.byColourRow = 0;
    tw.byFont = 2;
    tw.nClipWidth = 640;
    tw.nClipHeight = 480;
    SetTextWindowHighlight(&tw);
    std::memcpy(a->abyWork, &tw, sizeof tw);
}

TEXTWINDOW* ChoiceWindow(uint32_t k) {
    ACTION* a = FindTextWindowAction(static_cast<uint16_t>(kChoiceKey + k));
    return a ? reinterpret_cast<TEXTWINDOW*>(a->abyWork) : nullptr;
}

// Up and down only move the cursor; the hovered item is then found from the input position, so
// keys and mouse share one path. The result holds the hovered arm between calls, which is how a
// change of item is noticed.
int ChoiceBranchProc(void* lpData) {
    auto* result = static_cast<uint32_t*>(lpData);
    const uint32_t n = g_dwChoiceCount;
    const bool up = (g_Input.pressed & INPUT_UP) != 0, down = (g_Input.pressed & INPUT_DOWN) != 0;
    if ((up || down) && n != 0) {
        int32_t k;
        // With nothing hovered, either key goes to the first item. Otherwise the move wraps: with
        // three items, up from 0 gives 2 and down from 2 gives 0.
        if (g_nChoiceHover < 0) k = 0;
        else if (up) k = g_nChoiceHover == 0 ? static_cast<int32_t>(n) - 1 : g_nChoiceHover - 1;
        else k = g_nChoiceHover + 1 >= static_cast<int32_t>(n) ? 0 : g_nChoiceHover + 1;
        SetCursorPosition(320, ChoiceItemY(static_cast<uint32_t>(k)) + 12);
    }
    g_nChoiceHover = -1;
    for (uint32_t k = 0; k < n; ++k) {
        TEXTWINDOW* w = ChoiceWindow(k);
        if (!w) continue;
        TEXTWINDOW tw;
        std::memcpy(&tw, w, sizeof tw);
        // The 12-pixel margin makes a one-row item 48 pixels high, the same as the distance
        // between items. Items at 180 and 228 cover 168 to 215 and 216 to 263, leaving neither gap
        // nor overlap.
        const int32_t left = tw.nX - 12, top = tw.nY - 12;
        const int32_t right = tw.nX + 24 * tw.byColumns + 12, bottom = tw.nY + 24 * tw.byRows + 12;
        const bool in = g_nChoiceHover < 0 && g_Input.x >= left && g_Input.x < right && g_Input.y >= top &&
                        g_Input.y < bottom;
        tw.byColourRow = in ? 1 : 0;
        std::memcpy(w, &tw, sizeof tw);
        if (!in) continue;
        g_nChoiceHover = static_cast<int32_t>(k);
        SetCursorOverride(1);
        // The sound plays only when the hovered arm changes. Leaving all items sets the result to
        // BRANCH_NONE, so coming back to the same item sounds again.
        if (*result != g_adwChoiceArms[k]) {
            *result = g_adwChoiceArms[k];
            PlaySystemSound(0);
        }
    }
    if (g_nChoiceHover < 0) {
        *result = BRANCH_NONE;
        ClearCursorOverride();
    }
    // Tested before the countdown, so a decision made in the last frame of the limit still counts.
    if (g_nChoiceHover >= 0 && (g_Input.pressed & INPUT_DECIDE)) {
        *result = g_adwChoiceArms[g_nChoiceHover];
        PlaySystemSound(1);
        EngineUpdateInput();
        InitCursor(1);
        return 0;
    }
    if (g_nChoiceRemaining != -1) {
        // The old value is tested: a limit of 1 runs out in the first call and a limit of 60 in
        // the sixtieth. At -1 the countdown is not entered.
        const int32_t was = g_nChoiceRemaining--;
        if (was == 1) {
            *result = BRANCH_ARM_OTHERWISE;
            PlaySystemSound(2);
            return 0;
        }
    }
    return 1;
}

int ClickBranchProc(void* lpData) {
    auto* result = static_cast<uint32_t*>(lpData);
    int32_t winner = -1;
    for (uint32_t i = 0; i < BRANCH_ARMS - 1; ++i) {
        const uint8_t* a = g_BranchArms[i];
        if (a == nullptr) continue;
        const ClickArea r = ClickAreaOf(a);
        // The search does not stop at the first hit, so where areas overlap the highest arm number
        // wins.
        if (g_Input.x >= r.left && g_Input.x < r.right && g_Input.y >= r.top && g_Input.y < r.bottom)
            winner = static_cast<int32_t>(i);
    }
    const bool decide = (g_Input.pressed & INPUT_DECIDE) != 0;
    if (winner >= 0) {
        SetCursorOverride(1);
        if (*result != static_cast<uint32_t>(winner)) PlaySystemSound(0);
        *result = static_cast<uint32_t>(winner);
        if (!decide) return 1;
    } else {
        *result = BRANCH_ARM_OTHERWISE;
        if (!decide) {
            ClearCursorOverride();
            EngineUpdateInput();
            InitCursor(1);
            return 1;
        }
    }
    // Reached only with the decide input. Outside every area the result is already
    // BRANCH_ARM_OTHERWISE, so a click on empty ground also ends the branch.
    PlaySystemSound(1);
    EngineUpdateInput();
    InitCursor(1);
    return 0;
}

}  // namespace

uint32_t RunChoiceBranch(const uint8_t* lpBegin) {
    RedrawAllActions(1, 1, 0);
    GetSnapshotAction();
    const uint32_t n = CountEnabledChoices();
    if (n == 0 || n > CHOICE_ITEMS_MAX) {
        if (n > CHOICE_ITEMS_MAX) ReportBrokenEvent("选项的分歧项目超过规定数目。"_cp936);
        // No snapshot is left behind for a later capture.
        DeleteActionRange(400, 499);
        return BRANCH_NONE;
    }
    // This state must be set before MakeChoiceItem and the loop run, since ChoiceItemY reads the
    // top and ChoiceBranchProc the count. Each item moves the top up by 24, half an item's height,
    // which keeps the menu centred at the same height.
    g_dwChoiceCount = n;
    g_nChoiceTop = 204 - static_cast<int32_t>(n) * 24;
    g_nChoiceHover = -1;
    uint32_t k = 0;
    // Packs the remaining arms without gaps: if arms 0, 2 and 5 are offered, menu places 0, 1 and
    // 2 map to them, and a picked place is turned back into its arm number.
    for (uint32_t i = 0; i < BRANCH_ARMS - 1 && k < n; ++i)
        if (g_BranchArms[i] != nullptr) g_adwChoiceArms[k++] = i;
    for (k = 0; k < n; ++k) MakeChoiceItem(k, g_adwChoiceArms[k]);
    // Bit 15 is masked off, so a stored 0x803C is a limit of 60 frames, and 0x8000 means no limit,
    // just as 0 does.
    const uint16_t limit = lpBegin ? LoadU16(lpBegin + offsetof(BRANCHCHOICEBEGIN, wTimeLimit)) & 0x7FFF : 0;
    g_nChoiceRemaining = limit != 0 ? limit : -1;
    if (limit != 0) {
        if (ACTION* a = GetTextWindowAction(0)) {
            TEXTWINDOW tw{};
            tw.wKey = 0;
            tw.wFlags = TWFLAG_BAR | TWFLAG_ALWAYS;
            tw.nX = 176;
            tw.nY = static_cast<int16_t>(ChoiceItemY(n));
            tw.byColumns = 12;
            tw.byRows = 1;
            tw.nClipWidth = 640;
            tw.nClipHeight = 480;
            tw.wBarMax = tw.wBarValue = limit;
            std::memcpy(a->abyWork, &tw, sizeof tw);
        }
    }
    ACTCURSOR* c = reinterpret_cast<ACTCURSOR*>(FindAction(ACTST_CURSOR));
    const uint8_t previous = c ? c->byOverrideRow : 0;
    if (c) c->byOverrideRow = 1;
    SetPlayMode(PLAYMODE_INPUTSCREEN);
    EngineSetTextSkip(0);
    uint32_t result = BRANCH_NONE;
    RunMenuLoop(ChoiceBranchProc, &result);
    // The cursor action is looked up again instead of reusing the pointer from before the loop, as
    // it may no longer be there. Its former row is put back.
    if ((c = reinterpret_cast<ACTCURSOR*>(FindAction(ACTST_CURSOR)))) c->byOverrideRow = previous;
    ClearCursorOverride();
    DeleteActionRange(400, 499);
    SetPlayMode(PLAYMODE_NORMAL);
    return result;
}

uint32_t RunClickBranch(const uint8_t* /*lpBegin*/) {
    if (CountClickAreas() == 0) {
        DebugLog(5, "%s", "点选分歧：有效的分歧项目不存在。\n"_cp936);
        return BRANCH_NONE;
    }
    EngineSetTextSkip(0);
    uint32_t result = 0;
    // When the loop reports 0 its result is dropped and no arm is taken.
    if (!RunMenuLoop(ClickBranchProc, &result)) return BRANCH_NONE;
    return result;
}

uint32_t SelectBranchItem() {
    // One draw per block, before anything else, whatever the kind.
    const int32_t r = DrawRandom();
    TASK* t = g_lpActiveTask;
    const uint8_t* event = GetTaskEvent(t);
    const uint8_t* command = GetTaskCommand(t);
    if (command == nullptr) return BRANCH_NONE;
    // The cursor carries the end of the event's records, against which every later step of the
    // walk is checked.
    CMDCURSOR begin{t->dwIndex, command, EventRecordEnd(event)};
    if (begin.lpEnd == nullptr || CheckedRecordSize(command, begin.lpEnd) == 0) return BRANCH_NONE;
    const uint16_t wCode = CommandCode(command);
    if (!IsBranchBegin(wCode)) return BRANCH_NONE;
    if (!CheckRecordTableSize(command)) return BRANCH_NONE;
    if (!CollectBranchItems(&begin, g_BranchArms, g_BranchIndexes)) return BRANCH_NONE;

    const uint16_t wKind = wCode & BRANCH_KIND_MASK;
    uint32_t dwArm = BRANCH_NONE;
    if (wKind == BRANCH_CHOICE || wKind == BRANCH_CLICK) {
        dwArm = wKind == BRANCH_CHOICE ? RunChoiceBranch(command) : RunClickBranch(command);
        EngineUpdateInput();
        return dwArm;
    }
    // Scales the draw to a percentage: 16384 gives 50 and 32767 gives 99. All arms of the block
    // are tested against this one value.
    const int32_t nPercent = r * 100 / 32768;
    // Arms are tried by number, not by their order in the stream, and the first whose condition
    // holds is taken. Unlike the menus, this loop includes arm 63.
    for (uint32_t i = 0; i < BRANCH_ARMS; ++i) {
        if (g_BranchArms[i] == nullptr) continue;
        CONDITION c;
        if (!ArmCondition(g_BranchArms[i], offsetof(BRANCHARM, condition), &c)) return BRANCH_NONE;
        if (CheckCondition(&c, nPercent, nullptr, 0)) {
            dwArm = i;
            break;
        }
    }
    EngineUpdateInput();
    return dwArm;
}
