// The staff roll: the credit lines rising over the screen and, for a character, that character's
// close-ups replayed one after another into a framed picture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/display_device.h"
#include "presentation/action.h"

#pragma pack(push, 1)
// The staff-roll action's work. The state is never saved, so the kept rectangle lives here too.
struct ACTSTAFFROLL {
    uint8_t abyHead[12];
    int32_t nCharacter;   // 12: -1 = no close-ups
    int32_t nTotal;       // 16: frames
    int32_t nRemaining;   // 20: counted down by the task state
    int32_t anRect[4];    // 24: where the last close-up was put (left, top, right, bottom)
    uint8_t byRectKept;   // 40: 1 once a close-up was rendered
    uint8_t abyRest[299];
};
static_assert(sizeof(ACTSTAFFROLL) == ACTION_SIZE && offsetof(ACTSTAFFROLL, nCharacter) == 12 &&
              offsetof(ACTSTAFFROLL, nTotal) == 16 && offsetof(ACTSTAFFROLL, nRemaining) == 20 &&
              offsetof(ACTSTAFFROLL, anRect) == 24 && offsetof(ACTSTAFFROLL, byRectKept) == 40);

// The staff-roll settings of the system settings (24 bytes at 864).
struct STAFFROLLSETTING {
    uint16_t wLength;          // bits 0-14 the frames; bit 15 ignored
    uint8_t abyUnused2[2];
    uint32_t dwCharacterFlags;  // 4: a roll with a character
    uint32_t dwPlainFlags;      // 8: a roll without one
    uint8_t abyUnused12[12];
};
static_assert(sizeof(STAFFROLLSETTING) == 24 && offsetof(STAFFROLLSETTING, dwCharacterFlags) == 4 &&
              offsetof(STAFFROLLSETTING, dwPlainFlags) == 8);

// A credit line of the game data (the block's item size may be larger).
struct CREDITLINE {
    int32_t nText;  // -1 = a blank screen
    uint8_t byColourRow;
    uint8_t byFont;
    uint8_t byAlign;
};
static_assert(sizeof(CREDITLINE) == 7);
#pragma pack(pop)

inline constexpr uint32_t CREDITLINE_MIN_SIZE = 7;

// Flag bits of the staff-roll settings.
enum : uint32_t {
    SRF_EFFECT_MASK = 0x3,      // 1 grey, 2 sepia
    SRF_PLACE_SHIFT = 4,        // bits 4-5: 0 centre, 1 left half, 2 right half
    SRF_RANDOM = 0x100,
    SRF_COLUMN_SHIFT = 16,      // bits 16-17: 1 left column, 2 right column
    SRF_DARKEN = 0x01000000,
    SRF_SMALL = 0x02000000,     // 320x240 instead of full screen
};

// The staff-roll settings, or NULL without system settings.
const STAFFROLLSETTING* GetStaffRollSetting();
// The staff roll's length in frames (0: none).
uint32_t GetStaffRollLength();

void ActStaffRoll(ACTWALK* lpWalk);
// Where a close-up goes; random placements draw from the game's generator.
void GetCloseupRect(DisplayRect* lpOut, uint32_t dwFlags);
// The credit lines of the frame the work has reached.
void DrawStaffRollText(uint32_t dwFlags, const ACTSTAFFROLL* lpWork);
// The display width of a code-page-936 text at a half width per byte.
int64_t StaffRollTextWidth(const char* lpText, int64_t nHalfWidth);
