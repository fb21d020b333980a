// Stored records of the game file and the play state, with their exact little-endian layouts.
// Every record here is declared with alignment 1: the game file decides item sizes and value
// offsets, so a record may start at any byte. Members are read through the record type (the
// compiler then emits unaligned accesses); a member's address is never taken as a wider pointer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/gamedate.h"

static_assert(sizeof(void*) == 8 || sizeof(void*) == 4);
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "stored records are little-endian");

#pragma pack(push, 1)

// Owner kinds of a parameter reference.
enum : uint8_t {
    PARAMKIND_VARIABLE = 0,
    PARAMKIND_PLAYER = 1,
    PARAMKIND_CHARACTER = 2,
    PARAMKIND_EVENT = 3,
};

// Addressing of a parameter reference.
enum : uint8_t {
    PARAMADDR_SINGLE = 0,
    PARAMADDR_RANGE = 1,
    PARAMADDR_INDIRECT = 2,
};

// A reference to one parameter. Where it is embedded as an operand only bytes 0-11 exist.
struct PARAMREF {
    uint8_t byKind;        // PARAMKIND_*
    uint8_t byAddressing;  // PARAMADDR_*
    uint16_t wReserved;
    uint32_t dwNumber;     // parameter or event number; indirect: the number variable; -1 unset
    uint32_t dwCharacter;  // character number; indirect: the number variable; -1 unset, -2 all
    uint32_t dwRangeEnd;   // last number of a range; -1 unset
};
static_assert(sizeof(PARAMREF) == 16);
static_assert(offsetof(PARAMREF, dwNumber) == 4 && offsetof(PARAMREF, dwCharacter) == 8 &&
              offsetof(PARAMREF, dwRangeEnd) == 12);

// A sheet entry: value type in bits 24-28 and value offset in bits 0-23, maximum, minimum.
struct PARAMDEF {
    uint32_t dwTypeOffset;
    int32_t nMax;
    int32_t nMin;
};
static_assert(sizeof(PARAMDEF) == 12);


// A counter parameter: span, start time, start date.
struct COUNTERVALUE {
    TIMESPAN span;
    uint16_t wStartTime;  // PACKTIME
    uint32_t dwStartDate; // PACKDATE
};
static_assert(sizeof(COUNTERVALUE) == 8);
static_assert(offsetof(COUNTERVALUE, wStartTime) == 2 && offsetof(COUNTERVALUE, dwStartDate) == 4);

// The slots handed out for date and time parameters.
struct DATESLOT {
    uint32_t dwDate;
};
struct TIMESLOT {
    uint16_t wTime;
};
static_assert(sizeof(DATESLOT) == 4 && sizeof(TIMESLOT) == 2);

// A condition of the game file: kind, operand kind, right operand (constant or first 12 bytes of
// a PARAMREF) at 4, left operand (first 12 bytes of a PARAMREF) at 16.
struct CONDITION {
    uint8_t byKind;
    uint8_t byOperandKind;
    uint16_t wReserved;
    uint8_t abyRight[12];
    uint8_t abyLeft[12];
    uint8_t abyUnused[12];
};
static_assert(sizeof(CONDITION) == 40);
static_assert(offsetof(CONDITION, abyRight) == 4 && offsetof(CONDITION, abyLeft) == 16);

// The left operand of a condition viewed as a reference; only its first 12 bytes are read.
inline PARAMREF* ConditionLeftRef(CONDITION* c) { return reinterpret_cast<PARAMREF*>(c->abyLeft); }
inline const PARAMREF* ConditionLeftRef(const CONDITION* c) {
    return reinterpret_cast<const PARAMREF*>(c->abyLeft);
}
inline const PARAMREF* ConditionRightRef(const CONDITION* c) {
    return reinterpret_cast<const PARAMREF*>(c->abyRight);
}

