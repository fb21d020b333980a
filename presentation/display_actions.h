// The per-frame handlers of the ordinary game screen: cursor, background, picture and text
// displays, the message window's text and the face beside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "presentation/action.h"
#include "presentation/picture_setting.h"

#pragma pack(push, 1)
struct ACTCURSOR {
    uint8_t abyHead[12];
    uint8_t byShown;        // 12
    uint8_t byOverride;     // 13
    uint8_t byRow;          // 14
    uint8_t byOverrideRow;  // 15
    uint16_t wCounter;      // 16
    uint8_t abyRest[322];
};
static_assert(sizeof(ACTCURSOR) == ACTION_SIZE && offsetof(ACTCURSOR, byShown) == 12 &&
              offsetof(ACTCURSOR, byOverrideRow) == 15 && offsetof(ACTCURSOR, wCounter) == 16);
#pragma pack(pop)

inline constexpr uint32_t CURSOR_ROWS = 12;

// The display work of a picture, text or character action.
DISPWORK* PictureDisplay(ACTION* lpAction);
DISPWORK* TextDisplay(ACTION* lpAction);
DISPWORK* CharacterDisplay(ACTION* lpAction);

int IsTaskState200To203();
int IsTaskState210To213();
int IsTaskState180To184();

void ActCursor(ACTWALK* lpWalk);
void ActBackground(ACTWALK* lpWalk);
void ActPicture(ACTWALK* lpWalk);
void ActTextSlot(ACTWALK* lpWalk);
void ActMessage(ACTWALK* lpWalk);
void ActFace(ACTWALK* lpWalk);
// The text-window handler: the window at slot 123, with its choice page when the key asks for it.
void ActTextWindow(ACTWALK* lpWalk);

// A text box setting (kind 130) of a picture or text display drawn at the setting's position.
void DrawDisplayTextBox(ACTION* lpAction, uint32_t dwKey, const PICTURESETTING* lpSetting);

// The snapshot action of the captured screen, created when missing, keyed with its system surface (2).
ACTION* GetSnapshotAction();

// The lookup behind the game data's display accessors.
DISPWORK* FindDisplayWork(uint32_t dwKind, uint32_t dwKey);

// Marks what a display action shows, so that a release of unused pictures keeps it: the file
// picture of the cursor's current row, the background, a picture display's current and outgoing
// settings and the face (one byte per file name), and a character display's view.
void MarkDisplayedPictures(const ACTION* lpAction, uint8_t* lpFileMarks, uint32_t dwFiles, uint8_t* lpViewMarks,
                           uint32_t dwViews);
