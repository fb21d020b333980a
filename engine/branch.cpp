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

namespace {

const uint8_t* g_BranchArms[BRANCH_ARMS];
uint32_t g_BranchIndexes[BRANCH_ARMS];
// The choice menu's state.
uint32_t g_dwChoiceCount = 0;

const char* BlockDetail() { return "关闭分歧区块。"_cp936; }

// The condition of an arm as the block's kind stores it. An arm word of another kind may be too
// short to hold it there: a broken game file, and 0.
int ArmCondition(const uint8_t* lpArm, uint32_t dwOffset, CONDITION* lpCondition) {
    if (LoadU16(lpArm + 2) < dwOffset + sizeof *lpCondition) {
        ReportBrokenEvent();
        return 0;
    }
    std::memcpy(lpCondition, lpArm + dwOffset, sizeof *lpCondition);
    return 1;
}

}  // namespace

int SkipCommandBlock(CMDCURSOR* lpOut, const CMDCURSOR* lpIn) {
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
    if (!NextCommand(&c)) return 0;
    for (;;) {
        if (CheckedRecordSize(c.lpCommand, c.lpEnd) == 0) return 0;
        const uint16_t wCode = CommandCode(c.lpCommand);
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

const uint8_t* GetBranchItemCommand(uint32_t dwArm) { return g_BranchArms[dwArm % BRANCH_ARMS]; }
uint32_t GetBranchItemIndex(uint32_t dwArm) { return g_BranchIndexes[dwArm % BRANCH_ARMS]; }

uint32_t CountEnabledChoices() {
    uint32_t n = 0;
    for (uint32_t i = 0; i < BRANCH_ARMS - 1; ++i) {
        if (g_BranchArms[i] == nullptr) continue;
        CONDITION c;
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
        const auto left = static_cast<int16_t>(LoadU16(a + offsetof(BRANCHCLICKARM, nLeft)));
        const auto top = static_cast<int16_t>(LoadU16(a + offsetof(BRANCHCLICKARM, nTop)));
        const auto right = static_cast<int16_t>(LoadU16(a + offsetof(BRANCHCLICKARM, nRight)));
        const auto bottom = static_cast<int16_t>(LoadU16(a + offsetof(BRANCHCLICKARM, nBottom)));
        if (left < right && top < bottom) n += 1;
    }
    return n;
}

uint32_t RunChoiceBranch(const uint8_t* /*lpBegin*/) {
    const uint32_t n = CountEnabledChoices();
    if (n == 0) return BRANCH_NONE;
    if (n > CHOICE_ITEMS_MAX) {
        ReportBrokenEvent("选项的分歧项目超过规定数目。"_cp936);
        return BRANCH_NONE;
    }
    g_dwChoiceCount = n;
    // The menu itself (text windows, countdown bar, cursor, the modal loop) comes with the display.
    DebugLog(5, "%s", "[WARNING] choice menu not built yet\n");
    return BRANCH_NONE;
}

uint32_t RunClickBranch(const uint8_t* /*lpBegin*/) {
    if (CountClickAreas() == 0) {
        DebugLog(5, "%s", "点选分歧：有效的分歧项目不存在。\n"_cp936);
        return BRANCH_NONE;
    }
    EngineSetTextSkip(0);
    DebugLog(5, "%s", "[WARNING] click area not built yet\n");
    return BRANCH_NONE;
}

uint32_t SelectBranchItem() {
    // One draw per block, before anything else, whatever the kind.
    const int32_t r = DrawRandom();
    TASK* t = g_lpActiveTask;
    const uint8_t* event = GetTaskEvent(t);
    const uint8_t* command = GetTaskCommand(t);
    if (command == nullptr) return BRANCH_NONE;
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
    const int32_t nPercent = r * 100 / 32768;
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