// A sound order: sound number, kind, flags, speed, volume, pan.
struct SNDCHNL_PLAYODR {
    int32_t nSound;   // file-name number or CD track; -1 none
    uint16_t wKind;   // SNDSET_*
    uint16_t wFlags;  // bit 0 loop
    uint8_t bySpeed;  // percent
    uint8_t byVolume; // 0-100
    int8_t chPan;     // -100..100
    uint8_t abyUnused[5];
};
static_assert(sizeof(SNDCHNL_PLAYODR) == 16);
static_assert(offsetof(SNDCHNL_PLAYODR, bySpeed) == 8 && offsetof(SNDCHNL_PLAYODR, chPan) == 10);

// The fade that goes with a sound order: six bytes carried along, then the length in frames (bits
// 0-14) with bit 15 set when the ordering command does not wait for it.
struct SNDCHNL_FADE {
    uint8_t abyCarried[6];
    uint16_t wLength;
};
static_assert(sizeof(SNDCHNL_FADE) == 8);

// Header of the game file.
inline constexpr uint32_t GAMEFILE_DIRECTORY_ENTRIES = 128;
struct GAMEFILEHEADER {
    char szMagic[16];
    char szVersion[16];
    char szTitle[32];
    uint32_t dwBlockOffset[GAMEFILE_DIRECTORY_ENTRIES];  // entry 127: the file's size
};
static_assert(sizeof(GAMEFILEHEADER) == 576);
static_assert(offsetof(GAMEFILEHEADER, szTitle) == 32 && offsetof(GAMEFILEHEADER, dwBlockOffset) == 64);

// A time window {start, end} of PACKTIMEs; it wraps over midnight when start > end.
struct TIMEWINDOW {
    uint16_t wStart;
    uint16_t wEnd;
};
static_assert(sizeof(TIMEWINDOW) == 4);

// A date range {start, end} of PACKDATEs.
struct DATERANGE {
    uint32_t dwStart;
    uint32_t dwEnd;
};
static_assert(sizeof(DATERANGE) == 8);

// A month row of the system settings: weather percentages and three time-band windows.
struct MONTHSETTING {
    uint8_t abyWeather[5];
    uint8_t abyUnused[3];
    TIMEWINDOW aBand[3];
};
static_assert(sizeof(MONTHSETTING) == 20);

// A movie of the game data: {u32 file-name number, u16 kind (1 = a file), u16 flags}.
struct MOVIESETTING {
    uint32_t dwFile;
    uint16_t wKind;
    uint16_t wFlags;
};
static_assert(sizeof(MOVIESETTING) == 8 && offsetof(MOVIESETTING, wKind) == 4 && offsetof(MOVIESETTING, wFlags) == 6);

// The part of the system settings (item 0 of the system block) that the run time reads.
inline constexpr uint32_t SYSSETTING_READ_SIZE = 1272;
struct SYSSETTING {
    uint32_t dwStartMode;
    uint32_t dwStartEvent;
    uint8_t abyCursor[12][48];
    SNDCHNL_PLAYODR aSystemSound[12];
    uint8_t byCalendarFlags;           // 776
    uint8_t byUnused777;
    TIMESPAN calendarSpan;         // 778
    uint32_t dwSystemFlags;            // 780
    uint8_t abyTitlePicture[48];       // 784
    SNDCHNL_PLAYODR titleMusic;        // 832
    uint8_t byTitleTimeout;            // 848
    uint8_t abyUnused849[3];
    MOVIESETTING titleMovie;           // 852
    uint32_t dwTitleEvent;             // 860
    uint8_t abyStaffRoll[24];          // 864
    uint8_t abyTransitionMasks[8][8];  // 888
    uint8_t abyUnused952[64];
    uint32_t dwStartDate;              // 1016
    uint32_t dwEndDate;                // 1020
    uint16_t wStartTime;               // 1024
    uint16_t wEndTime;                 // 1026
    uint8_t byCalendarDisplay;         // 1028
    uint8_t abyUnused1029[3];
    MONTHSETTING aMonth[12];           // 1032: months 1-12
};
static_assert(sizeof(SYSSETTING) == SYSSETTING_READ_SIZE);
static_assert(offsetof(SYSSETTING, abyCursor) == 8 && offsetof(SYSSETTING, aSystemSound) == 584);
static_assert(offsetof(SYSSETTING, byCalendarFlags) == 776 && offsetof(SYSSETTING, calendarSpan) == 778);
static_assert(offsetof(SYSSETTING, dwSystemFlags) == 780 && offsetof(SYSSETTING, titleMusic) == 832);
static_assert(offsetof(SYSSETTING, byTitleTimeout) == 848 && offsetof(SYSSETTING, dwTitleEvent) == 860);
static_assert(offsetof(SYSSETTING, abyTransitionMasks) == 888 && offsetof(SYSSETTING, dwStartDate) == 1016);
static_assert(offsetof(SYSSETTING, wStartTime) == 1024 && offsetof(SYSSETTING, byCalendarDisplay) == 1028);
static_assert(offsetof(SYSSETTING, aMonth) == 1032);

