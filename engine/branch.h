// Branch blocks: the walk over a block, the arm tables and the choice of the arm for every kind.
#pragma once

#include <cstdint>

#include "engine/task_stream.h"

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
