// What the processor offers the vectorised pixel rows, asked once, with a test override that
// forces a lower level so that every path can be run on one machine.
#pragma once

enum : int {
    CPUVEC_PLAIN = 0,  // plain per-pixel loops
    CPUVEC_SSE2 = 1,   // every x86-64 processor
    CPUVEC_AVX2 = 2,   // when the processor reports it
};

// 1 when the processor reports AVX2.
int CpuHasAvx2();
// The level the rows use: the highest the processor has, or the forced one (never above it).
int CpuVectorLevel();
// The highest level the processor has.
int CpuBestVectorLevel();
// Tests: forces a level (lowered to what the processor has); -1 goes back to the best one.
void CpuForceVectorLevel(int nLevel);