// A character record (item of the character block, by character number).
inline constexpr uint32_t CHR_LEVELS = 9;
inline constexpr uint32_t CHR_LEVEL_CONDITIONS = 4;
// A palette shift: red, green, blue added (mode 0) or hue, saturation, lightness (mode not 0).
struct COLORSHIFT {
    int16_t a, b, c;
    uint16_t wMode;
};
static_assert(sizeof(COLORSHIFT) == 8);

struct CHRRECORD {
    int32_t nUsed;               // -1: no character with this number
    int32_t nNameIndex;          // item of the character names
    uint32_t dwDataIndex;        // item of the character values
    int32_t nContactChange;
    int32_t nPeriodicChange;
    TIMESPAN period;
    uint8_t byFlags;             // bit 0 contact change, bit 1 periodic change
    uint8_t byUnused23;
    CONDITION aLevel[CHR_LEVELS][CHR_LEVEL_CONDITIONS];
    int32_t nPackageFile;        // file-name number of the package table, -1 none
    uint16_t awLayerKey1[4];     // first keys of layers 0-3
    COLORSHIFT shiftEyes;        // palette 32-39 (layer 0)
    COLORSHIFT shiftLayer1;      // 44-47 (layer 1)
    COLORSHIFT shiftMouth;       // 40-43 (layer 2)
    COLORSHIFT shiftLayer3;      // 48-79 (layer 3)
    uint16_t wLayer3Key2;
    int16_t nOffsetY;            // vertical display offset of the character's sprites
    COLORSHIFT shiftLayer4;      // 1-31 (layer 4) and 224-231 (layer 7)
};
static_assert(sizeof(CHRRECORD) == 1520);
static_assert(offsetof(CHRRECORD, nNameIndex) == 4 && offsetof(CHRRECORD, dwDataIndex) == 8 &&
              offsetof(CHRRECORD, period) == 20 && offsetof(CHRRECORD, byFlags) == 22 &&
              offsetof(CHRRECORD, aLevel) == 24);
static_assert(offsetof(CHRRECORD, nPackageFile) == 1464 && offsetof(CHRRECORD, awLayerKey1) == 1468 &&
              offsetof(CHRRECORD, shiftEyes) == 1476 && offsetof(CHRRECORD, shiftLayer1) == 1484 &&
              offsetof(CHRRECORD, shiftMouth) == 1492 && offsetof(CHRRECORD, shiftLayer3) == 1500 &&
              offsetof(CHRRECORD, wLayer3Key2) == 1508 && offsetof(CHRRECORD, nOffsetY) == 1510 &&
              offsetof(CHRRECORD, shiftLayer4) == 1512);

