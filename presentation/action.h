// The action list: fixed 340-byte records taken from a pool and linked newest first, their lookup
// and deletion, their stored form, and the per-frame walks that turn them into primitives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/prim_buffer.h"

inline constexpr uint32_t ACTION_SIZE = 340;
inline constexpr uint32_t ACTION_MAX = 512;

enum : uint16_t {
    ACTST_NOT = 0,
    ACTST_TEMP = 1,
    ACTST_CURSOR = 2,
    ACTST_BACKGROUND = 3,
    ACTST_PARTS_A = 4,
    ACTST_PARTS_B = 5,
    ACTST_PARTS_C = 6,
    ACTST_CMDPANEL = 7,
    ACTST_WIDGET = 9,
    ACTST_CHARACTER = 20,
    ACTST_TEXT = 22,
    ACTST_PICTURE = 24,
    ACTST_MESSAGE = 37,
    ACTST_TIMER = 70,
    ACTST_VIEWRECT = 80,
    ACTST_TRANSITION = 85,
    ACTST_EFFECT = 101,
    ACTST_SHAKE = 102,
    ACTST_WEATHER = 103,
    ACTST_PARTICLE = 151,
    ACTST_FACE = 160,
    ACTST_FLASH = 200,
    ACTST_TITLE = 300,
    ACTST_BGSNAPSHOT = 400,
    ACTST_TEXTWINDOW = 401,
    ACTST_NUMINPUT = 420,
    ACTST_STRINPUT = 421,
    ACTST_CALENDAR = 422,
    ACTST_CHARASCREEN = 423,
    ACTST_MAPSCREEN = 424,
    ACTST_PROFILEINPUT = 425,
    ACTST_PROFILE = 426,
    ACTST_STAFFROLL = 430,
    ACTST_BACKLOG = 440,
    ACTST_WIDGETREFRESH = 441,
};

// Release callbacks by number: the record keeps the number, never an address.
enum : uint32_t {
    ACTCB_NONE = 0,
    ACTCB_ONDELETEBGDWORK = 1,
    ACTCB_FREEMAPDATA = 2,
    ACTCB_COUNT = 3,
};

#pragma pack(push, 1)
struct ACTION {
    uint32_t lpNext;        // pool index + 1 of the next (older) action; 0 ends the list
    uint16_t wState;
    uint16_t wReserved;
    uint32_t lpfnOnDelete;  // callback number
    uint8_t abyWork[328];
};
static_assert(sizeof(ACTION) == ACTION_SIZE);
static_assert(offsetof(ACTION, wState) == 4 && offsetof(ACTION, lpfnOnDelete) == 8 && offsetof(ACTION, abyWork) == 12);

// Work of the states whose fields this layer reads or whose layout is fixed by the stored form.
struct ACTVIEWRECT {
    uint8_t abyHead[12];
    int16_t anFrom[4];  // 12
    int16_t anTo[4];    // 20
    uint16_t wTotal;    // 28
    uint16_t wRemaining;  // 30
    uint8_t abyRest[308];
};
static_assert(sizeof(ACTVIEWRECT) == ACTION_SIZE && offsetof(ACTVIEWRECT, anFrom) == 12 &&
              offsetof(ACTVIEWRECT, anTo) == 20 && offsetof(ACTVIEWRECT, wTotal) == 28 &&
              offsetof(ACTVIEWRECT, wRemaining) == 30);

struct ACTTIMER {
    uint8_t abyHead[12];
    uint16_t wUnused;     // 12
    uint16_t wTimer;      // 14
    uint32_t dwStartTime;  // 16
    uint8_t abyRest[320];
};
static_assert(sizeof(ACTTIMER) == ACTION_SIZE && offsetof(ACTTIMER, wTimer) == 14 &&
              offsetof(ACTTIMER, dwStartTime) == 16);

struct ACTEFFECT {
    uint8_t abyHead[12];
    uint16_t wEffectA, wEffectB;   // 12, 14
    uint16_t wTotal, wRemaining;   // 16, 18
    uint8_t abyRest[320];
};
static_assert(sizeof(ACTEFFECT) == ACTION_SIZE && offsetof(ACTEFFECT, wEffectB) == 14 &&
              offsetof(ACTEFFECT, wRemaining) == 18);

