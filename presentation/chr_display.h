// The character on screen: the eye and mouth cells of the blink and lip animations, the counters
// that drive them, the walking bounce, and the switches of the three animations.
#pragma once

#include <cstdint>

#include "presentation/action.h"

inline constexpr uint32_t CHR_CELLS_MAX = 8;  // rows and columns of a composed view
inline constexpr uint32_t CHR_BOUNCE_STEPS = 12;
inline constexpr uint8_t CHR_BOUNCE_HOLD = 4;  // frames each bounce offset is held
inline constexpr uint8_t CHR_LIP_CYCLE_END = 22;

// The eye cell for a view of nCells eye cells (limited to 8): the blink closes and opens the eyes
// around counter 127. 0 while blinking is off or the view has no cells.
uint32_t GetChrEyeCell(const ACTCHARACTER* lpWork, uint32_t dwCells);
// The mouth cell for a view of nCells mouth cells (limited to 8). The lip counter is first limited
// to 23 (a stored counter may be larger). 0 while the lips are off or the view has no cells.
uint32_t GetChrMouthCell(ACTCHARACTER* lpWork, uint32_t dwCells);
// A cell computed for the shown view, taken for another view of dwCells cells: beyond its cells
// the last one, 0 when it has none.
uint32_t FitChrCell(uint32_t dwCell, uint32_t dwCells);
// One frame of the counters: the blink counter by 1 (wrapping at 256) and, while the eye cell is 0,
// by a random 0-2 more; the lip counter by 1, back to 0 after 22.
void AdvanceChrCounters(ACTCHARACTER* lpWork, uint32_t dwEyeCell);
// One frame of the bounce: the vertical offset in pixels (0 while not walking).
int32_t AdvanceChrBounce(ACTCHARACTER* lpWork);

// Where the balloon picture (w x h) goes beside a character drawn at x, y with the zooms and a frame
// picture dwWidth wide: right of its horizontal centre (side not 0) or left of it, above by its
// height. Integer division truncates toward zero.
void GetChrBalloonPosition(int32_t x, int32_t y, int32_t nZoomX, int32_t nZoomY, int32_t nWidth, uint8_t bySide,
                           int32_t nBalloonW, int32_t nBalloonH, int32_t* lpX, int32_t* lpY);

// The per-frame handler of a shown character: its eye and mouth cells, the frame picture, the
// bounce, the counters, the tween of its display and its balloon.
void ActCharacter(ACTWALK* lpWalk);
// Draws the incoming and outgoing settings of the character's display for the cells (each view's
// own frame picture); the incoming end's position and zoom go to the outputs, and *lpbIncoming
// (when given) tells whether it was drawn. 0 when the action deleted itself or has no work.
int DrawCharacterTween(ACTWALK* lpWalk, int32_t* lpX, int32_t* lpY, int32_t* lpZoomX, int32_t* lpZoomY, int32_t nDx,
                       int32_t nDy, uint32_t dwEyeCell, uint32_t dwMouthCell, int* lpbIncoming = nullptr);
// One sprite of a view's frame picture in the ordering-table slot: the picture's size times the
// zooms, at x and y plus the character's vertical display offset.
struct PICTURE_SLOT;
void DrawChrViewSprite(uint32_t dwView, int32_t x, int32_t y, uint32_t dwSlot, uint16_t wVariant, uint8_t byMirror,
                       uint32_t dwTransparency, int32_t nZoomX, int32_t nZoomY, const PICTURE_SLOT* lpFrame);

// The animation switches of a shown character. On sets the flag; off clears it and resets its
// counter (walking: the bounce index and countdown). NULL or another state does nothing.
void SetEyeAnimation(ACTION* lpAction, int bOn);
void SetMouthAnimation(ACTION* lpAction, int bOn);
void SetWalkAnimation(ACTION* lpAction, int bOn);