// An expression record (first word -1: unused).
struct CHREXPRRECORD {
    int32_t nKey;                // 0: the character's default expression
    uint32_t dwUnused4;
    int32_t nCharacter;
    uint16_t awLayerKey2[3];     // second keys of layers 0, 1, 2
    uint16_t wLayer7Key2;
};
static_assert(sizeof(CHREXPRRECORD) == 20 && offsetof(CHREXPRRECORD, nCharacter) == 8 &&
              offsetof(CHREXPRRECORD, awLayerKey2) == 12 && offsetof(CHREXPRRECORD, wLayer7Key2) == 18);

// A view record (first word -1: unused): a composed view (kind 0) or a picture file.
struct CHRVIEWRECORD {
    int32_t nKey;
    int32_t nKind;
    uint32_t dwUnused8;
    int32_t nCharacter;
    uint16_t wKey3;              // third key of every layer
    uint16_t wLayer4Key1;
    uint16_t wLayer4Key2, wLayer5Key2;
    COLORSHIFT shiftLayer5;      // 192-207
    uint16_t wLayer6Key2;
    COLORSHIFT shiftLayer6;      // 208-223
    uint16_t wLayer8Key2;
    uint8_t abyUnused44[8];
    uint16_t wLayer9Key2, wLayer10Key2;
    COLORSHIFT shiftLayer8;      // 232-235
    COLORSHIFT shiftLayer9;      // 240-255
    COLORSHIFT shiftLayer4a;     // 80-143
    COLORSHIFT shiftLayer4b;     // 144-191
    int32_t nPictureFile;        // file-name number of a picture-file view
};
static_assert(sizeof(CHRVIEWRECORD) == 92 && offsetof(CHRVIEWRECORD, nCharacter) == 12 &&
              offsetof(CHRVIEWRECORD, wKey3) == 16 && offsetof(CHRVIEWRECORD, wLayer4Key1) == 18 &&
              offsetof(CHRVIEWRECORD, wLayer4Key2) == 20 && offsetof(CHRVIEWRECORD, wLayer5Key2) == 22 &&
              offsetof(CHRVIEWRECORD, shiftLayer5) == 24 && offsetof(CHRVIEWRECORD, wLayer6Key2) == 32 &&
              offsetof(CHRVIEWRECORD, shiftLayer6) == 34 && offsetof(CHRVIEWRECORD, wLayer8Key2) == 42 &&
              offsetof(CHRVIEWRECORD, wLayer9Key2) == 52 && offsetof(CHRVIEWRECORD, wLayer10Key2) == 54 &&
              offsetof(CHRVIEWRECORD, shiftLayer8) == 56 && offsetof(CHRVIEWRECORD, shiftLayer9) == 64 &&
              offsetof(CHRVIEWRECORD, shiftLayer4a) == 72 && offsetof(CHRVIEWRECORD, shiftLayer4b) == 80 &&
              offsetof(CHRVIEWRECORD, nPictureFile) == 88);

// An entry of the character list.
struct CHRLISTENTRY {
    uint32_t dwCharacter;
    uint32_t dwUnused;
};
static_assert(sizeof(CHRLISTENTRY) == 8);

// Inherit nibbles of schedules and groups.
enum : uint32_t {
    INHERIT_KIND = 0x000F,
    INHERIT_PRIORITY = 0x00F0,
    INHERIT_OWNER = 0x0F00,
    INHERIT_ATTRIBUTE = 0xF000,
};

// The schedule record of an event.
inline constexpr uint32_t EVTSCHDL_CONDITIONS = 8;
struct EVTSCHDL {
    uint32_t dwEvent;
    uint32_t adwUnused4[2];
    uint32_t dwGroup;
    TIMEWINDOW window;       // 16
    DATERANGE range;         // 20
    uint8_t byRepeat;        // 28
    uint8_t byUnused29;
    uint16_t wDayCondition;  // 30
    uint32_t dwInherit;      // 32
    uint32_t dwSpot;
    uint32_t dwOwner;
    uint32_t dwPriority;
    uint32_t dwAttribute;
    CONDITION aCondition[EVTSCHDL_CONDITIONS];  // 52
};
static_assert(sizeof(EVTSCHDL) == 372);
static_assert(offsetof(EVTSCHDL, dwGroup) == 12 && offsetof(EVTSCHDL, window) == 16 &&
              offsetof(EVTSCHDL, range) == 20 && offsetof(EVTSCHDL, byRepeat) == 28 &&
              offsetof(EVTSCHDL, wDayCondition) == 30 && offsetof(EVTSCHDL, dwInherit) == 32 &&
              offsetof(EVTSCHDL, dwSpot) == 36 && offsetof(EVTSCHDL, dwAttribute) == 48 &&
              offsetof(EVTSCHDL, aCondition) == 52);

