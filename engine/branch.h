// Branch blocks: the walk over a block, the arm tables and the choice of the arm for every kind.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/task_stream.h"
#include "gamedata/evcmd.h"
#include "gamedata/records.h"

// Branch records as stored (read field by field: a record may start at any byte).
#pragma pack(push, 1)
struct BRANCHCHOICEBEGIN {
    CMDHEAD head;
    uint16_t wTimeLimit;  // frames; bit 15 ignored, 0 none
    uint8_t abyUnused[6];
};
struct BRANCHCHOICEARM {
    CMDHEAD head;
    uint32_t dwTextId;    // entry of the event's string list
    CONDITION condition;  // the item is offered only when it holds
};
struct BRANCHCLICKBEGIN {
    CMDHEAD head;
    uint8_t abyUnused[4];
};
struct BRANCHCLICKARM {
    CMDHEAD head;
    int16_t nLeft, nTop, nRight, nBottom;  // left <= x < right, top <= y < bottom
};
struct BRANCHBEGIN {
    CMDHEAD head;
};
struct BRANCHARM {
    CMDHEAD head;
    CONDITION condition;
};
struct BRANCHEND {
    CMDHEAD head;
};
#pragma pack(pop)
static_assert(sizeof(BRANCHCHOICEBEGIN) == 12 && sizeof(BRANCHCHOICEARM) == 48);
static_assert(sizeof(BRANCHCLICKBEGIN) == 8 && sizeof(BRANCHCLICKARM) == 12);
static_assert(sizeof(BRANCHBEGIN) == 4 && sizeof(BRANCHARM) == 44 && sizeof(BRANCHEND) == 4);
static_assert(offsetof(BRANCHCHOICEARM, condition) == 8 && offsetof(BRANCHARM, condition) == 4);
static_assert(offsetof(BRANCHCLICKARM, nLeft) == 4 && offsetof(BRANCHCLICKARM, nBottom) == 10);

inline constexpr uint32_t BRANCH_ARMS = 64;
inline constexpr uint32_t BRANCH_NONE = 64;
inline constexpr uint32_t CHOICE_ITEMS_MAX = 8;

// Steps over one record, or over a whole branch block from its begin word (nested blocks walked
// whole, ending after the matching end word). Returns 1; 0 when the walk stopped on the event end
// (the cursor stands on it); -1 for a broken record (error 161 reported, cursor unchanged).
int SkipCommandBlock(CMDCURSOR* lpOut, const CMDCURSOR* lpIn);
// From a branch word, forward over records and nested blocks to the block's end word. Returns 1,
// or 0 when no end word comes before the event end (error 161) or a record is broken.
int SkipToBlockEnd(CMDCURSOR* lpOut, const CMDCURSOR* lpIn);
// Fills the arm tables from the block whose begin word is at the cursor. Returns 1 when the end
// word was found; else error 161 and 0.
int CollectBranchItems(const CMDCURSOR* lpBegin, const uint8_t** lpArms, uint32_t* lpIndexes);

// The module's arm tables of the block being decided.
const uint8_t* GetBranchItemCommand(uint32_t dwArm);
uint32_t GetBranchItemIndex(uint32_t dwArm);

// The arm number for the active task's current command, 64 for none.
uint32_t SelectBranchItem();
uint32_t RunChoiceBranch(const uint8_t* lpBegin);
uint32_t RunClickBranch(const uint8_t* lpBegin);
uint32_t CountEnabledChoices();
uint32_t CountClickAreas();
