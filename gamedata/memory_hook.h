// Allocations of the character packages, with the memory-error hook the shell installs.
#pragma once

#include <cstddef>
#include <cstdint>

// The hook takes the error code (-2: an allocation failed) and returns the shell's answer, which
// the callers here do not use.
using MEMORYERRORPROC = int32_t (*)(int32_t nCode);

// Installs the hook (NULL: none) and returns the previous one.
MEMORYERRORPROC SetMemoryErrorHook(MEMORYERRORPROC lpfnHook);
// Calls the hook when one is installed.
void RaiseMemoryError(int32_t nCode);
// The memory (uninitialised), or NULL after RaiseMemoryError(-2). FreeMemory releases it.
void* AllocMemory(size_t nSize);
void FreeMemory(void* lpMemory);

// Test seam: the n-th AllocMemory from now fails (0: none), and the number of calls so far.
void SetAllocMemoryFailure(uint32_t dwNth);
uint64_t GetAllocMemoryCalls();