// A node of the event tree.
struct EVTTREENODE {
    uint32_t dwDepth;
    uint32_t dwGroup;
};
static_assert(sizeof(EVTTREENODE) == 8);

// An event group.
struct EVTGROUP {
    uint32_t dwUsed;  // -1: unused group
    uint32_t dwUnused4;
    uint32_t dwInherit;
    uint32_t dwSpot;
    uint32_t dwOwner;
    uint32_t dwPriority;
    uint32_t dwAttribute;
};
static_assert(sizeof(EVTGROUP) == 28);

// A special-day rule.
struct HOLIDAY {
    uint8_t byRule;
    uint8_t byFlags;
    uint8_t byWeather;
    uint8_t byMark;
    uint8_t abyUnused4[4];
    uint8_t abyData[12];  // 8: the rule's data
    CONDITION condition;  // 20
};
static_assert(sizeof(HOLIDAY) == 60);
static_assert(offsetof(HOLIDAY, abyData) == 8 && offsetof(HOLIDAY, condition) == 20);

// Header of an event record; the command stream follows at dwScriptOffset.
struct EVTRECORDHEAD {
    uint32_t dwSize;
    uint32_t dwScriptOffset;
    uint16_t wSimpleKind;
    uint16_t wUnused10;
    uint32_t dwEvent;
    uint32_t dwUnused16;
};
static_assert(sizeof(EVTRECORDHEAD) == 20);

// The runtime record of an event: last run and next allowed run.
struct EVTRUNTIME {
    uint32_t dwLastDate;
    uint16_t wLastTime;
    uint16_t wUnused6;
    uint32_t dwNextDate;
    uint16_t wNextTime;
    uint16_t wUnused14;
};
static_assert(sizeof(EVTRUNTIME) == 16);
static_assert(offsetof(EVTRUNTIME, dwNextDate) == 8 && offsetof(EVTRUNTIME, wNextTime) == 12);

// Play modes.
enum : uint32_t {
    PLAYMODE_NORMAL = 0,
    PLAYMODE_TRANSITION = 1,
    PLAYMODE_SCENEPREP = 2,
    PLAYMODE_INPUTSCREEN = 3,
};

// The play record (save block 32).
inline constexpr uint32_t PLAYDATA_SIZE = 896;
struct PLAYDATA {
    uint8_t abyCursor[12][48];
    SNDCHNL_PLAYODR aSystemSound[12];  // 576
    uint32_t dwDate;                   // 768 PACKDATE
    uint16_t wTime;                    // 772 PACKTIME
    uint16_t wUnused774;
    uint32_t dwWeatherBase;            // 776
    uint8_t abyWeather[64];            // 780
    uint16_t wColourMode;              // 844
    uint16_t wWeatherAnimation;        // 846
    uint8_t abyUnused848[16];
    int32_t rcView[4];                 // 864: left, top, right, bottom
    uint32_t dwPlayMode;               // 880
    uint32_t dwNextCalendarCheck;      // 884
    uint32_t dwLastClockDate;          // 888
    uint16_t wLastClockTime;           // 892
    uint16_t wUnused894;
};
static_assert(sizeof(PLAYDATA) == PLAYDATA_SIZE);
static_assert(offsetof(PLAYDATA, aSystemSound) == 576 && offsetof(PLAYDATA, dwDate) == 768 &&
              offsetof(PLAYDATA, wTime) == 772 && offsetof(PLAYDATA, dwWeatherBase) == 776 &&
              offsetof(PLAYDATA, abyWeather) == 780 && offsetof(PLAYDATA, wColourMode) == 844 &&
              offsetof(PLAYDATA, wWeatherAnimation) == 846 && offsetof(PLAYDATA, rcView) == 864 &&
              offsetof(PLAYDATA, dwPlayMode) == 880 && offsetof(PLAYDATA, dwNextCalendarCheck) == 884 &&
              offsetof(PLAYDATA, dwLastClockDate) == 888 && offsetof(PLAYDATA, wLastClockTime) == 892);

