// Virtual memory: address space reserved up front with no access, committed page by page as a
// buffer grows, released as a whole. Memory past the committed end stays inaccessible, so an
// overrun faults at once.
#pragma once

#include <cstddef>

// Reserves size bytes of address space with no access. Returns the base, or NULL on failure.
void* VirtualMemoryReserve(std::size_t size);

// Makes the bytes [offset, offset + size) of a reservation readable and writable; the range is
// widened to whole pages. Fresh pages read as zero. Returns false on failure.
bool VirtualMemoryCommit(void* base, std::size_t offset, std::size_t size);

// Releases a whole reservation made by VirtualMemoryReserve with the same size.
bool VirtualMemoryRelease(void* base, std::size_t size);

// Test seam: the n-th next reserve (or commit) fails; 1 is the very next call, 0 cancels.
void VirtualMemoryFailReserve(int n);
void VirtualMemoryFailCommit(int n);

// Number of reservations made and not yet released.
long VirtualMemoryLiveReservations();
