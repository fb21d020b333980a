// The input screens: the work of the number, string, calendar, character-list, map and profile
// screen actions, their per-frame handlers (input variant), and the one table of outside calls they
// draw and sound through.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gamedata/records.h"
#include "presentation/action.h"

struct TEXTWINDOW;
struct TASK;

#pragma pack(push, 1)
// A parameter reference as a command record stores it (12 bytes); number -1 is "no target".
struct STOREDREF {
    uint8_t abyRef[12];
};

// None of these records is saved; their layouts belong to this program.
struct ACTNUMINPUT {
    uint8_t abyHead[12];
    int32_t nValue;     // 12
    uint8_t byDigits;   // 16
    int8_t nTask;       // 17: the task that opened the screen (-1 main, else its slot)
    int16_t nX, nY;     // 18, 20: the first digit
    STOREDREF target;   // 22
    int32_t nStart, nMin, nMax;  // 34, 38, 42
    int32_t nHovered;   // 46: the step under the mouse, 2 the confirm button, 0 none
    uint32_t dwHold;    // 50: frames decide has been held on the hovered step
    uint8_t abyRest[286];
};
static_assert(sizeof(ACTNUMINPUT) == ACTION_SIZE);

inline constexpr uint32_t STRINPUT_BUFFER = 128;
inline constexpr int32_t STRINPUT_LIMIT = 48;
struct ACTSTRINPUT {
    uint8_t abyHead[12];
    int32_t nMax;       // 12: the parameter's maximum length
    int8_t nTask;       // 16
    STOREDREF target;   // 17
    char szText[STRINPUT_BUFFER];  // 29: the edit buffer
    uint8_t abyRest[183];
};
static_assert(sizeof(ACTSTRINPUT) == ACTION_SIZE);

struct ACTCALENDAR {
    uint8_t abyHead[12];
    STOREDREF target;   // 12: number -1, the calendar only shows
    uint32_t dwFirst, dwLast;  // 24, 28: selectable range
    uint32_t dwShown;   // 32: first month shown (day 1)
    uint32_t dwMode;    // 36: 1 a day holding an appointment is not selectable
    uint16_t wDayCondition;  // 40
    uint8_t byClicked;  // 42
    uint8_t byDone;     // 43
    int8_t nTask;       // 44
    uint8_t abyRest[295];
};
static_assert(sizeof(ACTCALENDAR) == ACTION_SIZE && offsetof(ACTCALENDAR, byDone) == 43);

inline constexpr uint32_t CHRSCREEN_MAX = 100;
struct CHRSCREENENTRY {
    int32_t nCharacter;  // -1 ends the list
    int32_t nIcon;
};
struct ACTCHARASCREEN {
    uint8_t abyHead[12];
    STOREDREF target;   // 12
    uint8_t byFlags;    // 24: bit 0 an icon cell before each name, bit 1 one more leading gap
    uint8_t byCount;    // 25
    uint8_t byFirst;    // 26
    uint8_t byChosen;   // 27
    uint16_t wSelection;  // 28: keyboard selection, 0xFFFF none
    int8_t nTask;       // 30
    uint8_t abyRest[309];
};
static_assert(sizeof(ACTCHARASCREEN) == ACTION_SIZE);

inline constexpr uint32_t PROFILE_TEXT_BUFFER = 28;
inline constexpr int32_t PROFILE_TEXT_LIMIT = 24;
enum : uint32_t {
    PROFILE_FIELD_A = 1,
    PROFILE_FIELD_B = 2,
    PROFILE_FIELD_C = 4,
    PROFILE_BIRTHDAY = 8,
    PROFILE_BLOODTYPE = 0x10,
};
struct PROFILEFIELD {
    char szLabel[PROFILE_TEXT_BUFFER];
    char szValue[PROFILE_TEXT_BUFFER];
    int32_t nMax;
};
struct ACTPROFILEINPUT {
    uint8_t abyHead[12];
    uint32_t dwFields;      // 12: PROFILE_* flags
    PROFILEFIELD fields[3];  // 16: fields A, B and C in that order
    uint32_t dwBirthday;    // 196
    uint8_t byBloodType;    // 200
    uint8_t byPage;         // 201: 0 name fields, 1 birthday and blood type, 2 finished
    uint8_t byChooser;      // 202: 3 month, 4 day, 0 none
    uint8_t bySecondPage;   // 203
    uint8_t byFirstMode;    // 204: 2 field B, 3 field A, 4 field C, 0 none
    uint8_t abyFollow[3];   // 205: the mode after field B, A, C (0 the first field)
    uint8_t abyOrder[4];    // 208: the modes of the enabled fields in B, A, C order, 0 ends
    uint8_t byTextFields;   // 212: 1 when the screen has a text field
    int8_t nTask;           // 213
    uint8_t abyRest[126];
};
static_assert(sizeof(ACTPROFILEINPUT) == ACTION_SIZE && offsetof(ACTPROFILEINPUT, dwBirthday) == 196);