// A screen composition (item of GF_BLOCK_SCRN_SCRN). Picture settings are kept as their 48 bytes.
inline constexpr uint32_t SCRN_RECORD_BYTES = 728;
struct SCRN_RECORD {
    int32_t nKind;                // 0: 1 board, 2 command input, 3 map selection, 4 profile; -1 unused
    uint32_t dwName;              // 4: entry of the composition names
    int32_t nBase;                // 8: base composition
    uint8_t abyUnused12[4];
    uint8_t byFlags;              // 16: bit 0 no background, bit 1 no music
    uint8_t abyUnused17[43];
    uint8_t byUseBase;            // 60: 1 takes the system graphic, colours and parts from the base
    uint8_t byKeepA, byKeepC, byKeepB;  // 61-63
    uint32_t dwSystemGraphic;     // 64
    uint32_t dwUseSystemGraphic;  // 68
    uint8_t abyUnused72[44];
    uint32_t adwColours[12][2];   // 116: {text, shadow} by colour row
    uint8_t abyBackground[48];    // 212
    uint8_t abyUnused260[4];
    SNDCHNL_PLAYODR music;        // 264
    SNDCHNL_FADE musicFade;       // 280
    uint8_t abyUnused288[8];
    int32_t nGroupA;              // 296
    uint8_t abyUnused300[4];
    char aszLabels[4][12];        // 304: label texts, fixed fields
    int32_t nGroupB;              // 352
    uint8_t abyButton[48];        // 356: picture of the message-window buttons
    uint8_t abyUnused404[4];
    int32_t nGroupC;              // 408
    uint32_t dwGroupCKept;        // 412
    uint8_t abyProfile[48];       // 416
    uint8_t abyUnused464[4];
    uint32_t adwIcons[32];        // 468
    uint8_t abyUnused596[4];
    uint32_t adwSpots[32];        // 600
};
static_assert(sizeof(SCRN_RECORD) == SCRN_RECORD_BYTES);
static_assert(offsetof(SCRN_RECORD, nBase) == 8 && offsetof(SCRN_RECORD, byFlags) == 16 &&
              offsetof(SCRN_RECORD, byUseBase) == 60 && offsetof(SCRN_RECORD, byKeepB) == 63 &&
              offsetof(SCRN_RECORD, dwSystemGraphic) == 64 && offsetof(SCRN_RECORD, adwColours) == 116 &&
              offsetof(SCRN_RECORD, abyBackground) == 212 && offsetof(SCRN_RECORD, music) == 264 &&
              offsetof(SCRN_RECORD, musicFade) == 280 && offsetof(SCRN_RECORD, nGroupA) == 296 &&
              offsetof(SCRN_RECORD, aszLabels) == 304 && offsetof(SCRN_RECORD, nGroupB) == 352 &&
              offsetof(SCRN_RECORD, abyButton) == 356 && offsetof(SCRN_RECORD, nGroupC) == 408 &&
              offsetof(SCRN_RECORD, abyProfile) == 416 && offsetof(SCRN_RECORD, adwIcons) == 468 &&
              offsetof(SCRN_RECORD, adwSpots) == 600);