struct ACTPARTICLE {
    uint8_t abyHead[12];
    uint16_t wUnused;       // 12
    uint16_t wAnimation;    // 14
    int16_t nStartX, nStartY, nEndX, nEndY;  // 16-22
    uint16_t wTotal, wRemaining, wCounter;   // 24, 26, 28
    uint8_t abyRest[310];
};
static_assert(sizeof(ACTPARTICLE) == ACTION_SIZE && offsetof(ACTPARTICLE, nStartX) == 16 &&
              offsetof(ACTPARTICLE, nEndY) == 22 && offsetof(ACTPARTICLE, wCounter) == 28);

struct ACTMESSAGE {
    uint8_t abyHead[12];
    int16_t nLeft, nTop, nWidth, nHeight;  // 12-18
    uint32_t adwTextAttr[4];               // 20
    uint32_t dwComposition;                // 36
    uint32_t dwSystemGraphic;              // 40
    uint32_t dwTextColor, dwShadowColor;   // 44, 48
    int32_t nSpeaker;                      // 52: the message's speaker
    uint8_t byMouth;                       // 56: 1 while the speaker's mouth moves
    uint8_t abyRest[283];
};
static_assert(sizeof(ACTMESSAGE) == ACTION_SIZE && offsetof(ACTMESSAGE, adwTextAttr) == 20 &&
              offsetof(ACTMESSAGE, dwComposition) == 36 && offsetof(ACTMESSAGE, dwShadowColor) == 48 &&
              offsetof(ACTMESSAGE, nSpeaker) == 52 && offsetof(ACTMESSAGE, byMouth) == 56);

struct ACTMAPSCREEN {
    uint8_t abyHead[12];
    uint8_t abyWork[24];   // 12
    uint32_t dwMapRecord;  // 36: a handle, 0 for none; never a machine address
    uint8_t abyUnused[4];
    uint8_t byHovered;     // 44
    uint8_t abyRest[295];
};
static_assert(sizeof(ACTMAPSCREEN) == ACTION_SIZE && offsetof(ACTMAPSCREEN, dwMapRecord) == 36 &&
              offsetof(ACTMAPSCREEN, byHovered) == 44);

// Work layouts of the other saved states; picture settings (48 bytes) and display tweens (four
// settings, 192 bytes) are kept as bytes here, their records belong to the picture-setting code.
struct ACTBACKGROUND {
    uint8_t abyHead[12];
    uint8_t byFits, byScroll, byTile, byRepeat;  // 12-15
    uint16_t wTotal, wRemaining;                  // 16, 18
    int32_t nX, nY;                               // 20, 24
    uint8_t abySetting[48];                       // 28
    uint8_t abyUnused76[8];
    int32_t anScrollOrigin[2];                    // 84
    uint16_t awScrollSize[2];                     // 92
    uint8_t abyPrevious[48];                      // 96
    int32_t anPrevDrawn[2], anResting[2], anPrevPicture[2], anScrollFrom[2], anScrollTo[2];  // 144-176
    uint32_t dwCommandFlags, dwTimeBand;          // 184, 188
    uint32_t adwTimeBandPictures[8];              // 192
    uint8_t abyRest[116];
};
static_assert(sizeof(ACTBACKGROUND) == ACTION_SIZE && offsetof(ACTBACKGROUND, wTotal) == 16 &&
              offsetof(ACTBACKGROUND, nX) == 20 && offsetof(ACTBACKGROUND, abySetting) == 28 &&
              offsetof(ACTBACKGROUND, anScrollOrigin) == 84 && offsetof(ACTBACKGROUND, awScrollSize) == 92 &&
              offsetof(ACTBACKGROUND, abyPrevious) == 96 && offsetof(ACTBACKGROUND, anPrevDrawn) == 144 &&
              offsetof(ACTBACKGROUND, anResting) == 152 && offsetof(ACTBACKGROUND, anPrevPicture) == 160 &&
              offsetof(ACTBACKGROUND, anScrollFrom) == 168 && offsetof(ACTBACKGROUND, anScrollTo) == 176 &&
              offsetof(ACTBACKGROUND, dwCommandFlags) == 184 && offsetof(ACTBACKGROUND, dwTimeBand) == 188 &&
              offsetof(ACTBACKGROUND, adwTimeBandPictures) == 192);

