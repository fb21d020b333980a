// Growable buffers: the one container of the system.
//
// A VBUFFER reserves address space up front and commits memory in pages as it grows, so its base
// never moves and pointers into it stay valid across growth. New memory holds the 32-bit fill word.
// Failures go to the installable buffer-error hook.
#pragma once

#include <cstdint>

struct VBUFFER {
    uint8_t* lpBase;       // base of the reservation; NULL when the record holds no memory
    uint32_t dwCommitted;  // bytes committed from the base
    uint32_t dwUsed;       // bytes in use from the base
    uint32_t dwCount;      // number of items (kept by the views)
    uint32_t dwReserved;   // bytes reserved from the base: the bound of growth
    uint32_t dwItemSize;   // size of one item; 0 for items of varying size (string buffer)
    uint32_t dwTag;        // handed to the buffer-error hook with every report
    uint32_t dwFill;       // written over every newly committed 4-byte word
    uint32_t dwAttached;   // private: nonzero for a record over borrowed memory (AttachBuffer)
};
static_assert(sizeof(VBUFFER) == 40, "VBUFFER holds a 64-bit base and eight 32-bit words");

// Codes handed to the buffer-error hook.
inline constexpr int BUFERR_SIZE = -1;     // a size that cannot be served
inline constexpr int BUFERR_RESERVE = -2;  // reserving address space failed
inline constexpr int BUFERR_COMMIT = -3;   // committing memory failed

// The buffer-error hook: (code, tag); its result is not used.
using BUFFERERRORPROC = int (*)(int nCode, uint32_t dwTag);
extern BUFFERERRORPROC g_lpfnBufferError;

// Installs the hook (NULL: none) and returns the previous one.
BUFFERERRORPROC SetBufferErrorHook(BUFFERERRORPROC lpfnHook);

// Hands a code and the buffer's tag to the hook, when one is installed.
void ReportBufferError(const VBUFFER* lpBuffer, int nCode);

// Overwrites the record with a new buffer. Returns the committed size, 0 on failure.
uint32_t CreateBuffer(VBUFFER* lpBuffer, uint32_t dwInitialSize, uint32_t dwFill, uint32_t dwItemSize,
                      uint32_t dwMaximumSize);

// Commits up to dwNewSize bytes. Returns the committed size after the call.
uint32_t ExpandBuffer(VBUFFER* lpBuffer, uint32_t dwNewSize);

// Grows the commitment until dwUsed + dwExtra bytes are committed; dwUsed and dwCount stay.
// Returns 1 when the room is there, 0 when growth stopped short (already reported).
int ReserveBuffer(VBUFFER* lpBuffer, uint32_t dwExtra);

// Releases the buffer's memory; dwTag and dwFill are kept. Returns nonzero when a reservation was
// released, 0 when the record held none (or held borrowed memory, which is only forgotten).
int FreeBuffer(VBUFFER* lpBuffer);

// Empties the buffer (dwUsed and dwCount 0); memory and contents stay.
VBUFFER* ClearBuffer(VBUFFER* lpBuffer);

// Makes the destination a copy of the source inside the destination's own reservation.
// Returns 1, or 0 when the destination could not hold the source's used bytes (it is left empty).
int CopyBuffer(VBUFFER* lpDest, const VBUFFER* lpSource);

// Frees the destination and re-creates it as a copy of the source; with bExact set the copy can
// never grow beyond the source's committed size. Returns 1, or 0 when the creation failed.
int CloneBuffer(VBUFFER* lpDest, const VBUFFER* lpSource, int bExact);

// Makes the record a view over memory that the buffer does not own; it is never grown or freed.
void AttachBuffer(VBUFFER* lpBuffer, void* lpMemory, uint32_t dwSize, uint32_t dwCount, uint32_t dwItemSize);

// The work buffers, for the whole run.
extern VBUFFER g_StringWorkBuffer;  // holds a new text while string items move
extern VBUFFER g_PackWorkBuffer;    // holds one packed block of the stored form

// Creates both work buffers. Returns 1 when both exist.
int CreateWorkBuffers();
void FreeWorkBuffers();
