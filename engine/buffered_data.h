// Buffered display data: the resource files named by number, the freeing of picture slots and the
// release of every buffered picture at the engine's boundaries and around a display switch.
#pragma once

#include <cstdint>

struct PICTURE_SLOT;
struct DisplaySurface;

inline constexpr uint32_t RESFILE_NONE = 0x1000000;
inline constexpr uint32_t RESFILE_PATH_FIRST = 0x1000001;
inline constexpr uint32_t RESFILE_PATH_LAST = 0x1000003;

// The file name of a resource number (an index into the name block, or one of the three path
// buffers), NULL for 0x1000000 and for a number not below the name count.
const char* GetResourceFileName(uint32_t dwNumber);
// The name resolved into lpszPath (260 bytes); NULL when it names nothing or does not resolve.
char* ResolveResourceFileName(uint32_t dwNumber, char* lpszPath);

// Releases the slot's seven surfaces, its tile chain and region plane, and zeroes it. NULL: nothing.
void FreePictureSlot(PICTURE_SLOT* lpSlot);

// How the display actions of a picture-holding state mark what they show: the file-picture numbers
// in lpFileMarks (one byte per name) and the character views in lpViewMarks (one byte per view).
struct ACTION;
using BUFFERMARKFN = void (*)(const ACTION* lpAction, uint8_t* lpFileMarks, uint32_t dwFiles, uint8_t* lpViewMarks,
                              uint32_t dwViews);
// Installs the marker of the display actions (NULL: none); returns the previous one.
BUFFERMARKFN SetBufferedPictureMarker(BUFFERMARKFN lpfnMark);

// Frees buffered pictures: with bKeepUsed 0 everything (and with bViews every character view);
// with bKeepUsed those that no display shows (a file picture marked by its action or still used by
// a display), every unmarked view with bViews, and the map sprites.
void OnBufferingDataFree(int bViews, int bKeepUsed);
// Everything, before the display objects are released or rebuilt.
void ReleaseDirectDrawData();
void RestoreDirectDrawData();
// Releases the interface in the slot and clears it; nothing for an empty slot.
void ReleaseComObject(DisplaySurface** lplpSurface);

// The four system surfaces kept across a window/full-screen switch.
void SaveSystemSurfaces();
void RestoreSystemSurface();

// The eight 64x64 masks of the screen transitions, loaded at game start.
inline constexpr uint32_t TRANSITION_MASKS = 8;
inline constexpr int32_t TRANSITION_MASK_SIDE = 64;
inline constexpr uint32_t TRANSITION_MASK_BYTES = TRANSITION_MASK_SIDE * TRANSITION_MASK_SIDE;
void LoadTransitionMasks();
// The palette indices of the top-left 64x64 pixels of an 8-bit picture (BMP, PNG or QGS) into the
// mask; 1 when it loaded, else 0 and the mask is left as it was.
int LoadMaskIndices(const char* lpszPath, uint8_t* lpMask4096);
// Mask n for 0-7, mask 0 for any other n; NULL before the masks are made.
const uint8_t* GetTransitionMask(uint32_t n);
void FreeTransitionMasks();