// A command item (item of GF_BLOCK_SCRN_SLOT, in block order). Only the value and the kind are
// placed by what is known of the format; the other fields are this program's reading of it.
inline constexpr uint32_t CMDITEM_BYTES = 288;
enum : uint32_t {
    CMDITEM_OFS_VALUE = 0,
    CMDITEM_OFS_NORMAL = 4,
    CMDITEM_OFS_HOVER = 52,
    CMDITEM_OFS_FLAGS = 100,
    CMDITEM_OFS_ICON = 104,
    CMDITEM_OFS_KIND = 108,
    CMDITEM_OFS_CURSOR = 110,
    CMDITEM_OFS_CONDITIONS = 128,
};
struct CMDITEM {
    uint32_t dwValue;          // 0: parameter value - 1 (kind 0) or event number (kind 1)
    uint8_t abyNormal[48];     // 4
    uint8_t abyHover[48];      // 52
    uint32_t dwFlags;          // 100: bit 0 hover uses the normal picture, bit 1 hover zoomed
    uint32_t dwIcon;           // 104
    uint16_t wKind;            // 108: 0 set the page's parameter, 1 call an event
    uint8_t byCursor;          // 110: cursor row while hovered
    uint8_t abyUnused111[17];
    CONDITION aConditions[4];  // 128
};
static_assert(sizeof(CMDITEM) == CMDITEM_BYTES && offsetof(CMDITEM, abyNormal) == CMDITEM_OFS_NORMAL &&
              offsetof(CMDITEM, abyHover) == CMDITEM_OFS_HOVER && offsetof(CMDITEM, dwFlags) == CMDITEM_OFS_FLAGS &&
              offsetof(CMDITEM, dwIcon) == CMDITEM_OFS_ICON && offsetof(CMDITEM, wKind) == CMDITEM_OFS_KIND &&
              offsetof(CMDITEM, byCursor) == CMDITEM_OFS_CURSOR &&
              offsetof(CMDITEM, aConditions) == CMDITEM_OFS_CONDITIONS);

// A command icon (item of GF_BLOCK_SCRN_ICON, by icon number); this program's reading of the format.
inline constexpr uint32_t ICONRECORD_BYTES = 20;
enum : uint32_t {
    ICONRECORD_OFS_KEY = 0,
    ICONRECORD_OFS_FLAGS = 4,
    ICONRECORD_OFS_X = 8,
    ICONRECORD_OFS_Y = 10,
    ICONRECORD_OFS_SCRN1 = 12,
    ICONRECORD_OFS_SCRN2 = 16,
};
struct ICONRECORD {
    uint32_t dwKey;    // 0
    uint32_t dwFlags;  // 4: bit 0 disabled
    int16_t nX, nY;    // 8, 10
    int32_t nScrn1;    // 12: composition of an event called by the icon's key, -1 none
    int32_t nScrn2;    // 16
};
static_assert(sizeof(ICONRECORD) == ICONRECORD_BYTES && offsetof(ICONRECORD, nX) == ICONRECORD_OFS_X &&
              offsetof(ICONRECORD, nScrn1) == ICONRECORD_OFS_SCRN1 && offsetof(ICONRECORD, nScrn2) == ICONRECORD_OFS_SCRN2);

// A map spot (item of GF_BLOCK_SCRN_SPOT).
struct SPOTRECORD {
    int32_t nKind;             // 0: -1 unused
    uint16_t wFlags;           // 4
    uint8_t abyUnused6[6];
    uint32_t dwName;           // 12: entry of the spot names
    uint32_t dwTarget;         // 16
    uint32_t dwLink;           // 20
    uint8_t abyUnused24[8];
    CONDITION aConditions[4];  // 32
};
static_assert(sizeof(SPOTRECORD) == 192 && offsetof(SPOTRECORD, dwName) == 12 && offsetof(SPOTRECORD, dwLink) == 20 &&
              offsetof(SPOTRECORD, aConditions) == 32);

#pragma pack(pop)
