// The frames of a character view in picture pool 0x81: built from the view's layers on the loader
// thread (one slot per eye row and mouth column), released when they are no longer current, and
// made ready for drawing on the main thread.
#pragma once

#include <cstdint>

struct PICTURE_SLOT;

// The loader's step for a view request: 0 when the view, its character, the character's action or
// that action's expression is missing (nothing built), else 1. A picture-file view loads its file;
// a composed view reloads the layers whose keys changed and, when anything changed or the first
// frame is not loaded, composes every frame again.
int BuildChrViewPictures(PICTURE_SLOT* lpFirst, uint32_t dwView, uint32_t dwFlags);
// Frees the view's 64 frame slots unless they are current: a picture-file view's always are; a
// composed view's are while its character is shown with the expression they were built for.
void ReleaseChrViewPictures(uint32_t dwView);
// The frame of the view for eye row and mouth column, made ready with the picture flags (through
// the loader, waiting); the first slot for a picture-file view. NULL for a view without a record,
// a view past the pool, or a row or column past 7.
PICTURE_SLOT* AcquireChrViewPicture(uint32_t dwView, uint32_t dwFlags, uint32_t dwRow, uint32_t dwColumn);
