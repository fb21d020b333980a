// The event-command table: record size, display name and skip rules of every command code.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
// Header of every command record.
struct CMDHEAD {
    uint16_t wCode;  // bits 0-13 the code, bits 14-15 editor flags (masked off by every caller)
    uint16_t wSize;  // size of the whole record, header included
};
#pragma pack(pop)
static_assert(sizeof(CMDHEAD) == 4);

// A row of the command table (in memory only).
struct CMDINFO {
    uint16_t wCode;       // plain code, or the branch kind (bits 8-12) of a branch part
    uint16_t wMenuOrder;  // editor menu group (high byte) and index (low byte)
    uint32_t dwSize;      // record size, header included
    const char* lpszName; // display name, code page 936
    uint32_t dwColour;    // editor list colour 0x00BBGGRR
    uint32_t dwFlags;     // CMDF_*
    uint32_t dwIcon;      // editor icon in bits 16-31, marker in bits 0-15
};

enum : uint32_t {
    CMDF_NOPARALLEL = 0x10000,
    CMDF_NOPARALLELBLOCK = 0x20000,
    CMDF_NOSCENECHANGE = 0x40000,
    CMDF_NOSCENECHANGEBLOCK = 0x80000,
};

enum : uint16_t {
    EVCMD_EVENT_END = 0x1000,
    EVCMD_SHOW_MESSAGE = 0x1001,
    EVCMD_WAIT = 0x1010,
    EVCMD_ADVANCE_TIME = 0x1050,
    EVCMD_EVENT_JUMP = 0x1060,
    EVCMD_LABEL = 0x1062,
    EVCMD_COMMENT = 0x1070,
    EVCMD_SWITCH_PARAM = 0x1100,
    EVCMD_NUMBER_PARAM = 0x1101,
    EVCMD_STRING_PARAM = 0x1102,
    EVCMD_DATE_PARAM = 0x1103,
    EVCMD_TIME_PARAM = 0x1104,
    EVCMD_COUNTER_PARAM = 0x1105,
    EVCMD_MEMO_PARAM = 0x1107,
    EVCMD_CHR_STATE = 0x1200,
    EVCMD_GAME_CONTROL = 0x1400,
    EVCMD_CHR_APPEAR_CHECK = 0x1410,
    EVCMD_REGISTER_APPOINTMENT = 0x1411,
    EVCMD_EXECUTE_APPOINTMENT = 0x1412,
    EVCMD_EXECUTE_PHONE = 0x1413,
    EVCMD_CHANGE_WEATHER = 0x1414,
    EVCMD_REGISTER_CLOSEUP = 0x1415,
    EVCMD_STAFF_CREDITS = 0x1416,
    EVCMD_INPUT_NUMBER = 0x1440,
    EVCMD_INPUT_STRING = 0x1441,
    EVCMD_CALENDAR_SCREEN = 0x1442,
    EVCMD_CHR_SCREEN = 0x1443,
    EVCMD_MAP_SCREEN = 0x1444,
    EVCMD_INPUT_PLAYER_INFO = 0x1445,
    EVCMD_SHOW_PROFILE = 0x1446,
    EVCMD_RUN_COMMAND_SCHEDULE = 0x1460,
    EVCMD_CHANGE_CURSOR = 0x1470,
    EVCMD_CHANGE_SYSTEM_SOUND = 0x1471,
    EVCMD_TOGGLE_FRAMES = 0x1700,
    EVCMD_SCREEN_EFFECT = 0x1710,
    EVCMD_SCREEN_TRANSITION = 0x1720,
    EVCMD_PREPARE_SCENE_CHANGE = 0x1730,
    EVCMD_EXECUTE_SCENE_CHANGE = 0x1731,
    EVCMD_CHANGE_VIEW_AREA = 0x1740,
    EVCMD_CHANGE_FACE_PICTURE = 0x1750,
    EVCMD_CHANGE_BACKGROUND = 0x1830,
    EVCMD_SCROLL_BACKGROUND = 0x1831,
    EVCMD_CHANGE_BACKGROUND_EX = 0x1832,
    EVCMD_SHOW_PICTURE = 0x1805,
    EVCMD_MOVE_PICTURE = 0x1815,
    EVCMD_ERASE_PICTURE = 0x1825,
    EVCMD_SHOW_CHR = 0x1801,
    EVCMD_MOVE_CHR = 0x1811,
    EVCMD_ERASE_CHR = 0x1821,
    EVCMD_SHOW_TEXT = 0x1803,
    EVCMD_MOVE_TEXT = 0x1813,
    EVCMD_ERASE_TEXT = 0x1823,
    EVCMD_CHANGE_BGM = 0x1900,
    EVCMD_PLAY_SOUND = 0x1910,
    EVCMD_STOP_SOUND = 0x1911,
    EVCMD_PLAY_MOVIE = 0x1920,
    EVCMD_RUN_PARALLEL = 0x1F00,
    EVCMD_STOP_PARALLEL = 0x1F01,
    EVCMD_RESET_TIMER = 0x1F10,
    EVCMD_TIMER_WAIT = 0x1F11,
    EVCMD_PRELOAD_PICTURE = 0x1F20,
    EVCMD_UNLOAD_PICTURE = 0x1F21,
    EVCMD_PRELOAD_SOUND = 0x1F22,
    EVCMD_UNLOAD_SOUND = 0x1F23,
    EVCMD_KEY_TRIGGER = 0x1F30,

    EVCMD_BLOCK = 0x2000,
};

// Branch kinds (bits 8-12), roles (bits 6-7) and the arm taken when no other applies.
enum : uint16_t {
    BRANCH_CONDITIONS = 0x0000,
    BRANCH_SWITCH = 0x0100,
    BRANCH_NUMBER = 0x0200,
    BRANCH_PROBABILITY = 0x0300,
    BRANCH_CHOICE = 0x1000,
    BRANCH_CLICK = 0x1100,
    BRANCH_KIND_MASK = 0x1F00,

    BRANCHROLE_BEGIN = 0x00,
    BRANCHROLE_ARM = 0x40,
    BRANCHROLE_END = 0xC0,
    BRANCHROLE_MASK = 0xC0,
    BRANCH_NUMBER_MASK = 0x3F,
    BRANCH_ARM_OTHERWISE = 63,
};

inline constexpr uint32_t CMD_PLAIN_COUNT = 65;
inline constexpr uint32_t CMD_BRANCH_KINDS = 6;

// The plain rows in search order (for checks over the whole table).
extern const CMDINFO g_CommandTable[CMD_PLAIN_COUNT];

// The row of a code (bits 14-15 already cleared by the caller), or NULL when unknown.
const CMDINFO* GetCommandInfo(uint16_t wCode);

// Zeroes lpRecord over the table's size for the code and writes the header (flag bits clear).
// Returns that size, or 0 (nothing written) for a code the table does not know.
uint32_t InitCommand(void* lpRecord, uint16_t wCode);