struct ACTSCREENPART {
    uint8_t abyHead[12];
    uint8_t abySetting[48];     // 12
    int16_t anMessageRect[4];   // 60 (group B)
    uint8_t abyRest[272];
};
static_assert(sizeof(ACTSCREENPART) == ACTION_SIZE && offsetof(ACTSCREENPART, anMessageRect) == 60);

struct ACTCMDPANEL {
    uint8_t abyHead[12];
    uint8_t abyItem[288];  // 12
    uint8_t byIcon;        // 300: the tag
    uint8_t byHover;       // 301
    uint16_t wCounter;     // 302
    uint8_t abyRest[36];
};
static_assert(sizeof(ACTCMDPANEL) == ACTION_SIZE && offsetof(ACTCMDPANEL, byIcon) == 300 &&
              offsetof(ACTCMDPANEL, wCounter) == 302);

struct ACTWIDGET {
    uint8_t abyHead[12];
    uint16_t wGroup;       // 12
    int16_t nValue;        // 14
    int32_t nOwner;        // 16
    uint8_t byKind, byIndex, byHover, byLabelAfter;  // 20-23
    char szLabel[12];      // 24
    int16_t nLabelOffset, nLabelLength;  // 36, 38
    uint8_t abySetting[48];  // 40
    char szText[64];       // 88
    uint8_t byDigits, byChangeDirection;  // 152, 153
    int16_t nChangeCountdown;             // 154
    int32_t nLastValue;    // 156
    int32_t nId;           // 160
    uint8_t abyRest[176];
};
static_assert(sizeof(ACTWIDGET) == ACTION_SIZE && offsetof(ACTWIDGET, nOwner) == 16 && offsetof(ACTWIDGET, byKind) == 20 &&
              offsetof(ACTWIDGET, szLabel) == 24 && offsetof(ACTWIDGET, nLabelOffset) == 36 &&
              offsetof(ACTWIDGET, abySetting) == 40 && offsetof(ACTWIDGET, szText) == 88 &&
              offsetof(ACTWIDGET, byDigits) == 152 && offsetof(ACTWIDGET, nChangeCountdown) == 154 &&
              offsetof(ACTWIDGET, nLastValue) == 156 && offsetof(ACTWIDGET, nId) == 160);

struct ACTCHARACTER {
    uint8_t abyHead[12];
    int32_t nCharacter, nView, nExpression;  // 12, 16, 20
    uint8_t abySetting[48];                  // 24
    uint8_t abyTransition[8];                // 72
    uint16_t wTotal, wRemaining;             // 80, 82
    uint8_t abyUnused84[4];
    uint8_t byBlink, byLips, byBlinkCounter, byLipCounter;  // 88-91
    uint8_t abyBalloon[48];                  // 92
    uint16_t wBalloonCounter;                // 140
    uint8_t byBalloonSide, byEraseWhenDone;  // 142, 143
    uint8_t abyDisplay[192];                 // 144
    int16_t nBounceIndex;                    // 336
    uint8_t byBounceCountdown, byBounce;     // 338, 339
};
static_assert(sizeof(ACTCHARACTER) == ACTION_SIZE && offsetof(ACTCHARACTER, abySetting) == 24 &&
              offsetof(ACTCHARACTER, abyTransition) == 72 && offsetof(ACTCHARACTER, wTotal) == 80 &&
              offsetof(ACTCHARACTER, byBlink) == 88 && offsetof(ACTCHARACTER, abyBalloon) == 92 &&
              offsetof(ACTCHARACTER, wBalloonCounter) == 140 && offsetof(ACTCHARACTER, byEraseWhenDone) == 143 &&
              offsetof(ACTCHARACTER, abyDisplay) == 144 && offsetof(ACTCHARACTER, nBounceIndex) == 336 &&
              offsetof(ACTCHARACTER, byBounce) == 339);

