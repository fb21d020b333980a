// The current screen composition (the copy kept in the main task's screen state) and the chains of
// its screen parts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "presentation/picture_setting.h"

inline constexpr uint32_t SCRN_RECORD_SIZE = 728;
inline constexpr uint32_t SCRN_COLOUR_ROWS = 12;
enum : uint32_t {
    SCRN_OFS_SYSGRAPHIC = 64,
    SCRN_OFS_SYSGRAPHIC_ON = 68,
    SCRN_OFS_COLOURS = 116,
    SCRN_OFS_GROUP_A = 296,
    SCRN_OFS_GROUP_B = 352,
    SCRN_OFS_GROUP_C = 408,
};

#pragma pack(push, 1)
struct SCRN_PART {
    int32_t nNext;  // -2 ends the chain
    int16_t nValue;
    uint8_t byType;
    uint8_t byIndex;
    PICTURESETTING setting;  // 8
};
static_assert(sizeof(SCRN_PART) == 56 && offsetof(SCRN_PART, byType) == 6 && offsetof(SCRN_PART, setting) == 8);
#pragma pack(pop)

// The 728-byte composition of the main task's current level; NULL when its kind is not 1-4.
const uint8_t* GetCurrentScrn();
// The head part of a chain, and the next part; NULL at -2 or at an index outside the parts block.
const SCRN_PART* GetFirstScrnPart(const uint8_t* lpScrn, uint32_t dwHeadOffset);
const SCRN_PART* GetNextScrnPart(const SCRN_PART* lpPart);
// The first part of a type in a chain; a chain that loops ends after as many steps as the block has parts.
const SCRN_PART* FindScrnPart(const uint8_t* lpScrn, uint32_t dwHeadOffset, uint8_t byType);
// The colour pair of a row as {text, shadow} COLORREFs; white on black without a composition or
// for a row outside the table.
void GetScrnColourPair(const uint8_t* lpScrn, uint32_t dwRow, uint32_t* lpText, uint32_t* lpShadow);
// The composition's system graphic handle, or -1 when it has none or does not use it.
uint32_t GetScrnSystemGraphic(const uint8_t* lpScrn);

// The composition's name for the log and the error box; NULL when the name list has none.
const char* GetScrnName(const uint8_t* lpRecord);
// Copies the composition (or its base) into the current level's screen state and sets up its
// actions: 1, or 0 when the record does not exist or its data is refused (error 161 shown). The
// level's composition number is left to the caller.
int ChangeScrn(uint32_t dwNumber);
// Turns a composition (the level's copy) into its part, widget, icon and background actions: 1,
// or 0 after a data error.
int SetupScrnActions(const uint8_t* lpRecord);
// A message-window button setting: kind 197, the handle and position, source (0, 24 type - 72),
// 48 x 24, zoom 100, slot 118.
void InitIconLabel(PICTURESETTING* lpSetting, uint32_t dwHandle, int32_t x, int32_t y, uint32_t dwType);
// Lays a memo parameter (kind 1 player, 2 character) out into text slot 18 + index and shows it
// whole: the label index 0-11, or -1.
struct LABELSOURCE {
    uint32_t dwKind;
    uint32_t dwParam;
    int32_t nOwner;
};
int32_t DrawCommandLabel(const LABELSOURCE* lpSource, const PICTURESETTING* lpSetting);
// The whole picture of a part at its place, with its frame file's inner fill or second picture
// under it.
struct ACTION;
void DrawScreenPart(ACTION* lpAction, const PICTURESETTING* lpSetting, uint32_t dwSlot);
// The release callback of a composition's background (it holds no picture use of its own).
int OnDeleteBgdWork(ACTION* lpAction);

struct ACTWALK;
void ActScreenPartA(ACTWALK* lpWalk);
void ActScreenPartB(ACTWALK* lpWalk);
void ActScreenPartC(ACTWALK* lpWalk);
void ActCommandPanel(ACTWALK* lpWalk);
void ActTitleButtons(ACTWALK* lpWalk);

// The character a profile-screen action keeps.
int32_t GetProfileCharacter(const ACTION* lpProfile);
