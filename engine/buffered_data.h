// Buffered display data: the resource files named by number, the freeing of picture slots and the
// release of every buffered picture at the engine's boundaries and around a display switch.
#pragma once

#include <cstdint>

struct PICTURE_SLOT;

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

// Frees buffered pictures: with bKeepUsed 0 everything (and with bViews every character view).
void OnBufferingDataFree(int bViews, int bKeepUsed);
// Everything, before the display objects are released or rebuilt.
void ReleaseDirectDrawData();
void RestoreDirectDrawData();