struct ACTTEXT {
    uint8_t abyHead[12];
    int32_t nSlot;           // 12
    uint8_t abyUnused16[2];
    uint16_t wTotal, wRemaining;          // 18, 20
    uint8_t byEraseWhenDone, byFramed;    // 22, 23
    uint8_t abyDisplay[192];              // 24
    int32_t nEvent, nString;              // 216, 220
    int16_t anLayout[4];                  // 224
    uint32_t adwTextAttr[4];              // 232
    uint32_t dwComposition, dwSystemGraphic, dwTextColor, dwShadowColor;  // 248-260
    uint8_t abyRest[76];
};
static_assert(sizeof(ACTTEXT) == ACTION_SIZE && offsetof(ACTTEXT, wTotal) == 18 && offsetof(ACTTEXT, byFramed) == 23 &&
              offsetof(ACTTEXT, abyDisplay) == 24 && offsetof(ACTTEXT, nEvent) == 216 &&
              offsetof(ACTTEXT, anLayout) == 224 && offsetof(ACTTEXT, adwTextAttr) == 232 &&
              offsetof(ACTTEXT, dwComposition) == 248 && offsetof(ACTTEXT, dwShadowColor) == 260);

struct ACTPICTURE {
    uint8_t abyHead[12];
    int32_t nSlot;                         // 12
    uint8_t abyUnused16[2];
    uint16_t wCounter, wTotal, wRemaining;  // 18, 20, 22
    uint8_t byEraseWhenDone;               // 24
    uint8_t abyUnused25[3];
    uint8_t abyDisplay[192];               // 28
    uint8_t abyRest[120];
};
static_assert(sizeof(ACTPICTURE) == ACTION_SIZE && offsetof(ACTPICTURE, wCounter) == 18 &&
              offsetof(ACTPICTURE, wRemaining) == 22 && offsetof(ACTPICTURE, byEraseWhenDone) == 24 &&
              offsetof(ACTPICTURE, abyDisplay) == 28);

struct ACTWEATHER {
    uint8_t abyHead[12];
    uint16_t wKind;              // 12
    uint8_t abyUnused14[2];
    uint16_t wGlareA, wGlareB;   // 16, 18
    uint8_t abyRest[320];
};
static_assert(sizeof(ACTWEATHER) == ACTION_SIZE && offsetof(ACTWEATHER, wGlareA) == 16 && offsetof(ACTWEATHER, wGlareB) == 18);

// Not saved: the fields in their order.
struct ACTSHAKE {
    uint8_t abyHead[12];
    uint16_t wKind;                // 12
    uint16_t wTotal, wRemaining;   // 14, 16
    uint8_t abyUnused18[2];
    uint32_t dwColour;             // 20 (kind 260)
    uint8_t abyRest[316];
};
static_assert(sizeof(ACTSHAKE) == ACTION_SIZE && offsetof(ACTSHAKE, wTotal) == 14 && offsetof(ACTSHAKE, wRemaining) == 16 &&
              offsetof(ACTSHAKE, dwColour) == 20);

struct ACTFLASH {
    uint8_t abyHead[12];
    uint16_t wCounter;  // 12
    uint8_t abyRest[326];
};
static_assert(sizeof(ACTFLASH) == ACTION_SIZE && offsetof(ACTFLASH, wCounter) == 12);

struct ACTFACE {
    uint8_t abyHead[12];
    uint8_t abySetting[48];  // 12
    uint16_t wCounter;       // 60
    uint8_t abyRest[278];
};
static_assert(sizeof(ACTFACE) == ACTION_SIZE && offsetof(ACTFACE, wCounter) == 60);

struct ACTTITLE {
    uint8_t abyHead[12];
    uint8_t abySetting[48];  // 12: the title sheet
    uint8_t abyHover[2];     // 60, 61: one per button
    uint8_t abyRest[278];
};
static_assert(sizeof(ACTTITLE) == ACTION_SIZE && offsetof(ACTTITLE, abyHover) == 60);

struct ACTBACKLOG {
    uint8_t abyHead[12];
    int32_t nNewest;   // 12: the newest page
    int32_t nShown;    // 16: the page shown
    uint8_t byClosing;  // 20
    uint8_t abyRest[319];
};
static_assert(sizeof(ACTBACKLOG) == ACTION_SIZE && offsetof(ACTBACKLOG, nShown) == 16 &&
              offsetof(ACTBACKLOG, byClosing) == 20);
#pragma pack(pop)