struct ACTPROFILE {
    uint8_t abyHead[12];
    int32_t nCharacter;     // 12
    uint8_t abyHide[3];     // 16: the part groups' hide flags A, B, C as they were
    uint8_t byUnused;
    int32_t nExpression;    // 20: the character's expression as it was
    uint8_t abyRest[316];
};
static_assert(sizeof(ACTPROFILE) == ACTION_SIZE);
#pragma pack(pop)

// The character list of the character screen, ending with character -1.
extern CHRSCREENENTRY g_ChrScreenList[CHRSCREEN_MAX + 1];

// The outside calls of the handlers and of the screens' task states. The defaults are the real
// functions; tests install a recorder.
struct INPUTSCREENCALLS {
    void (*lpfnDrawCell)(uint32_t dwCell, int32_t x, int32_t y, uint32_t dwSlot);
    void (*lpfnDrawTextWindow)(TEXTWINDOW* lpWindow, uint32_t dwSlot);
    void (*lpfnAddFill)(int32_t x, int32_t y, int32_t nWidth, int32_t nHeight, uint32_t dwColour, uint32_t dwSlot);
    // A picture drawn whole onto the rectangle, alpha 255.
    void (*lpfnAddSprite)(uint32_t dwSlot, uint32_t hPicture, int32_t x, int32_t y, int32_t nWidth, int32_t nHeight);
    // System surface n onto the whole back buffer.
    void (*lpfnAddSurface)(uint32_t dwSurface, uint32_t dwSlot);
    void (*lpfnPlaySystemSound)(int n);
    void (*lpfnSetCursorPosition)(int x, int y);
    void (*lpfnSetCursorOverride)(int nRow);
    void (*lpfnClearCursorOverride)();
    uint32_t (*lpfnUpdateInput)();
};
INPUTSCREENCALLS DefaultInputScreenCalls();
// Installs the table (members left NULL do nothing); returns the previous one.
INPUTSCREENCALLS SetInputScreenCalls(const INPUTSCREENCALLS& calls);
const INPUTSCREENCALLS& GetInputScreenCalls();

// A reference to one parameter of an owner kind (a character's, or -1 for none).
PARAMREF SingleRef(uint8_t byKind, uint32_t dwNumber, uint32_t dwCharacter = 0xFFFFFFFFu);

// The task that opened a screen: -1 the main task, else a parallel slot. NULL when it is gone.
int8_t ScreenTaskOf(const TASK* lpTask);
TASK* ScreenTask(int8_t nTask);

// A text window of the input screens: 1 row, flag 0x100, font 2, colour row 1 when highlighted,
// clip 0, 0, 640, 480.
TEXTWINDOW InputTextWindow(const char* lpText, int32_t x, int32_t y, uint32_t dwColumns, int bHighlight);
// Width in pixels of a CP936 text: 12 per byte, walking characters (a lone lead counts 12).
int32_t InputTextWidth(const char* lpText);

// Handlers (input variant).
void ActNumberInput(ACTWALK* lpWalk);
void ActStringInput(ACTWALK* lpWalk);
void ActCalendarScreen(ACTWALK* lpWalk);
void CalendarNavigation(ACTCALENDAR* lpWork);
void ActCharacterScreen(ACTWALK* lpWalk);
void ActProfileInput(ACTWALK* lpWalk);
void ActMapScreen(ACTWALK* lpWalk);

// The blood type's texts: 0-3 as the profile stores them ("Ａ", "Ｂ", "AB", "Ｏ"); anything else "Ａ".
const char* BloodTypeText(uint32_t dwType);
// A stored text read back: "Ａ" 0, "Ｂ" 1, "AB" in any ASCII case 2, "Ｏ" 3, anything else or NULL 0.
uint8_t ReadBloodType(const char* lpText);
