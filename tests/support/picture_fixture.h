// Pictures for the display tests: the one place that knows how a picture slot is filled. Slots of
// the file pool (handles 0..n-1) and of the system pool, with the program's own slot hook
// answering the renderer for them.
#pragma once

#include <cstdint>

#include "display/dxg.h"
#include "presentation/picture_slot.h"

// Makes count file slots and the system slots, all empty, and installs the renderer's slot hook.
void PicturesUp(uint32_t dwFileSlots);
// Frees the slots (not the surfaces: their owner frees them) and restores the renderer's hooks.
void PicturesDown();
// Puts a loaded picture into the slot of the handle; returns the slot (NULL for no slot).
PICTURE_SLOT* LoadFixturePicture(PICTURE_HANDLE hPicture, DisplaySurface* lpSurface, uint16_t wWidth,
                                 uint16_t wHeight);