// Byte offsets of the keys the lookups read.
inline constexpr uint32_t ACTION_KEY_OFFSET = 12;      // u32 key (characters, texts, pictures)
inline constexpr uint32_t ACTION_TAG_OFFSET = 300;     // u8 icon number of a command icon
inline constexpr uint32_t WIDGET_GROUP_OFFSET = 12;    // u16
inline constexpr uint32_t WIDGET_KIND_OFFSET = 20;     // u8
inline constexpr uint32_t WIDGET_INDEX_OFFSET = 21;    // u8
inline constexpr uint32_t WIDGET_ID_OFFSET = 160;      // i32
inline constexpr uint32_t TEXTWINDOW_KEY_OFFSET = 12;  // u16

extern PRIMBUFFER g_ActionPool;
extern uint32_t g_lpActionList;  // pool index + 1 of the newest action

// The release callbacks by number (later parts install theirs; by default they do nothing).
using ACTIONCALLBACK = int (*)(ACTION* lpAction);
ACTIONCALLBACK SetActionCallback(uint32_t dwNumber, ACTIONCALLBACK lpfnCallback);

// The pool (512 records) and the list.
int CreateActionPool();
void FreeActionPool();
// Empties the pool and the list.
void InitActionList();
ACTION* ActionFromIndex(uint32_t dwIndex);  // NULL for 0 or an index outside the used pool
uint32_t ActionToIndex(const ACTION* lpAction);  // 0 for a record outside the pool

ACTION* CreateAction(uint16_t wState);
ACTION* FindAction(uint16_t wState);
ACTION* GetAction(uint16_t wState);
ACTION* FindActionByKey(uint32_t dwKey, uint16_t wState);
ACTION* FindChrAction(uint32_t dwCharacter);
ACTION* FindActionByTag(uint8_t byTag, uint16_t wState);
ACTION* FindWidgetAction(uint16_t wGroup, uint8_t byKind, uint8_t byIndex);
ACTION* GetWidgetAction(uint16_t wGroup, uint8_t byKind, uint8_t byIndex);
ACTION* FindWidgetActionById(int32_t nId);
ACTION* FindTextWindowAction(uint16_t wKey);
ACTION* GetTextWindowAction(uint16_t wKey);
void DeleteTextWindowAction(uint16_t wKey);

int DeleteAction(uint16_t wState);
void DeleteActionRange(uint16_t wFirst, uint16_t wLast);
void DeleteActionsByKey(uint32_t dwKey, uint16_t wState);
void DeleteAllActions();

// Stored form.
int IsSavedActionState(uint16_t wState);
// The record's 340 stored bytes: the link and callback words, and the map reference, cleared.
void SaveActionRecord(const ACTION* lpAction, uint8_t* lpOut);
// Restores count stored records, in list order, behind the actions already listed. Records of
// unsaved states are skipped. 0, or ERRID_SAVEBROKEN (nothing restored) for more than 511 records
// or a key outside its range.
int RestoreActionRecords(const uint8_t* lpData, uint32_t dwCount);
// The checks of RestoreActionRecords over stored records, changing nothing: 1 when they would be
// restored (the number of saved-state records to *lpdwSaved when given), else 0.
int CheckActionRecords(const uint8_t* lpData, uint32_t dwCount, uint32_t* lpdwSaved = nullptr);

// The walk cursor handed to every per-frame handler.
struct ACTWALK {
    ACTION* lpCurrent;
    uint32_t* lpLink;  // &g_lpActionList or &previous->lpNext
};
// A handler deleting its own action: unlinks it, calls its callback once, frees it and clears
// the cursor's current action, so the walk continues with the successor.
void DeleteCurrentAction(ACTWALK* lpWalk);

using ACTIONHANDLER = void (*)(ACTWALK* lpWalk);
enum : uint32_t { ACTVAR_MAIN = 0, ACTVAR_INPUT = 1, ACTVAR_CAPTURE = 2 };
// Installs the handler of a state for one variant; returns the previous one (NULL for an
// unknown state or a state the variant does not run).
ACTIONHANDLER SetActionHandler(uint16_t wState, uint32_t dwVariant, ACTIONHANDLER lpfnHandler);
// Restores the empty handlers everywhere.
void ResetActionHandlers();

void ExecuteAction(ACTWALK* lpWalk);
void ExecuteInputAction(ACTWALK* lpWalk);
void ExecuteCaptureAction(ACTWALK* lpWalk);
void ExecuteAllActions();
void ExecuteAllInputActions();
void ExecuteAllCaptureActions();
